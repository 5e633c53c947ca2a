// What the runtime needs to throw when memory has run out, set up while it is still there.
//
// The DLL links its runtime statically, and the plug-in's allocation calls are the DLL's own imports,
// which fail together once memory is gone. Two parts of the runtime would then end the process instead of
// throwing. The exception reserve that takes over when an exception cannot be allocated guards itself
// with a lock that is set up, with an allocation, on its first use, which only comes after malloc has
// failed; and each thread's exception state lives in storage made on the thread's first throw (the
// threads library's record of the thread, its key table, the thread storage), and the runtime aborts
// when that fails. So at load the reserve is used once on purpose (one
// malloc of an exception made to fail), and each thread makes its exception state as it enters, drawing
// on a small reserve of our own if memory fails just then. Every allocation the DLL links against comes
// here (the link wraps malloc, calloc, realloc and free); outside those two moments each goes straight to
// the import.

#include <windows.h>

#include "platform/Platform.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <exception>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
}

namespace {

// A thread's exception state and the thread record of the threads library fit in a few blocks; the
// blocks serve every thread that enters while memory is gone, and come back as those threads end.
constexpr std::size_t kBlockBytes = 2048;
constexpr std::size_t kBlocks = 32;

struct alignas(16) Block {
    unsigned char bytes[kBlockBytes];
};
std::array<Block, kBlocks> Reserve;
std::array<std::atomic<bool>, kBlocks> Taken{};

// Set only on the loader's thread at load, before any other thread of the plug-in exists.
std::atomic<bool> FailNextMalloc{false};

// Per thread: whether the thread is making its exception state now, and may draw on the reserve, or has
// made it. A Windows slot, since the runtime's own thread storage is what is being made.
DWORD StateSlot = TLS_OUT_OF_INDEXES;
enum ThreadState : std::uintptr_t { kUnready = 0, kReadying = 1, kReady = 2 };

ThreadState StateOfThisThread() {
    if (StateSlot == TLS_OUT_OF_INDEXES) {
        return kUnready;
    }
    return static_cast<ThreadState>(reinterpret_cast<std::uintptr_t>(::TlsGetValue(StateSlot)));
}

void SetStateOfThisThread(ThreadState state) {
    ::TlsSetValue(StateSlot, reinterpret_cast<void*>(static_cast<std::uintptr_t>(state)));
}

void* FromReserve(std::size_t size) {
    if (size > kBlockBytes || StateOfThisThread() != kReadying) {
        return nullptr;
    }
    for (std::size_t i = 0; i < kBlocks; ++i) {
        if (!Taken[i].exchange(true, std::memory_order_acquire)) {
            return Reserve[i].bytes;
        }
    }
    return nullptr;
}

// The reserve's block that holds `block`, or kBlocks.
std::size_t ReserveIndexOf(const void* block) {
    const auto* at = static_cast<const unsigned char*>(block);
    const auto* first = Reserve.front().bytes;
    if (at < first || at >= first + sizeof(Reserve)) {
        return kBlocks;
    }
    return static_cast<std::size_t>(at - first) / sizeof(Block);
}

struct ReserveProbe {};

volatile int UncaughtSeen = 0;

} // namespace

extern "C" {

void* __wrap_malloc(std::size_t size) {
    if (FailNextMalloc.load(std::memory_order_relaxed) && FailNextMalloc.exchange(false)) {
        return nullptr;
    }
    void* block = __real_malloc(size);
    return block ? block : FromReserve(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    if (void* block = __real_calloc(count, size)) {
        return block;
    }
    if (size != 0 && count > kBlockBytes / size) {
        return nullptr;
    }
    void* block = FromReserve(count * size);
    if (block) {
        std::memset(block, 0, count * size);
    }
    return block;
}

void* __wrap_realloc(void* block, std::size_t size) {
    // The threads library's per-thread key table starts as a realloc of nothing.
    if (!block) {
        void* fresh = __real_realloc(nullptr, size);
        return fresh ? fresh : FromReserve(size);
    }
    const std::size_t index = ReserveIndexOf(block);
    if (index == kBlocks) {
        return __real_realloc(block, size);
    }
    void* moved = __wrap_malloc(size);
    if (moved) {
        std::memcpy(moved, block, size < kBlockBytes ? size : kBlockBytes);
        Taken[index].store(false, std::memory_order_release);
    }
    return moved;
}

void __wrap_free(void* block) {
    const std::size_t index = ReserveIndexOf(block);
    if (index == kBlocks) {
        __real_free(block);
        return;
    }
    Taken[index].store(false, std::memory_order_release);
}

} // extern "C"

namespace platform {

void PrepareForMemoryExhaustion() {
    if (StateSlot == TLS_OUT_OF_INDEXES) {
        StateSlot = ::TlsAlloc();
    }
    // The exception's own allocation fails, so the runtime takes it from its reserve, and sets up the
    // reserve's lock now, with memory to do it.
    FailNextMalloc.store(true);
    try {
        throw ReserveProbe{};
    } catch (const ReserveProbe&) {
    }
    FailNextMalloc.store(false);
    PrepareThreadForMemoryExhaustion();
}

void PrepareThreadForMemoryExhaustion() {
    if (StateSlot == TLS_OUT_OF_INDEXES || StateOfThisThread() == kReady) {
        return;
    }
    SetStateOfThisThread(kReadying);
    // Asking for the thread's exception state makes it; the answer is kept, or the compiler, told the
    // question has no effect, drops it.
    UncaughtSeen = std::uncaught_exceptions();
    SetStateOfThisThread(kReady);
}

} // namespace platform
