#pragma once
// A test allocator hook: the test binary replaces the global operator new and
// delete (AllocationFailure.cpp), and a test may make one allocation of one
// thread fail with std::bad_alloc, as a process out of memory would. Nothing of
// this reaches the plug-in or the sim.

#include <cstddef>
#include <functional>

// Whose allocations are counted: the work's own thread, or every thread while
// the work runs (for work that hands a part to a thread of its own and waits
// for it, as the settings file's reading does).
enum class AllocationScope { kWorkThread, kEveryThread };

// Runs `work` on a new thread whose allocation number `nth` (0: its first)
// throws std::bad_alloc, and waits for it; with `forGood`, every allocation
// after it fails too, as when the memory does not come back. Answers whether
// that allocation was reached: false means `work` allocates no more than `nth`
// times.
bool RunWithFailedAllocation(std::size_t nth, const std::function<void()>& work, bool forGood = false,
                             AllocationScope scope = AllocationScope::kWorkThread);

// How a pass came through a sweep's failed allocation.
enum class FailedPass {
    kNotReached, // the pass allocates no more than `nth` times: the sweep is over
    kWhole,      // it ran to its end
    kStopped,    // an exception stopped it, as the worker's pass would be stopped
};

// One step of a sweep over a pass: allocation `nth` fails, and for odd `nth` every one after it too,
// so the sweep tries both a passing shortage and memory that does not come back.
FailedPass RunPassWithFailedAllocation(std::size_t nth, const std::function<void()>& pass);
