#pragma once
// Lockstep between the plug-in's worker thread and the simulated game. The
// worker's loop Sleep (the shallowest Sleep on its stack) is a frame boundary:
// the driver runs there and is the only place the world changes. Deeper Sleeps
// (a route's extra wait) only advance the clock and apply queued console effects.

#include <cstdint>
#include <functional>

namespace sim {

// Installs the frame driver; the calling thread is the loader's, not the worker.
// Until OpenStartGate, the worker's first Sleep waits, so the start-up of the
// plug-in (load, loader message) finishes before any frame runs.
void SetFrameDriver(std::function<void()> driver);
void OpenStartGate();

// What the process's Sleep and GetKeyState do: a frame boundary or a deeper
// wait, and the scenario's keyboard.
void ProcessSleep(std::uint32_t milliseconds);
std::int16_t ProcessKeyState(int virtualKey);

// Blocks the calling thread for good: a run that has ended parks its worker.
[[noreturn]] void Park();

}  // namespace sim
