#pragma once
// What a plug-in author writes first: a stream read per field, a switch per
// coding, then std::sort. The native and the Wine benchmarks both time it.

#include <algorithm>
#include <cstdint>
#include <istream>

namespace bench {

template <class T> T ReadField(std::istream& in) {
    T value{};
    in.read(reinterpret_cast<char*>(&value), sizeof(T));
    return value;
}

inline std::uint64_t StraightforwardValue(std::istream& in, std::uint8_t coding, std::uint64_t base) {
    switch (coding) {
    case 0:
        return ReadField<std::uint64_t>(in);
    case 1:
        return base + 1;
    case 2:
        return base + ReadField<std::uint8_t>(in);
    case 3:
        return base - ReadField<std::uint8_t>(in);
    case 4:
        return base + ReadField<std::uint16_t>(in);
    case 5:
        return base - ReadField<std::uint16_t>(in);
    case 6:
        return ReadField<std::uint16_t>(in);
    default:
        return ReadField<std::uint32_t>(in);
    }
}

struct StraightforwardHeader {
    std::uint64_t pointerSize = 0;
    std::uint32_t count = 0;
};

inline StraightforwardHeader ReadStraightforwardHeader(std::istream& in) {
    ReadField<std::int32_t>(in);
    for (int i = 0; i < 4; ++i) {
        ReadField<std::int32_t>(in);
    }
    in.seekg(ReadField<std::uint32_t>(in), std::ios::cur);
    StraightforwardHeader header;
    header.pointerSize = static_cast<std::uint64_t>(ReadField<std::int32_t>(in));
    header.count = ReadField<std::uint32_t>(in);
    return header;
}

// Decodes the entries after the header into records (each with id and
// offset), then sorts them by ID.
template <class Record>
void StraightforwardEntries(std::istream& in, const StraightforwardHeader& header, Record* records) {
    std::uint64_t prevId = 0;
    std::uint64_t prevOffset = 0;
    for (std::uint32_t i = 0; i < header.count; ++i) {
        const auto type = ReadField<std::uint8_t>(in);
        const bool scaled = (type & 0x80) != 0;
        const std::uint64_t id = StraightforwardValue(in, type & 0x0F, prevId);
        std::uint64_t offset = StraightforwardValue(in, (type >> 4) & 0x07,
                                                    scaled ? prevOffset / header.pointerSize : prevOffset);
        if (scaled) {
            offset *= header.pointerSize;
        }
        records[i] = {id, offset};
        prevId = id;
        prevOffset = offset;
    }
    std::sort(records, records + header.count, [](const Record& a, const Record& b) { return a.id < b.id; });
}

} // namespace bench
