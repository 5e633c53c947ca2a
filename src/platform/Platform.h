#pragma once
// The operating system, quarantined. win32/ implements this for the DLL;
// portable/ implements it natively so the whole start-up runs on Linux against
// the simulated game. Only src/host, src/main and src/schedule include it.
//
// Sleep and GetKeyState are always the process's imports (kernel32/user32 in
// the DLL; symbols of the host executable natively), called straight from
// here, so a stand-in game can redirect them to its clock and keyboard.

#include <cstdint>
#include <filesystem>

namespace platform {

// The OS Sleep. The worker loop calls this directly for its pacing, so that its
// call is the shallowest Sleep on the worker's stack; other waits are deeper.
void SleepMilliseconds(std::uint32_t milliseconds);

// The OS GetKeyState: the high bit of the answer is set while the key is down.
std::int16_t GetKeyState(int virtualKey);

// A detached thread with default attributes; the handle is not kept.
void StartThread(void (*entry)());

// The user's Documents folder; empty when it cannot be obtained.
std::filesystem::path DocumentsFolder();

}  // namespace platform
