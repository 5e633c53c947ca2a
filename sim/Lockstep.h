#pragma once
// Lockstep between the plug-in's worker thread and the simulated game. The
// worker loop's frame wait (the process's Sleep) is a frame boundary: the
// driver runs there and is the only place the world changes. A route's extra
// wait (the process's SleepEx) only advances the clock and applies queued
// console effects. Each is known by which call it is, never by where it is
// called from.

#include <cstdint>
#include <functional>

namespace sim {

// Installs the frame driver for a new run; the calling thread is the loader's,
// not the worker. The next thread to wait for a frame is the worker, and until
// OpenStartGate its first wait blocks, so the start-up of the plug-in (load,
// loader message) finishes before any frame runs. An empty driver ends the run:
// both waits then only apply console effects and advance the clock.
void SetFrameDriver(std::function<void()> driver);
void OpenStartGate();

// What the process's Sleep, SleepEx and GetKeyState do: the worker's frame
// wait, a route's wait within a frame, and the scenario's keyboard.
void ProcessSleep(std::uint32_t milliseconds);
std::uint32_t ProcessSleepEx(std::uint32_t milliseconds, int alertable);
std::int16_t ProcessKeyState(int virtualKey);

// Blocks the calling thread for good: a run that has ended parks its worker.
[[noreturn]] void Park();

} // namespace sim
