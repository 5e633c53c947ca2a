/*
 * Replaces the global operator new and delete so that a chosen allocation can be made to fail.
 * RunWithFailedAllocation arms the shared atomics on a thread of its own, Allocate counts down to
 * the failure, and RunPassWithFailedAllocation sorts the outcome. The state is global, so only one
 * run may be active at a time.
 */
#include "support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// One armed thread at a time; every other thread allocates as usual.
std::atomic<bool> Armed{false};
std::atomic<std::thread::id> ArmedThread{};
// Allocations that still succeed before the failure: with 2, the third one throws.
std::atomic<std::size_t> Countdown{0};
std::atomic<bool> Fired{false};
std::atomic<bool> ForGood{false};
std::atomic<bool> EveryThread{false};

void* Allocate(std::size_t size) {
    // The acquire pairs with the release store that arms the run, so the countdown and thread ID
    // set before it are visible here.
    if (Armed.load(std::memory_order_acquire) &&
        (EveryThread.load() || ArmedThread.load() == std::this_thread::get_id())) {
        // Once Fired is set and the run is still armed, further allocations fail without touching
        // the countdown.
        if (Fired.load() || Countdown.fetch_sub(1) == 0) {
            Armed.store(ForGood.load());
            Fired.store(true);
            throw std::bad_alloc();
        }
    }
    // malloc may return null for size 0, but operator new must return a real pointer.
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

bool RunWithFailedAllocation(std::size_t nth, const std::function<void()>& work, bool forGood,
                             AllocationScope scope) {
    Fired.store(false);
    ForGood.store(forGood);
    EveryThread.store(scope == AllocationScope::kEveryThread);
    std::thread thread([&] {
        // Set inside the new thread, so the allocations made to start it are not counted. An
        // exception leaving work would end the program.
        Countdown.store(nth);
        ArmedThread.store(std::this_thread::get_id());
        Armed.store(true, std::memory_order_release);
        work();
        Armed.store(false);
    });
    thread.join();
    return Fired.load();
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

FailedPass RunPassWithFailedAllocation(std::size_t nth, const std::function<void()>& pass) {
    bool stopped = false;
    const bool reached = RunWithFailedAllocation(
        nth,
        [&] {
            try {
                pass();
            } catch (...) {
                stopped = true;
            }
        },
        nth % 2 == 1);
    // Even values of nth fail once, odd ones keep failing from there on.
    if (!reached) {
        return FailedPass::kNotReached;
    }
    return stopped ? FailedPass::kStopped : FailedPass::kWhole;
}
