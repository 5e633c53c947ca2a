#include "host/AddressLibrarySort.h"

#include "host/AddressLibrary.h"

namespace REL::database {
namespace {
void InsertionSort(Mapping* first, Mapping* last) {
    for (Mapping* item = first + 1; item < last; ++item) {
        const Mapping moving = *item;
        Mapping* hole = item;
        for (; hole > first && Before(moving, *(hole - 1)); --hole) {
            *hole = *(hole - 1);
        }
        *hole = moving;
    }
}
} // namespace

// The smallest shift that puts about `perBucket` records in each bucket of IDs
// spread over `range`.
unsigned BucketShift(std::uint64_t range, std::size_t count, std::size_t perBucket) {
    const std::uint64_t buckets = std::max<std::uint64_t>(1, count / perBucket);
    // Stops at 63: a range of 2^63 or more with a single bucket would otherwise
    // shift by 64, which is undefined and on x86 never ends the loop.
    unsigned shift = 0;
    while (shift < 63 && (range >> shift) >= buckets) {
        ++shift;
    }
    return shift;
}

void WindowedTable::Flush() {
    Mapping* const done = table_ + next_;
    Mapping* const reach = next_ > kWindow ? done - kWindow : table_;
    if (reach != table_ && lowest_ <= (reach - 1)->id) {
        std::copy(window_.data(), window_.data() + filled_, done);
        gaveUp_ = true;
    } else {
        // Placed records with an ID the window also reaches are placed again
        // with it (equal IDs too, to order them by offset).
        Mapping* const from = std::lower_bound(
            reach, done, lowest_, [](const Mapping& record, std::uint64_t id) { return record.id < id; });
        if (from == done && ascending_) {
            std::copy(window_.data(), window_.data() + filled_, done);
        } else {
            carried_.assign(from, done);
            Place(from, carried_.empty() ? highest_ : std::max(highest_, carried_.back().id));
        }
    }
    next_ += filled_;
    filled_ = 0;
    ascending_ = true;
    lowest_ = ~std::uint64_t{0};
    highest_ = 0;
}

void WindowedTable::Take(std::size_t filled, std::uint64_t lowest, std::uint64_t highest, bool ascending) {
    if (gaveUp_) {
        std::copy(window_.data(), window_.data() + filled, table_ + next_);
        next_ += filled;
        return;
    }
    filled_ = filled;
    lowest_ = lowest;
    highest_ = highest;
    ascending_ = ascending;
    Flush();
}

void WindowedTable::Place(Mapping* to, std::uint64_t highest) {
    const std::size_t length = carried_.size() + filled_;
    if (highest - lowest_ >= 4 * length) {
        std::copy(window_.data(), window_.data() + filled_, std::copy(carried_.begin(), carried_.end(), to));
        std::sort(to, to + length, Before);
        return;
    }
    slots_.assign(static_cast<std::size_t>(highest - lowest_) + 1, 0);
    for (const Mapping& record : carried_) {
        ++slots_[static_cast<std::size_t>(record.id - lowest_)];
    }
    for (std::size_t i = 0; i < filled_; ++i) {
        ++slots_[static_cast<std::size_t>(window_[i].id - lowest_)];
    }
    std::uint32_t sum = 0;
    bool repeated = false;
    for (auto& slot : slots_) {
        const std::uint32_t here = slot;
        repeated |= here > 1;
        slot = sum;
        sum += here;
    }
    for (const Mapping& record : carried_) {
        to[slots_[static_cast<std::size_t>(record.id - lowest_)]++] = record;
    }
    for (std::size_t i = 0; i < filled_; ++i) {
        to[slots_[static_cast<std::size_t>(window_[i].id - lowest_)]++] = window_[i];
    }
    // A comparison sort rather than insertions, so a window of one ID
    // repeated thousands of times stays cheap.
    if (repeated) {
        std::sort(to, to + length, Before);
    }
}

// The general sort, for any order. From a copy, every record is placed into
// a bucket by its ID's distance from the lowest: dense IDs give buckets one ID
// wide that need no ordering; wider buckets and repeated IDs are ordered on
// their own (by ID, then offset).
void SortAnyOrder(Mapping* records, std::size_t count) {
    std::uint64_t lowest = ~std::uint64_t{0};
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        lowest = std::min(lowest, records[i].id);
        highest = std::max(highest, records[i].id);
    }
    const std::vector<Mapping> copy(records, records + count);
    const std::uint64_t range = highest - lowest;
    const unsigned shift = BucketShift(range, count * 2, 1);
    const std::size_t buckets = static_cast<std::size_t>(range >> shift) + 1;
    // First the bucket sizes, then each bucket's end; filling from the end
    // leaves each record at its bucket's start.
    std::vector<std::uint32_t> edges(buckets + 1, 0);
    for (const auto& record : copy) {
        ++edges[static_cast<std::size_t>((record.id - lowest) >> shift)];
    }
    std::uint32_t sum = 0;
    for (auto& edge : edges) {
        sum += edge;
        edge = sum;
    }
    for (const auto& record : copy) {
        records[--edges[static_cast<std::size_t>((record.id - lowest) >> shift)]] = record;
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        Mapping* first = records + edges[b];
        Mapping* last = records + edges[b + 1];
        if (last - first > 32) {
            std::sort(first, last, Before);
        } else if (last - first > 1) {
            InsertionSort(first, last);
        }
    }
}

void SortByID(Mapping* records, std::size_t count) {
    WindowedTable table(records, count);
    for (std::size_t i = 0; i < count; ++i) {
        table.Add(records[i].id, records[i].offset);
    }
    if (!table.Finish()) {
        SortAnyOrder(records, count);
    }
}

bool AscendingByID(const Mapping* records, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
        if (records[i].id < records[i - 1].id) {
            return false;
        }
    }
    return true;
}

} // namespace REL::database
