#pragma once
// Our own writer (and a reader to check the writer) of address library files in
// format 2, so the plug-in's resolver is fed a file made without its code.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace harness {

struct LibraryEntry {
    std::uint64_t id;
    std::uint64_t offset;
};

struct LibraryHeader {
    std::int32_t format = 2;
    std::array<std::int32_t, 4> version{1, 9, 71, 0};
    std::string name = "Quorvane harness";
    std::int32_t pointerSize = 8;
};

// Which codings the writer used: the type byte's low four bits for the ID, and
// (scaled bit, bits 4-6) for the offset.
struct CodingUse {
    std::array<int, 8> id{};
    std::array<std::array<int, 8>, 2> offset{}; // [scaled][coding]
    bool Complete() const;
    std::string Missing() const;
};

struct EncodeOptions {
    // Position in the entry stream where a bare type byte 0x08 is put (the
    // resolver must refuse it); negative for none.
    int unhandledTypeAt = -1;
};

// Encodes the entries in the given order, each with the least used coding that
// can express it, so a file of a few dozen entries carries every coding.
std::vector<std::uint8_t> EncodeLibrary(const LibraryHeader& header, const std::vector<LibraryEntry>& entries,
                                        CodingUse* use = nullptr, const EncodeOptions& options = {});

// Decodes a format 2 file; false (with the reason) on anything malformed.
bool DecodeLibrary(const std::vector<std::uint8_t>& file, std::vector<LibraryEntry>& out, std::string& why);

// The file order for the given real entries: shuffled out of ID order and
// interleaved with entries of unused IDs placed so that small ID and offset
// steps, both ways, occur next to the real ones. Filler IDs never equal a real ID.
std::vector<LibraryEntry> ArrangeForFile(const std::vector<LibraryEntry>& real, std::uint32_t seed);

} // namespace harness
