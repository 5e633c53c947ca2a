// What the portable platform imports from its host executable. Nothing here
// sleeps: the stress test drives passes itself, without the pacing.
#include <cstddef>
#include <cstdint>

extern "C" void Sleep(std::uint32_t) {}
extern "C" std::uint32_t SleepEx(std::uint32_t, int) {
    return 0;
}
extern "C" std::int16_t GetKeyState(int) {
    return 0;
}
extern "C" bool QuorvaneHostProductVersion(const char*, char*, std::size_t) {
    return false;
}
