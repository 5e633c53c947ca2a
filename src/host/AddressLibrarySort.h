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
// edges, so the end of the table moves a little): a real file's window holds a
// few blocks of nearly consecutive IDs, so a count per ID (in a table the size
// of the window's ID range, which stays in the cache too) gives every record
// its place at once. Sparse windows take a comparison sort, and so do windows
// with repeated IDs, to order those by offset. Every record reaches the table
// once, already in place, except those few. The table may be the records' own
// array, read in order: a window is only written once all its records have
// been taken.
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
        // Equal IDs count as out of order: they still need ordering by offset.
        ascending_ &= filled_ == 0 || window_[filled_ - 1].id < id;
        lowest_ = std::min(lowest_, id);
        highest_ = std::max(highest_, id);
        window_[filled_++] = Mapping{id, offset};
        if (filled_ == window_.size()) {
            Flush();
        }
    }

    // A decoder that gathers the window itself keeps this bookkeeping in
    // registers: ours is in memory that every record's store may alias.
    Mapping* Window() { return window_.data(); }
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
    bool ascending_ = true;
    std::uint64_t lowest_ = ~std::uint64_t{0};
    std::uint64_t highest_ = 0;
    std::vector<Mapping> window_;
    std::vector<Mapping> carried_;
    std::vector<std::uint32_t> slots_;
};

// The general sort, for any order.
void SortAnyOrder(Mapping* records, std::size_t count);

} // namespace REL::database
