// The lockstep of the worker's waits with the world, and the keyboard the
// plug-in reads: what the process's Sleep, SleepEx and GetKeyState do in the
// simulated game, whichever host routes them here (HostImports.cpp natively,
// the Windows harness through the DLL's import table).
#include "Lockstep.h"

#include "World.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace sim {
namespace {

struct LockstepState {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> driver;
    bool started = false;
    std::thread::id loader;
    std::thread::id worker;
    bool workerKnown = false;
};

LockstepState& State() {
    static LockstepState state;
    return state;
}

// True when this frame wait is the worker's and a driver runs the frames; the
// first such wait names the worker and holds it at the start gate.
bool DrivesFrame() {
    LockstepState& state = State();
    std::unique_lock lock(state.mutex);
    if (!state.driver || std::this_thread::get_id() == state.loader) {
        return false;
    }
    if (!state.workerKnown) {
        state.workerKnown = true;
        state.worker = std::this_thread::get_id();
        state.changed.wait(lock, [&] { return state.started; });
        return true;
    }
    return std::this_thread::get_id() == state.worker;
}

void WaitWithinFrame(World& world, std::uint32_t milliseconds) {
    world.Boundary(false);
    world.AdvanceClock(milliseconds);
}

} // namespace

void SetFrameDriver(std::function<void()> driver) {
    LockstepState& state = State();
    std::lock_guard lock(state.mutex);
    state.driver = std::move(driver);
    state.loader = std::this_thread::get_id();
    state.workerKnown = false;
    state.started = false;
}

void OpenStartGate() {
    LockstepState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.started = true;
    }
    state.changed.notify_all();
}

void Park() {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable never;
    while (true) {
        never.wait(lock);
    }
}

void ProcessSleep(std::uint32_t milliseconds) {
    World* world = World::Current();
    if (!world) {
        return;
    }
    if (!DrivesFrame()) {
        WaitWithinFrame(*world, milliseconds);
        return;
    }
    world->AdvanceClock(milliseconds);
    State().driver();
}

std::uint32_t ProcessSleepEx(std::uint32_t milliseconds, int) {
    if (World* world = World::Current()) {
        WaitWithinFrame(*world, milliseconds);
    }
    return 0;
}

std::int16_t ProcessKeyState(int virtualKey) {
    World* world = World::Current();
    return world ? static_cast<std::int16_t>(world->KeyState(virtualKey)) : std::int16_t{0};
}

} // namespace sim
