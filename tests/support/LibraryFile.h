#pragma once
// Address library files for tests and benchmarks, written byte by byte here
// rather than through the resolver's code, so a slip in the decoder cannot
// agree with itself.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testlib {

using Bytes = std::vector<std::uint8_t>;

template <class T> void Put(Bytes& out, T value) {
    // Grown by resize and filled in place: GCC 12 warns falsely on an insert of a few bytes at -O2.
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

struct FileVersion {
    std::int32_t major = 1, minor = 9, patch = 71, build = 0;
};

inline Bytes Header(const FileVersion& version, std::int32_t pointerSize, std::uint32_t count,
                    std::int32_t format = 2, const std::string& name = "tests") {
    Bytes out;
    Put<std::int32_t>(out, format);
    Put<std::int32_t>(out, version.major);
    Put<std::int32_t>(out, version.minor);
    Put<std::int32_t>(out, version.patch);
    Put<std::int32_t>(out, version.build);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Put<std::int32_t>(out, pointerSize);
    Put<std::uint32_t>(out, count);
    return out;
}

// One packed entry: its type byte and the raw payload bytes that follow.
struct RawEntry {
    std::uint8_t type;
    Bytes payload;
};

inline Bytes Entries(const std::vector<RawEntry>& entries) {
    Bytes out;
    for (const auto& entry : entries) {
        out.push_back(entry.type);
        out.insert(out.end(), entry.payload.begin(), entry.payload.end());
    }
    return out;
}

template <class... T> Bytes Payload(T... values) {
    Bytes out;
    (Put(out, values), ...);
    return out;
}

struct Pair {
    std::uint64_t id;
    std::uint64_t offset;
    friend bool operator==(const Pair&, const Pair&) = default;
};

// Encodes (id, offset) pairs in the given order with the shortest coding of
// each, using scaled offsets where they are shorter, as the real files do.
class Encoder {
  public:
    explicit Encoder(std::int32_t pointerSize) : pointerSize_(static_cast<std::uint64_t>(pointerSize)) {}

    void Add(Bytes& out, const Pair& pair) {
        Bytes idPayload;
        const std::uint8_t idCoding = Code(prevId_, pair.id, idPayload);
        Bytes offsetPayload;
        std::uint8_t offsetCoding = Code(prevOffset_, pair.offset, offsetPayload);
        bool scaled = false;
        if (pointerSize_ > 1 && pair.offset % pointerSize_ == 0) {
            Bytes scaledPayload;
            const std::uint8_t scaledCoding =
                Code(prevOffset_ / pointerSize_, pair.offset / pointerSize_, scaledPayload);
            if (scaledPayload.size() < offsetPayload.size()) {
                offsetCoding = scaledCoding;
                offsetPayload = std::move(scaledPayload);
                scaled = true;
            }
        }
        out.push_back(static_cast<std::uint8_t>(idCoding | (offsetCoding << 4) | (scaled ? 0x80 : 0)));
        out.insert(out.end(), idPayload.begin(), idPayload.end());
        out.insert(out.end(), offsetPayload.begin(), offsetPayload.end());
        prevId_ = pair.id;
        prevOffset_ = pair.offset;
    }

  private:
    static std::uint8_t Code(std::uint64_t base, std::uint64_t value, Bytes& payload) {
        if (value == base + 1) {
            return 1;
        }
        if (value >= base && value - base <= 0xFF) {
            Put<std::uint8_t>(payload, static_cast<std::uint8_t>(value - base));
            return 2;
        }
        if (value < base && base - value <= 0xFF) {
            Put<std::uint8_t>(payload, static_cast<std::uint8_t>(base - value));
            return 3;
        }
        if (value >= base && value - base <= 0xFFFF) {
            Put<std::uint16_t>(payload, static_cast<std::uint16_t>(value - base));
            return 4;
        }
        if (value < base && base - value <= 0xFFFF) {
            Put<std::uint16_t>(payload, static_cast<std::uint16_t>(base - value));
            return 5;
        }
        if (value <= 0xFFFF) {
            Put<std::uint16_t>(payload, static_cast<std::uint16_t>(value));
            return 6;
        }
        if (value <= 0xFFFFFFFFu) {
            Put<std::uint32_t>(payload, static_cast<std::uint32_t>(value));
            return 7;
        }
        Put<std::uint64_t>(payload, value);
        return 0;
    }

    std::uint64_t pointerSize_;
    std::uint64_t prevId_ = 0;
    std::uint64_t prevOffset_ = 0;
};

inline Bytes EncodeFile(const FileVersion& version, std::int32_t pointerSize,
                        const std::vector<Pair>& pairs) {
    Bytes out = Header(version, pointerSize, static_cast<std::uint32_t>(pairs.size()));
    Encoder encoder(pointerSize);
    for (const auto& pair : pairs) {
        encoder.Add(out, pair);
    }
    return out;
}

// The shape of a game's file: entries listed in blocks by ascending offset,
// IDs roughly rising from block to block but out of order within a block,
// offsets mostly pointer-aligned with small steps.
inline std::vector<Pair> RealisticPairs(std::size_t count, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> ids(count);
    std::uint64_t id = 1;
    for (auto& slot : ids) {
        id += 1 + (random() % 4 == 0 ? random() % 3 : 0);
        slot = id;
    }
    // Blocks of 16 to 512 entries, shuffled inside.
    for (std::size_t start = 0; start < count;) {
        const std::size_t length = std::min<std::size_t>(16 + random() % 497, count - start);
        std::shuffle(ids.begin() + static_cast<std::ptrdiff_t>(start),
                     ids.begin() + static_cast<std::ptrdiff_t>(start + length), random);
        start += length;
    }
    std::vector<Pair> pairs(count);
    std::uint64_t offset = 0x1000;
    for (std::size_t i = 0; i < count; ++i) {
        const auto roll = random() % 16;
        offset +=
            roll < 12 ? 8 * (1 + random() % 8) : (roll < 15 ? 1 + random() % 200 : 0x100 + random() % 0x8000);
        pairs[i] = Pair{ids[i], offset};
    }
    return pairs;
}

// The orders the resolver must place fast whatever the real file's order:
// listed by ID, out of order within blocks of 1000 (still rising from block to
// block), and in no order at all.
enum class ListOrder { kById, kBlocks, kRandom };

// `count` entries with IDs 1 to 9 apart and pointer-aligned offsets rising
// with the ID, listed in the given order.
inline std::vector<Pair> SpacedPairs(std::size_t count, ListOrder order, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    std::vector<Pair> pairs(count);
    std::uint64_t id = 0;
    std::uint64_t offset = 0x1000;
    for (auto& pair : pairs) {
        id += 1 + random() % 9;
        offset += 8 * (1 + random() % 16);
        pair = Pair{id, offset};
    }
    if (order == ListOrder::kBlocks) {
        for (std::size_t start = 0; start < count; start += 1000) {
            std::shuffle(pairs.begin() + static_cast<std::ptrdiff_t>(start),
                         pairs.begin() + static_cast<std::ptrdiff_t>(std::min(start + 1000, count)), random);
        }
    } else if (order == ListOrder::kRandom) {
        std::shuffle(pairs.begin(), pairs.end(), random);
    }
    return pairs;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testlib
