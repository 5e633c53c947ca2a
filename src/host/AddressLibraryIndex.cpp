// The lookup index over the sorted table.
#include "host/AddressLibrary.h"
#include "host/AddressLibrarySort.h"

#include <mutex>
#include <new>

namespace REL {

void IDDatabase::BuildIndexNow() {
    if (indexed_.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard guard(lock_);
    // Checked again because another thread may have finished the index while this one waited for
    // the lock.
    if (indexed_.load(std::memory_order_relaxed) || count_ == 0) {
        return;
    }
    try {
        BuildIndex();
    } catch (const std::bad_alloc&) {
        // The whole-table search still answers every lookup.
        return;
    }
    // Published last: a thread whose acquire load sees true also sees the finished index_,
    // lowest_, highest_ and shift_.
    indexed_.store(true, std::memory_order_release);
}

void IDDatabase::BuildIndex() {
    index_.clear();
    if (count_ == 0) {
        return;
    }
    lowest_ = table_[0].id;
    highest_ = table_[count_ - 1].id;
    shift_ = database::BucketShift(highest_ - lowest_, count_, 8);
    const std::size_t buckets = static_cast<std::size_t>((highest_ - lowest_) >> shift_) + 1;
    // The extra slot keeps count_, giving the last bucket an end.
    index_.assign(buckets + 1, static_cast<std::uint32_t>(count_));
    std::size_t filled = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const auto bucket = static_cast<std::size_t>((table_[i].id - lowest_) >> shift_);
        // Empty buckets take the next record's position: were shift_ 3, IDs 10, 11, 40 would give
        // 0, 2, 2, 2, 3.
        for (; filled <= bucket; ++filled) {
            index_[filled] = static_cast<std::uint32_t>(i);
        }
    }
}

} // namespace REL
