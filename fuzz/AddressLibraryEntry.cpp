#include "FuzzEntries.h"
#include "host/AddressLibrary.h"
#include "support/ChunkSeams.h"

#include <algorithm>
#include <vector>

namespace fuzz {
namespace {

using REL::database::Mapping;

// Every chunk size up to this ends a chunk at every byte of the first 64
// bytes of entries, and, from the second chunk on, every few entries all
// through the input, after type bytes and inside payloads of every width.
// Every size up to the input's length would make each input cost the square
// of its length, and the fuzzer run a few executions a second.
constexpr std::size_t kSeamReach = 64;

// The table's order: ascending ID, equal IDs by offset.
bool Before(const Mapping& a, const Mapping& b) {
    return a.id < b.id || (a.id == b.id && a.offset < b.offset);
}

bool Same(const std::vector<Mapping>& a, const std::vector<Mapping>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Mapping& x, const Mapping& y) {
        return x.id == y.id && x.offset == y.offset;
    });
}

} // namespace

std::string CheckAddressLibrary(const std::uint8_t* data, std::size_t size) {
    REL::database::istream_t in(data, size);
    REL::database::header_t header;
    if (REL::database::read_header(in, header)) {
        return {};
    }
    // As the file loader does: every entry takes at least its type byte, so a
    // count beyond the bytes left is refused before a table of that size exists.
    if (header.addressCount > in.remaining()) {
        return {};
    }
    // The plug-in reads the file a chunk at a time; the memory decoder is its oracle.
    if (auto differs =
            testlib::FileDecodeAgreesAtEveryChunk(header, in.position(), in.remaining(), kSeamReach);
        !differs.empty()) {
        return differs;
    }
    std::vector<Mapping> table(header.addressCount);
    if (REL::database::unpack_file(in, header, table.data())) {
        return {};
    }
    if (!std::is_sorted(table.begin(), table.end(), &Before)) {
        return "the decoded table is not sorted by ID";
    }
    // The lookup relies on that order; the sort must reach it from any
    // arrangement, checked here on the table reversed.
    std::vector<Mapping> reversed(table.rbegin(), table.rend());
    std::vector<Mapping> expected = reversed;
    std::sort(expected.begin(), expected.end(), &Before);
    REL::database::SortByID(reversed.data(), reversed.size());
    if (!Same(reversed, expected)) {
        return "SortByID differs from std::sort";
    }
    return {};
}

} // namespace fuzz
