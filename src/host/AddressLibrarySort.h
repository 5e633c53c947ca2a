#pragma once
// Sorting the decoded records by ID (equal IDs by offset) as they come, a
// window at a time, and the general sort for any order.

#include "host/AddressLibraryDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace REL::database {

inline bool Before(const Mapping& a, const Mapping& b) {
    return a.id < b.id || (a.id == b.id && a.offset < b.offset);
}

// The smallest shift that puts about `perBucket` records in each bucket of IDs
// spread over `range`.
unsigned BucketShift(std::uint64_t range, std::size_t count, std::size_t perBucket);

// Takes the records in file order and keeps the table sorted a window at a
// time. Each window is gathered in a small buffer that stays in the cache and
// then placed straight into the table together with the records already
// placed that it reaches back past (the file's blocks run across window
// edges, so the end of the table moves a little): a count per bucket of IDs
// (a table about the size of the window, which stays in the cache too) gives
// every record its place at once, and the few records that share a bucket
// are ordered among themselves (repeated IDs by offset). Every record reaches
// the table once, already in place, except those few. A window that is
// already in order and reaches back past nothing stays where it was decoded:
// after such a window the next one is gathered in the table itself, and
// copied out only if it turns out to need placing. The table may be the
// records' own array, read in order: a window is only written elsewhere once
// all its records have been taken.
//
// When a window reaches back further than one window, the order is not a
// file's; the rest is then written as it comes and Finish says so, leaving a
// general sort to finish the job (every record is in the table).
class WindowedTable {
  public:
    static constexpr std::size_t kWindow = 4096;

    WindowedTable(Mapping* table, std::size_t count) : table_(table), window_(std::min(kWindow, count)) {}

    void Add(std::uint64_t id, std::uint64_t offset) {
        if (gaveUp_) {
            table_[next_++] = Mapping{id, offset};
            return;
        }
        Mapping* const window = Window();
        // Equal IDs count as out of order: they still need ordering by offset.
        ascending_ &= filled_ == 0 || window[filled_ - 1].id < id;
        lowest_ = std::min(lowest_, id);
        highest_ = std::max(highest_, id);
        window[filled_++] = Mapping{id, offset};
        if (filled_ == window_.size()) {
            Flush();
        }
    }

    // A decoder that gathers the window itself keeps this bookkeeping in
    // registers: ours is in memory that every record's store may alias. The
    // window is the table's next records themselves when the order so far
    // lets them stay where they are decoded, or after the table gave up its
    // order; otherwise a buffer of its own.
    Mapping* Window() { return direct_ ? table_ + next_ : window_.data(); }
    std::size_t WindowSize() const { return window_.size(); }
    // The window as that decoder filled it: `filled` records, their IDs in
    // [lowest, highest], `ascending` when each ID is above the one before.
    void Take(std::size_t filled, std::uint64_t lowest, std::uint64_t highest, bool ascending);

    // After the last record; false when the table still needs a general sort.
    bool Finish() {
        if (!gaveUp_ && filled_ != 0) {
            Flush();
        }
        return !gaveUp_;
    }

  private:
    void Flush();
    // Puts the carried records and the window's, whose IDs lie in
    // [lowest_, highest], in order at `to`.
    void Place(Mapping* to, std::uint64_t highest);

    Mapping* table_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    bool gaveUp_ = false;
    // Take's window is the table's next records (Window()).
    bool direct_ = true;
    bool ascending_ = true;
    std::uint64_t lowest_ = ~std::uint64_t{0};
    std::uint64_t highest_ = 0;
    std::vector<Mapping> window_;
    std::vector<Mapping> carried_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> shared_;
};

// For records in any order that can be read twice (the file's entries): the
// first pass has left every record in the table; from the table, the records
// per bucket of IDs are counted, and the second pass, decoded again from the
// file, puts each record straight at its bucket's next place. The buckets
// (a few IDs wide, a dozen records or so) are then ordered a few hundred at
// a time. The memory it takes is the two bucket tables and a copy of a few
// thousand records, a fixed size whatever the table's.
class BucketPlacement {
  public:
    static constexpr std::size_t kMostBuckets = std::size_t{1} << 16;

    // The table's IDs all lie in [lowest, highest].
    BucketPlacement(Mapping* table, std::size_t count, std::uint64_t lowest, std::uint64_t highest);

    void Add(std::uint64_t id, std::uint64_t offset) {
        const std::uint64_t bucket = (id - lowest_) >> shift_;
        // The second pass may not match the first (the file changed under
        // us): nothing is written outside the bucket the first pass counted.
        if (id < lowest_ || bucket >= ends_.size() || heads_[bucket] == ends_[bucket]) {
            mismatch_ = true;
            return;
        }
        table_[heads_[bucket]++] = Mapping{id, offset};
    }

    // After the second pass; false when it did not match the first.
    bool Finish();

  private:
    Mapping* table_;
    std::uint64_t lowest_ = 0;
    unsigned shift_ = 0;
    bool mismatch_ = false;
    std::vector<std::uint32_t> heads_;
    std::vector<std::uint32_t> ends_;
};

// The general sort, for any order, in place.
void SortAnyOrder(Mapping* records, std::size_t count);

} // namespace REL::database
