#include "host/AddressLibrarySort.h"

#include "host/AddressLibrary.h"

#include <utility>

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

// Turns the counts per bucket into each bucket's start and notes, without a
// branch, the buckets of more than one record; answers how many those are.
std::size_t StartsAndShared(std::vector<std::uint32_t>& slots, std::vector<std::uint32_t>& shared) {
    shared.resize(slots.size());
    std::size_t count = 0;
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < slots.size(); ++b) {
        const std::uint32_t here = slots[b];
        shared[count] = static_cast<std::uint32_t>(b);
        count += here > 1 ? 1 : 0;
        slots[b] = sum;
        sum += here;
    }
    return count;
}

// Once every record is placed (each slot then holds its bucket's end), orders
// the noted buckets on their own: by ID, equal IDs by offset.
void SortShared(Mapping* records, const std::vector<std::uint32_t>& ends,
                const std::vector<std::uint32_t>& shared, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t b = shared[k];
        Mapping* const first = records + (b == 0 ? 0 : ends[b - 1]);
        Mapping* const last = records + ends[b];
        if (last - first > 32) {
            std::sort(first, last, Before);
        } else {
            InsertionSort(first, last);
        }
    }
}

std::pair<std::uint64_t, std::uint64_t> IdRange(const Mapping* records, std::size_t count) {
    std::uint64_t lowest = ~std::uint64_t{0};
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        lowest = std::min(lowest, records[i].id);
        highest = std::max(highest, records[i].id);
    }
    return {lowest, highest};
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
    const Mapping* const window = direct_ ? done : window_.data();
    if (reach != table_ && lowest_ <= (reach - 1)->id) {
        if (!direct_) {
            std::copy(window, window + filled_, done);
        }
        gaveUp_ = true;
        direct_ = true;
    } else {
        // Placed records with an ID the window also reaches are placed again
        // with it (equal IDs too, to order them by offset).
        Mapping* const from = std::lower_bound(
            reach, done, lowest_, [](const Mapping& record, std::uint64_t id) { return record.id < id; });
        const bool inPlace = from == done && ascending_;
        if (inPlace && !direct_) {
            std::copy(window, window + filled_, done);
        } else if (!inPlace) {
            if (direct_) {
                std::copy(window, window + filled_, window_.data());
            }
            carried_.assign(from, done);
            Place(from, carried_.empty() ? highest_ : std::max(highest_, carried_.back().id));
        }
        // A window already in its place is likely followed by another: the
        // next is decoded straight into the table, saving the copy.
        direct_ = inPlace;
    }
    next_ += filled_;
    filled_ = 0;
    ascending_ = true;
    lowest_ = ~std::uint64_t{0};
    highest_ = 0;
}

void WindowedTable::Take(std::size_t filled, std::uint64_t lowest, std::uint64_t highest, bool ascending) {
    if (gaveUp_) {
        next_ += filled;
        return;
    }
    filled_ = filled;
    lowest_ = lowest;
    highest_ = highest;
    ascending_ = ascending;
    Flush();
}

// A count per bucket gives every record its place: buckets one ID wide when
// the IDs are dense, otherwise a few IDs wide, about half a record each, so
// sparse IDs cost no comparison sort either.
void WindowedTable::Place(Mapping* to, std::uint64_t highest) {
    const std::size_t length = carried_.size() + filled_;
    const std::uint64_t range = highest - lowest_;
    const unsigned shift = range < 4 * length ? 0 : BucketShift(range, 2 * length, 1);
    const auto bucket = [&](const Mapping& record) {
        return static_cast<std::size_t>((record.id - lowest_) >> shift);
    };
    const std::size_t buckets = static_cast<std::size_t>(range >> shift) + 1;
    slots_.assign(buckets, 0);
    for (const Mapping& record : carried_) {
        ++slots_[bucket(record)];
    }
    for (std::size_t i = 0; i < filled_; ++i) {
        ++slots_[bucket(window_[i])];
    }
    const std::size_t shared = StartsAndShared(slots_, shared_);
    for (const Mapping& record : carried_) {
        to[slots_[bucket(record)]++] = record;
    }
    for (std::size_t i = 0; i < filled_; ++i) {
        to[slots_[bucket(window_[i])]++] = window_[i];
    }
    SortShared(to, slots_, shared_, shared);
}

BucketPlacement::BucketPlacement(Mapping* table, std::size_t count, std::uint64_t lowest,
                                 std::uint64_t highest)
    : table_(table), lowest_(std::min(lowest, highest)) {
    highest = std::max(lowest, highest);
    shift_ = BucketShift(highest - lowest_, std::min(count, kMostBuckets), 1);
    const std::size_t buckets = static_cast<std::size_t>((highest - lowest_) >> shift_) + 1;
    ends_.assign(buckets, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bucket = (table[i].id - lowest_) >> shift_;
        if (table[i].id < lowest_ || bucket >= buckets) {
            mismatch_ = true;
            ends_.clear();
            return;
        }
        ++ends_[static_cast<std::size_t>(bucket)];
    }
    heads_.resize(buckets);
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        heads_[b] = sum;
        sum += ends_[b];
        ends_[b] = sum;
    }
}

namespace {

// Buckets of one pass that moves records in place: few enough that the
// place each bucket writes next stays in the cache, so the swaps, each of
// which waits on the one before, rarely wait on memory.
constexpr std::size_t kFlagBuckets = 1024;
// Ranges up to this many records are placed from a copy, in the cache.
constexpr std::size_t kCopied = WindowedTable::kWindow;

struct SortScratch {
    std::vector<Mapping> copy;
    std::vector<std::uint32_t> slots;
    std::vector<std::uint32_t> shared;
};

// A range that fits the copy: a count per bucket of about half a record
// places every record from the copy, then shared buckets are ordered.
void PlaceFromCopy(Mapping* records, std::size_t count, std::uint64_t lowest, std::uint64_t highest,
                   SortScratch& scratch) {
    scratch.copy.assign(records, records + count);
    const unsigned shift = BucketShift(highest - lowest, 2 * count, 1);
    const std::size_t buckets = static_cast<std::size_t>((highest - lowest) >> shift) + 1;
    const auto bucket = [&](const Mapping& record) {
        return static_cast<std::size_t>((record.id - lowest) >> shift);
    };
    scratch.slots.assign(buckets, 0);
    for (const Mapping& record : scratch.copy) {
        ++scratch.slots[bucket(record)];
    }
    const std::size_t shared = StartsAndShared(scratch.slots, scratch.shared);
    for (const Mapping& record : scratch.copy) {
        records[scratch.slots[bucket(record)]++] = record;
    }
    SortShared(records, scratch.slots, scratch.shared, shared);
}

// Moves the records of a range larger than the copy into buckets of IDs in
// place and adds each bucket to `pending`.
void SplitInPlace(Mapping* records, std::size_t count, std::uint64_t lowest, std::uint64_t highest,
                  std::vector<std::pair<Mapping*, std::size_t>>& pending) {
    // The lowest and the highest ID fall in different buckets, so every
    // bucket is smaller than the range.
    const unsigned shift = BucketShift(highest - lowest, kFlagBuckets, 1);
    const std::size_t buckets = static_cast<std::size_t>((highest - lowest) >> shift) + 1;
    const auto bucket = [&](const Mapping& record) {
        return static_cast<std::size_t>((record.id - lowest) >> shift);
    };
    std::vector<std::uint32_t> ends(buckets, 0);
    for (std::size_t i = 0; i < count; ++i) {
        ++ends[bucket(records[i])];
    }
    std::vector<std::uint32_t> heads(buckets);
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        heads[b] = sum;
        sum += ends[b];
        ends[b] = sum;
    }
    // Each record is moved once, by cycles of swaps, into its bucket.
    for (std::size_t b = 0; b < buckets; ++b) {
        while (heads[b] < ends[b]) {
            Mapping moving = records[heads[b]];
            for (std::size_t home = bucket(moving); home != b; home = bucket(moving)) {
                std::swap(moving, records[heads[home]++]);
            }
            records[heads[b]++] = moving;
        }
    }
    std::uint32_t begin = 0;
    for (const std::uint32_t end : ends) {
        pending.emplace_back(records + begin, end - begin);
        begin = end;
    }
}

// Orders a range by ID, equal IDs by offset: small ones by insertions, those
// that fit the copy from it, larger ones split into buckets first.
void SortRange(Mapping* records, std::size_t count, SortScratch& scratch) {
    std::vector<std::pair<Mapping*, std::size_t>> pending{{records, count}};
    while (!pending.empty()) {
        Mapping* const first = pending.back().first;
        const std::size_t length = pending.back().second;
        pending.pop_back();
        if (length <= 32) {
            if (length > 1) {
                InsertionSort(first, first + length);
            }
            continue;
        }
        const std::pair<std::uint64_t, std::uint64_t> range = IdRange(first, length);
        if (range.first == range.second) {
            std::sort(first, first + length, Before);
        } else if (length <= kCopied) {
            PlaceFromCopy(first, length, range.first, range.second, scratch);
        } else {
            SplitInPlace(first, length, range.first, range.second, pending);
        }
    }
}

} // namespace

bool BucketPlacement::Finish() {
    if (mismatch_ || heads_ != ends_) {
        return false;
    }
    heads_ = {};
    // Runs of whole buckets, as many records as fit the copy, are placed
    // from a copy in the cache by a count per bucket of a few IDs: cheaper
    // than ordering each bucket by comparisons.
    SortScratch scratch;
    std::uint32_t group = 0;
    std::uint32_t begin = 0;
    for (const std::uint32_t end : ends_) {
        if (end - group > kCopied && begin != group) {
            SortRange(table_ + group, begin - group, scratch);
            group = begin;
        }
        begin = end;
    }
    SortRange(table_ + group, begin - group, scratch);
    return true;
}

// The general sort, for any order, in place: the records are moved into
// buckets of IDs in place, and each bucket, once it fits a copy in the cache,
// is placed from that copy by a count per bucket of a few IDs. The memory it
// takes is that copy and the bucket tables, whatever the table's size.
void SortAnyOrder(Mapping* records, std::size_t count) {
    SortScratch scratch;
    SortRange(records, count, scratch);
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
