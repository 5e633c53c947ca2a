#pragma once
// The file decoder reads the entries a chunk at a time and moves an entry cut
// by a chunk's end to the front of its buffer. These checks decode the same
// entries through it at every chunk size up to a limit, so a chunk ends after
// the type byte, inside the ID's payload and inside the offset's payload of
// every entry within that reach, and hold each result against the memory
// decoder, which sees all the bytes at once.
//
// The smallest chunk is the longest entry, so no chunk of the entries as
// they stand can end inside their first bytes: each check is made a second
// time behind a lead-in entry of that length that leaves the decoder's state
// as it starts (ID 0, offset 0).

#include "host/AddressLibraryDecoder.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <sstream>
#include <string>
#include <vector>

namespace testlib {

namespace seams {
using REL::database::DecodeResult;
using REL::database::header_t;
using REL::database::Mapping;

struct Outcome {
    DecodeResult result;
    std::vector<Mapping> table;
};

inline bool operator==(const Outcome& a, const Outcome& b) {
    if (a.result.kind != b.result.kind || a.result.entry != b.result.entry) {
        return false;
    }
    // A failed decode leaves the table unspecified.
    return a.result.kind != DecodeResult::Kind::kDecoded ||
           std::equal(
               a.table.begin(), a.table.end(), b.table.begin(), b.table.end(),
               [](const Mapping& x, const Mapping& y) { return x.id == y.id && x.offset == y.offset; });
}

inline Outcome FromMemory(const header_t& header, const std::vector<std::uint8_t>& entries) {
    Outcome outcome{{}, std::vector<Mapping>(header.addressCount)};
    REL::database::istream_t in(entries.data(), entries.size());
    outcome.result = REL::database::DecodeSorted(in, header, outcome.table.data());
    return outcome;
}

// As the database calls it: at most the count's longest entries are read.
inline Outcome FromFile(const header_t& header, std::istringstream& file, std::size_t size,
                        std::size_t chunk) {
    Outcome outcome{{}, std::vector<Mapping>(header.addressCount)};
    file.clear();
    file.seekg(0);
    const auto wanted =
        std::min<std::uint64_t>(size, std::uint64_t{header.addressCount} * REL::database::kLongestEntry);
    outcome.result = REL::database::DecodeSortedFromFile(file, wanted, header, outcome.table.data(), chunk);
    return outcome;
}
} // namespace seams

// Empty when the file decoder agrees with the memory decoder at every chunk
// size from the longest entry to `largestChunk` (and the shipped size), with
// and without the lead-in; otherwise the first disagreement. `entries` are the
// bytes after the header.
inline std::string FileDecodeAgreesAtEveryChunk(const REL::database::header_t& header,
                                                const std::uint8_t* entries, std::size_t size,
                                                std::size_t largestChunk) {
    constexpr std::size_t kLead = REL::database::kLongestEntry;
    for (const std::size_t lead : {std::size_t{0}, kLead}) {
        // Type 0: an absolute u64 ID and offset, both 0.
        std::vector<std::uint8_t> bytes(lead, 0);
        bytes.insert(bytes.end(), entries, entries + size);
        REL::database::header_t led = header;
        led.addressCount += lead != 0 ? 1 : 0;
        const seams::Outcome expected = seams::FromMemory(led, bytes);
        std::istringstream file(std::string(bytes.begin(), bytes.end()));
        std::vector<std::size_t> chunks;
        for (std::size_t chunk = kLead; chunk <= std::min(largestChunk, bytes.size() + 1); ++chunk) {
            chunks.push_back(chunk);
        }
        chunks.push_back(REL::database::kChunk);
        for (const std::size_t chunk : chunks) {
            if (!(seams::FromFile(led, file, bytes.size(), chunk) == expected)) {
                return fmt::format("the file decoder differs from the memory decoder with {} bytes a chunk{}",
                                   chunk, lead != 0 ? " behind the lead-in entry" : "");
            }
        }
    }
    return {};
}

} // namespace testlib
