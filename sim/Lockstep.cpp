// The lockstep of the worker's Sleep with the world, and the keyboard the
// plug-in reads: what the process's Sleep and GetKeyState do in the simulated
// game, whichever host routes them here (HostImports.cpp natively, the
// Windows harness through the DLL's import table).
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "Lockstep.h"
#include "World.h"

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
    const void* loopFrame = nullptr;
};

LockstepState& State() {
    static LockstepState state;
    return state;
}

// True when this Sleep is the worker loop's own pacing.
bool IsFrameSleep(const void* frame) {
    LockstepState& state = State();
    std::unique_lock lock(state.mutex);
    if (!state.driver || std::this_thread::get_id() == state.loader) {
        return false;
    }
    if (!state.workerKnown) {
        state.workerKnown = true;
        state.worker = std::this_thread::get_id();
        state.loopFrame = frame;
        state.changed.wait(lock, [&] { return state.started; });
        return true;
    }
    if (std::this_thread::get_id() != state.worker) {
        return false;
    }
    // A deeper call sits lower on the stack than the loop's.
    return frame >= state.loopFrame;
}

}  // namespace

void SetFrameDriver(std::function<void()> driver) {
    LockstepState& state = State();
    std::lock_guard lock(state.mutex);
    state.driver = std::move(driver);
    state.loader = std::this_thread::get_id();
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
    if (IsFrameSleep(__builtin_frame_address(0))) {
        world->AdvanceClock(milliseconds);
        State().driver();
        return;
    }
    world->Boundary(false);
    world->AdvanceClock(milliseconds);
}

std::int16_t ProcessKeyState(int virtualKey) {
    World* world = World::Current();
    return world ? world->KeyState(virtualKey) : 0;
}

}  // namespace sim
