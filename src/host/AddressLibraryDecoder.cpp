#include "host/AddressLibraryDecoder.h"

#include "host/AddressLibrarySort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <memory>

namespace REL::database {
namespace {

using Kind = DecodeResult::Kind;

// Reads a payload; unchecked when the caller has made sure the longest entry
// (a type byte and two u64 payloads) still fits.
template <bool kChecked> struct Reader {
    const std::uint8_t* cursor;
    const std::uint8_t* end;

    template <class T> bool take(T& value) {
        if constexpr (kChecked) {
            if (static_cast<std::size_t>(end - cursor) < sizeof(T)) {
                return false;
            }
        }
        std::memcpy(&value, cursor, sizeof(T));
        cursor += sizeof(T);
        return true;
    }

    template <class Payload> bool relative(std::uint64_t base, bool subtract, std::uint64_t& value) {
        Payload payload{};
        if (!take(payload)) {
            return false;
        }
        value = subtract ? base - payload : base + payload;
        return true;
    }

    template <class Payload> bool absolute(std::uint64_t& value) {
        Payload payload{};
        if (!take(payload)) {
            return false;
        }
        value = payload;
        return true;
    }

    // The three low bits of a coding nibble: one table for IDs and offsets.
    bool value(std::uint8_t coding, std::uint64_t base, std::uint64_t& out) {
        switch (coding) {
        case 0:
            return absolute<std::uint64_t>(out);
        case 1:
            out = base + 1;
            return true;
        case 2:
            return relative<std::uint8_t>(base, false, out);
        case 3:
            return relative<std::uint8_t>(base, true, out);
        case 4:
            return relative<std::uint16_t>(base, false, out);
        case 5:
            return relative<std::uint16_t>(base, true, out);
        case 6:
            return absolute<std::uint16_t>(out);
        default:
            return absolute<std::uint32_t>(out);
        }
    }
};

struct DecodeState {
    explicit DecodeState(std::uint64_t size) : pointerSize(size) {
        powerOfTwo = size != 0 && (size & (size - 1)) == 0;
        while (powerOfTwo && (std::uint64_t{1} << pointerShift) != size) {
            ++pointerShift;
        }
    }
    std::uint64_t pointerSize;
    bool powerOfTwo = false;
    unsigned pointerShift = 0;
    std::uint64_t prevId = 0;
    std::uint64_t prevOffset = 0;
};

// The eight codings as data, so the common case decodes without a branch on
// the coding (the codings follow no pattern a predictor could learn).
struct Coding {
    std::uint64_t mask;     // payload bits
    std::uint64_t one;      // the implied 1 of "previous + 1"
    std::uint64_t negative; // all ones when the payload is subtracted
    std::uint64_t absolute; // all ones when the payload is the value
    std::uint8_t size;      // payload bytes
};

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr Coding kCodings[8] = {
    {kAll, 0, 0, kAll, 8}, {0, 1, 0, 0, 0},         {0xFF, 0, 0, 0, 1},      {0xFF, 0, kAll, 0, 1},
    {0xFFFF, 0, 0, 0, 2},  {0xFFFF, 0, kAll, 0, 2}, {0xFFFF, 0, 0, kAll, 2}, {0xFFFFFFFF, 0, 0, kAll, 4},
};

// The whole entry's length by its type byte: one load finds the next entry,
// which keeps the chain from one entry to the next short.
constexpr auto kEntrySizes = [] {
    std::array<std::uint8_t, 256> sizes{};
    for (unsigned type = 0; type < 256; ++type) {
        sizes[type] =
            static_cast<std::uint8_t>(1 + kCodings[type & 0x07].size + kCodings[(type >> 4) & 0x07].size);
    }
    return sizes;
}();

inline std::uint64_t Load64(const std::uint8_t* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline std::uint64_t ApplyCoding(const Coding& coding, std::uint64_t raw, std::uint64_t base) {
    const std::uint64_t payload = (raw & coding.mask) | coding.one;
    const std::uint64_t relative = base + ((payload ^ coding.negative) - coding.negative);
    return (payload & coding.absolute) | (relative & ~coding.absolute);
}

// One entry with at least kLongestEntry bytes left, when the pointer size is
// a power of two. False, without consuming, for anything it does not cover;
// the checked decoder then takes the entry (and reports what is wrong with it).
inline bool FastEntry(const std::uint8_t*& cursor, DecodeState& state) {
    const std::uint8_t type = cursor[0];
    const std::uint8_t idCoding = type & 0x0F;
    if (idCoding >= 8 || !state.powerOfTwo) {
        return false;
    }
    const Coding& idRule = kCodings[idCoding];
    const Coding& offsetRule = kCodings[(type >> 4) & 0x07];
    const unsigned shift = (type & 0x80) ? state.pointerShift : 0;
    const std::uint64_t id = ApplyCoding(idRule, Load64(cursor + 1), state.prevId);
    const std::uint64_t offset =
        ApplyCoding(offsetRule, Load64(cursor + 1 + idRule.size), state.prevOffset >> shift) << shift;
    cursor += kEntrySizes[type];
    state.prevId = id;
    state.prevOffset = offset;
    return true;
}

// One entry.
template <bool kChecked>
DecodeResult DecodeEntry(Reader<kChecked>& in, DecodeState& state, std::uint32_t index) {
    std::uint8_t type = 0;
    if (!in.take(type)) {
        return {Kind::kShortRead, index};
    }
    const std::uint8_t idCoding = type & 0x0F;
    if (idCoding >= 8) {
        return {Kind::kUnhandledType, index};
    }
    std::uint64_t id = 0;
    if (!in.value(idCoding, state.prevId, id)) {
        return {Kind::kShortRead, index};
    }
    const bool scaled = (type & 0x80) != 0;
    if (scaled && state.pointerSize == 0) {
        return {Kind::kScaledWithoutPointerSize, index};
    }
    const std::uint64_t base = scaled ? state.prevOffset / state.pointerSize : state.prevOffset;
    std::uint64_t offset = 0;
    if (!in.value((type >> 4) & 0x07, base, offset)) {
        return {Kind::kShortRead, index};
    }
    if (scaled) {
        offset *= state.pointerSize;
    }
    state.prevId = id;
    state.prevOffset = offset;
    return {};
}

// The entries from index i on, each through the checked decoder (the end of the
// input, where an entry may run past it). The state is a copy: the checked
// decoder takes it by address, and the caller's fast loop keeps its own in
// registers.
template <class Sink>
DecodeResult DecodeCheckedTail(Reader<true>& tail, DecodeState checked, std::uint32_t i, std::uint32_t count,
                               Sink& sink) {
    for (; i < count; ++i) {
        if (const auto result = DecodeEntry(tail, checked, i); result.kind != Kind::kDecoded) {
            return result;
        }
        sink(i, checked.prevId, checked.prevOffset);
    }
    return {};
}

// Decodes in file order, handing each record to the sink as (index, ID,
// offset): scalars, not a record in memory, so nothing waits on a store.
template <class Sink> DecodeResult DecodeEntries(istream_t& in, const header_t& header, Sink&& sink) {
    DecodeState state{static_cast<std::uint64_t>(static_cast<std::int64_t>(header.pointerSize))};
    const std::uint32_t count = header.addressCount;
    const std::uint8_t* const start = in.position();
    const std::uint8_t* const end = start + in.remaining();
    std::uint32_t i = 0;
    const std::uint8_t* cursor = start;
    for (; i < count && static_cast<std::size_t>(end - cursor) >= kLongestEntry; ++i) {
        if (!FastEntry(cursor, state)) {
            break;
        }
        sink(i, state.prevId, state.prevOffset);
    }
    Reader<true> tail{cursor, end};
    if (const auto result = DecodeCheckedTail(tail, state, i, count, sink); result.kind != Kind::kDecoded) {
        return result;
    }
    in.skip(static_cast<std::size_t>(tail.cursor - start));
    return {};
}

// The same decode, reading the file a chunk at a time into a buffer that
// stays in the cache: no buffer the size of the file to fault in and fill. At
// most `wanted` bytes are read; an entry that runs past them is a short read.
template <class Sink>
DecodeResult DecodeFromFile(std::istream& file, std::uint64_t wanted, const header_t& header,
                            std::uint8_t* buffer, std::size_t capacity, Sink&& sink) {
    DecodeState state{static_cast<std::uint64_t>(static_cast<std::int64_t>(header.pointerSize))};
    const std::uint32_t count = header.addressCount;
    std::uint32_t i = 0;
    std::size_t kept = 0;
    while (true) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - kept, wanted));
        if (length != 0 &&
            !file.read(reinterpret_cast<char*>(buffer + kept), static_cast<std::streamsize>(length))) {
            return {Kind::kShortRead, i};
        }
        wanted -= length;
        const std::uint8_t* cursor = buffer;
        const std::uint8_t* const end = buffer + kept + length;
        // Entries that fit whole: the fast decoder, or the checked one for
        // anything it does not cover.
        for (; i < count && static_cast<std::size_t>(end - cursor) >= kLongestEntry; ++i) {
            if (!FastEntry(cursor, state)) {
                // A copy to the checked decoder, which takes it by address:
                // the fast loop's state stays out of memory.
                DecodeState checked = state;
                Reader<true> one{cursor, end};
                if (const auto result = DecodeEntry(one, checked, i); result.kind != Kind::kDecoded) {
                    return result;
                }
                state = checked;
                cursor = one.cursor;
            }
            sink(i, state.prevId, state.prevOffset);
        }
        if (wanted == 0) {
            Reader<true> tail{cursor, end};
            return DecodeCheckedTail(tail, state, i, count, sink);
        }
        if (i == count) {
            return {};
        }
        kept = static_cast<std::size_t>(end - cursor);
        std::memmove(buffer, cursor, kept);
    }
}

// Gathers a window of the table's records with its bookkeeping in locals,
// which stay in registers: the table's own members are in memory that every
// record's store may alias, so each record would reload and store them.
class WindowFill {
  public:
    explicit WindowFill(WindowedTable& table)
        : table_(table), window_(table.Window()), capacity_(table.WindowSize()) {}

    void Add(std::uint64_t id, std::uint64_t offset) {
        ascending_ &= filled_ == 0 || last_ < id;
        last_ = id;
        lowest_ = std::min(lowest_, id);
        highest_ = std::max(highest_, id);
        window_[filled_++] = Mapping{id, offset};
        if (filled_ == capacity_) {
            Hand();
        }
    }

    // After the last record; false when the table still needs a general sort.
    bool Finish() {
        if (filled_ != 0) {
            Hand();
        }
        return table_.Finish();
    }

    // The IDs of every record handed over lie in [Lowest(), Highest()].
    std::uint64_t Lowest() const { return allLowest_; }
    std::uint64_t Highest() const { return allHighest_; }

  private:
    void Hand() {
        allLowest_ = std::min(allLowest_, lowest_);
        allHighest_ = std::max(allHighest_, highest_);
        table_.Take(filled_, lowest_, highest_, ascending_);
        window_ = table_.Window();
        filled_ = 0;
        ascending_ = true;
        lowest_ = ~std::uint64_t{0};
        highest_ = 0;
    }

    WindowedTable& table_;
    Mapping* window_;
    std::size_t capacity_;
    std::size_t filled_ = 0;
    bool ascending_ = true;
    std::uint64_t last_ = 0;
    std::uint64_t lowest_ = ~std::uint64_t{0};
    std::uint64_t highest_ = 0;
    std::uint64_t allLowest_ = ~std::uint64_t{0};
    std::uint64_t allHighest_ = 0;
};

} // namespace

DecodeResult DecodeSorted(istream_t& in, const header_t& header, Mapping* out) {
    const auto result =
        DecodeEntries(in, header, [&](std::uint32_t i, std::uint64_t id, std::uint64_t offset) {
            out[i] = Mapping{id, offset};
        });
    if (result.kind == Kind::kDecoded) {
        std::sort(out, out + header.addressCount, Before);
    }
    return result;
}

DecodeResult DecodeSortedFromFile(std::istream& file, std::uint64_t wanted, const header_t& header,
                                  Mapping* out, std::size_t chunk) {
    // A cut entry is moved to the buffer's front and completed there: a buffer
    // shorter than the longest entry could not hold it, and the reads would stall.
    chunk = std::max(chunk, kLongestEntry);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunk]);
    const auto start = file.tellg();
    bool placed = false;
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
    {
        WindowedTable table(out, header.addressCount);
        WindowFill fill(table);
        if (const auto result = DecodeFromFile(
                file, wanted, header, buffer.get(), chunk,
                [&](std::uint32_t, std::uint64_t id, std::uint64_t offset) { fill.Add(id, offset); });
            result.kind != Kind::kDecoded) {
            return result;
        }
        placed = fill.Finish();
        lowest = fill.Lowest();
        highest = fill.Highest();
    }
    if (placed) {
        return {};
    }
    // Not a file's order: every record is in the table as read. The file is
    // read a second time and each record goes straight to its place by
    // bucket, rather than moving the records around the table.
    BucketPlacement buckets(out, header.addressCount, lowest, highest);
    file.clear();
    if (start < 0 || !file.seekg(start)) {
        return {Kind::kShortRead, 0};
    }
    if (const auto result = DecodeFromFile(
            file, wanted, header, buffer.get(), chunk,
            [&](std::uint32_t, std::uint64_t id, std::uint64_t offset) { buckets.Add(id, offset); });
        result.kind != Kind::kDecoded) {
        return result;
    }
    buffer.reset();
    if (!buckets.Finish()) {
        return {Kind::kShortRead, 0};
    }
    return {};
}

} // namespace REL::database
