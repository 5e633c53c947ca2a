// The process imports the native plug-in expects of its host executable, in
// place of kernel32's Sleep and SleepEx, user32's GetKeyState and the
// executable's version resource. Linked whole into the runner so the loaded library finds them.
#include "Lockstep.h"

#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void Sleep(std::uint32_t milliseconds) {
    sim::ProcessSleep(milliseconds);
}

extern "C" __attribute__((visibility("default"))) std::uint32_t SleepEx(std::uint32_t milliseconds,
                                                                        int alertable) {
    return sim::ProcessSleepEx(milliseconds, alertable);
}

extern "C" __attribute__((visibility("default"))) std::int16_t GetKeyState(int virtualKey) {
    return sim::ProcessKeyState(virtualKey);
}

extern "C" __attribute__((visibility("default"))) bool QuorvaneHostProductVersion(const char*, char* buffer,
                                                                                  std::size_t capacity) {
    constexpr char kVersion[] = "1.9.71.0";
    if (!buffer || capacity < sizeof(kVersion)) {
        return false;
    }
    std::memcpy(buffer, kVersion, sizeof(kVersion));
    return true;
}
