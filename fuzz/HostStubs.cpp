// The process imports the portable platform takes from its host executable.
// The fuzz programs run no worker and no game, so these answer nothing.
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
