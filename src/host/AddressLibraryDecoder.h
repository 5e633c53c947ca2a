#pragma once
// The packed entries after the header, decoded into (ID, offset) records that
// are placed in ID order as they come. Two decoders share the work: a fast one
// without bounds checks or a branch on the coding, for entries with the
// longest entry's bytes at hand, and a checked one for the last entries and
// for anything the fast one does not cover. What goes wrong is an answer; the
// database words it.

#include "host/AddressLibraryHeader.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace REL::database {

// One record of the shared table. Other plug-ins read this layout.
struct Mapping {
    std::uint64_t id;
    std::uint64_t offset;
};
static_assert(sizeof(Mapping) == 16);
static_assert(alignof(Mapping) == 8);

// The longest packed entry: a type byte and two u64 payloads.
inline constexpr std::size_t kLongestEntry = 1 + 8 + 8;

struct DecodeResult {
    enum class Kind : std::uint8_t {
        kDecoded,
        kShortRead,                // a failed or short read
        kUnhandledType,            // the low four bits of the type byte are 8 or more
        kScaledWithoutPointerSize, // a scaled offset with pointer size 0
    };
    Kind kind = Kind::kDecoded;
    std::uint32_t entry = 0; // the entry that stopped the decode
};

// Decodes header.addressCount entries into out, sorted ascending by ID (equal
// IDs by offset): in file order, then a plain comparison sort. The plug-in
// loads through the file decoder below; this one, with every byte at hand and
// nothing of the file decoder's placing, is what the tests and the fuzzer
// hold it against.
DecodeResult DecodeSorted(istream_t& in, const header_t& header, Mapping* out);

// Entries read from the file per chunk: big enough that the reads are few,
// small enough to stay in the cache.
inline constexpr std::size_t kChunk = 256 * 1024;

// The same from the file positioned after the header, `chunk` bytes at a time
// (at least the longest entry, so an entry cut by a chunk's end is completed
// by the next read), reading at most `wanted` bytes of entries.
DecodeResult DecodeSortedFromFile(std::istream& file, std::uint64_t wanted, const header_t& header,
                                  Mapping* out, std::size_t chunk = kChunk);

} // namespace REL::database
