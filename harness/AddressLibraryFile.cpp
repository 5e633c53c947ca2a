/*
 * Writes and reads address library files in format 2, where each entry is a type byte followed by
 * an ID payload and an offset payload, many of them steps from the entry before. The encoder asks
 * PayloadFor which codings can express a value and takes the least used; the decoder reads the
 * payloads through Reader and rebuilds the values with Apply. PayloadFor and Apply must stay
 * inverses of each other, and both directions share PayloadWidth. The previous ID and offset start
 * at zero on both sides. ArrangeForFile prepares an entry order that gives the different codings
 * something to express.
 */
#include "AddressLibraryFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <set>

namespace harness {
namespace {

constexpr std::uint64_t kU8 = 0xFF;
constexpr std::uint64_t kU16 = 0xFFFF;
constexpr std::uint64_t kU32 = 0xFFFFFFFF;

// Bytes go out in the host's order. Callers spell out T because its size fixes the width of the
// field in the file.
template <class T> void Put(std::vector<std::uint8_t>& out, T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::uint8_t byte : bytes) {
        out.push_back(byte);
    }
}

// Payload width of a coding (same table for IDs and offsets): 0 u64, 1 none,
// 2/3 u8, 4/5/6 u16, 7 u32.
int PayloadWidth(int coding) {
    static constexpr int widths[8] = {8, 0, 1, 1, 2, 2, 2, 4};
    return widths[coding];
}

// The payload that makes `coding` turn `base` into `value`, or false.
bool PayloadFor(int coding, std::uint64_t base, std::uint64_t value, std::uint64_t& payload) {
    // Unsigned wrap makes one comparison test both direction and size. From base 8 to value 5, up
    // is 2^64 - 3 and fails each limit, while down is 3 and fits a byte.
    const std::uint64_t up = value - base;
    const std::uint64_t down = base - value;
    switch (coding) {
    case 0:
        payload = value;
        return true;
    case 1:
        payload = 0;
        return up == 1;
    case 2:
        payload = up;
        return up <= kU8;
    case 3:
        payload = down;
        return down <= kU8;
    case 4:
        payload = up;
        return up <= kU16;
    case 5:
        payload = down;
        return down <= kU16;
    case 6:
        // Codings 0, 6 and 7 store the value itself, so the base plays no part.
        payload = value;
        return value <= kU16;
    case 7:
        payload = value;
        return value <= kU32;
    }
    return false;
}

void PutPayload(std::vector<std::uint8_t>& out, int coding, std::uint64_t payload) {
    // Coding 1 has width 0, matches no case and so writes nothing.
    switch (PayloadWidth(coding)) {
    case 1:
        Put<std::uint8_t>(out, static_cast<std::uint8_t>(payload));
        break;
    case 2:
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(payload));
        break;
    case 4:
        Put<std::uint32_t>(out, static_cast<std::uint32_t>(payload));
        break;
    case 8:
        Put<std::uint64_t>(out, payload);
        break;
    }
}

class Reader {
  public:
    // Keeps a reference, so the vector must outlive the reader.
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    template <class T> bool Get(T& value) {
        // pos_ never passes the size, so this subtraction cannot wrap, whereas adding a large
        // length from the file to pos_ could.
        if (bytes_.size() - pos_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool Skip(std::size_t count) {
        if (bytes_.size() - pos_ < count) {
            return false;
        }
        pos_ += count;
        return true;
    }
    bool Payload(int coding, std::uint64_t& value) {
        switch (PayloadWidth(coding)) {
        case 0:
            value = 0;
            return true;
        case 1: {
            std::uint8_t v;
            if (!Get(v))
                return false;
            value = v;
            return true;
        }
        case 2: {
            std::uint16_t v;
            if (!Get(v))
                return false;
            value = v;
            return true;
        }
        case 4: {
            std::uint32_t v;
            if (!Get(v))
                return false;
            value = v;
            return true;
        }
        default:
            // The remaining width is 8, which T takes from the 64-bit value.
            return Get(value);
        }
    }

  private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_ = 0;
};

// The default case covers the absolute codings 0, 6 and 7. For example, base 100 with payload 4
// gives 104 under coding 2, 96 under coding 3 and 4 under coding 6.
std::uint64_t Apply(int coding, std::uint64_t base, std::uint64_t payload) {
    switch (coding) {
    case 1:
        return base + 1;
    case 2:
    case 4:
        return base + payload;
    case 3:
    case 5:
        return base - payload;
    default:
        return payload;
    }
}

} // namespace

bool CodingUse::Complete() const {
    return Missing().empty();
}

// Each unused coding adds a name with a leading space, such as \" id3 scaled-offset1\". An empty
// result is what Complete tests for.
std::string CodingUse::Missing() const {
    std::string missing;
    for (int c = 0; c < 8; ++c) {
        if (!id[c])
            missing += " id" + std::to_string(c);
        for (int s = 0; s < 2; ++s) {
            if (!offset[s][c])
                missing += std::string(s ? " scaled-offset" : " offset") + std::to_string(c);
        }
    }
    return missing;
}

std::vector<std::uint8_t> EncodeLibrary(const LibraryHeader& header, const std::vector<LibraryEntry>& entries,
                                        CodingUse* use, const EncodeOptions& options) {
    CodingUse local;
    // Counts are added to the caller's object without a reset, so coverage can build up over
    // several calls and also steers the choices of later ones.
    CodingUse& used = use ? *use : local;
    std::vector<std::uint8_t> out;
    Put<std::int32_t>(out, header.format);
    for (std::int32_t part : header.version) {
        Put<std::int32_t>(out, part);
    }
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(header.name.size()));
    out.insert(out.end(), header.name.begin(), header.name.end());
    Put<std::int32_t>(out, header.pointerSize);
    const bool extra = options.unhandledTypeAt >= 0;
    // The bare type byte counts as an entry, so a reader reaches it within the announced number.
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(entries.size() + (extra ? 1 : 0)));

    // Zero stands for no usable pointer size; it rules out the scaled codings and with them the
    // division by it.
    const std::uint64_t scale = header.pointerSize > 0 ? static_cast<std::uint64_t>(header.pointerSize) : 0;
    std::uint64_t prevId = 0;
    std::uint64_t prevOffset = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (extra && static_cast<int>(i) == options.unhandledTypeAt) {
            // Its low four bits say ID coding 8, one past the last valid one, and no payload
            // follows.
            out.push_back(0x08);
        }
        const LibraryEntry& e = entries[i];
        // Coding 0 can express any value, so it is a valid start, and the strict comparison keeps
        // the earlier coding on a tie. With fresh counts the first entry takes coding 0; if the
        // next ID is one higher, coding 1 wins with 0 uses against 1, and coding 2 only ties with
        // it.
        int idCoding = 0;
        std::uint64_t idPayload = e.id;
        for (int c = 0; c < 8; ++c) {
            std::uint64_t p;
            if (PayloadFor(c, prevId, e.id, p) && used.id[c] < used.id[idCoding]) {
                idCoding = c;
                idPayload = p;
            }
        }
        int offCoding = 0;
        int scaled = 0;
        std::uint64_t offPayload = e.offset;
        for (int s = 0; s < 2; ++s) {
            // A scaled coding can only express multiples of the pointer size.
            if (s && (!scale || e.offset % scale)) {
                continue;
            }
            // The division drops the remainder, and the decoder does the same. At scale 8, going
            // from 0x11 to 0x20 means base 2, value 4 and step 2, which decodes as (2 + 2) * 8 =
            // 0x20.
            const std::uint64_t base = s ? prevOffset / scale : prevOffset;
            const std::uint64_t value = s ? e.offset / scale : e.offset;
            for (int c = 0; c < 8; ++c) {
                std::uint64_t p;
                if (PayloadFor(c, base, value, p) && used.offset[s][c] < used.offset[scaled][offCoding]) {
                    offCoding = c;
                    scaled = s;
                    offPayload = p;
                }
            }
        }
        ++used.id[idCoding];
        ++used.offset[scaled][offCoding];
        // ID coding 3 with scaled offset coding 5 gives 0x03 | 0x50 | 0x80 = 0xD3.
        out.push_back(static_cast<std::uint8_t>(idCoding | (offCoding << 4) | (scaled << 7)));
        PutPayload(out, idCoding, idPayload);
        PutPayload(out, offCoding, offPayload);
        prevId = e.id;
        prevOffset = e.offset;
    }
    return out;
}

bool DecodeLibrary(const std::vector<std::uint8_t>& file, std::vector<LibraryEntry>& out, std::string& why) {
    Reader in(file);
    std::int32_t format;
    std::int32_t version[4];
    std::uint32_t nameLength;
    std::int32_t pointerSize;
    std::uint32_t count;
    // The short-circuit order is the order of the fields in the file. The name is stepped over,
    // not kept.
    if (!in.Get(format) || !in.Get(version[0]) || !in.Get(version[1]) || !in.Get(version[2]) ||
        !in.Get(version[3]) || !in.Get(nameLength) || !in.Skip(nameLength) || !in.Get(pointerSize) ||
        !in.Get(count)) {
        why = "short header";
        return false;
    }
    if (format != 2) {
        why = "format " + std::to_string(format);
        return false;
    }
    std::uint64_t prevId = 0;
    std::uint64_t prevOffset = 0;
    // Cleared once the header is accepted; a failure further on leaves the entries decoded so far.
    // No space is reserved from count, so an inflated count ends at the first missing byte instead
    // of in a huge allocation.
    out.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type;
        if (!in.Get(type)) {
            why = "short entry " + std::to_string(i);
            return false;
        }
        // Four bits are kept for the ID, so 8 to 15 can occur and are refused below; the offset
        // has three bits and cannot leave 0 to 7.
        const int idCoding = type & 0xF;
        const int offCoding = (type >> 4) & 0x7;
        const bool scaled = (type & 0x80) != 0;
        if (idCoding > 7) {
            why = "unhandled type";
            return false;
        }
        std::uint64_t idPayload;
        std::uint64_t offPayload;
        if (!in.Payload(idCoding, idPayload) || !in.Payload(offCoding, offPayload)) {
            why = "short entry " + std::to_string(i);
            return false;
        }
        if (scaled && pointerSize <= 0) {
            why = "scaled entry without a pointer size";
            return false;
        }
        const std::uint64_t scale = scaled ? static_cast<std::uint64_t>(pointerSize) : 1;
        const std::uint64_t id = Apply(idCoding, prevId, idPayload);
        const std::uint64_t offset = Apply(offCoding, prevOffset / scale, offPayload) * scale;
        out.push_back({id, offset});
        prevId = id;
        prevOffset = offset;
    }
    return true;
}

std::vector<LibraryEntry> ArrangeForFile(const std::vector<LibraryEntry>& real, std::uint32_t seed) {
    // Real IDs are claimed before any filler is made, so a filler that collides with one gives
    // way, even if the real entry comes later in the file.
    std::set<std::uint64_t> taken;
    for (const LibraryEntry& e : real) {
        taken.insert(e.id);
    }
    std::vector<LibraryEntry> shuffled = real;
    std::mt19937 rng(seed);
    // The seed fixes the order for one standard library; another may shuffle differently from the
    // same generator.
    std::shuffle(shuffled.begin(), shuffled.end(), rng);

    std::vector<LibraryEntry> out;
    auto filler = [&](std::uint64_t id, std::uint64_t offset) {
        // A filler whose ID is already taken is dropped silently, so a planned step can be absent
        // from the result.
        if (taken.insert(id).second) {
            out.push_back({id, offset});
        }
    };
    // Small IDs and offsets first, so the absolute u16 codings have work to do.
    filler(7, 0x10);
    filler(8, 0x11);
    filler(300, 0x2A0);
    filler(40, 0x40);
    filler(12, 0x88);
    filler(2000, 0x91);
    // Pointer-aligned steps of their own, so the scaled codings are all used
    // whatever alignment the real entries' offsets happen to have.
    for (std::uint64_t k = 0; k < 4; ++k) {
        const std::uint64_t id = 5'000'000 + k * 16;
        // At pointer size 8, moving from 0x1000 to 0x1008 is a scaled step of exactly 1, and the
        // drop to 0x100 is a step down that also divides by 8.
        filler(id, 0x1000 + k * 0x800);
        filler(id + 1, 0x1008 + k * 0x800);
        filler(id + 2, 0x100 + k * 0x8);
        filler(id + 3, 0x7000 + k * 0x800);
        filler(id + 4, 0x7008 + k * 0x800);
        filler(id + 5, 0x10 + k * 0x8);
    }
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
        const LibraryEntry& e = shuffled[i];
        // Steps of each size and direction around the real entry.
        switch (i % 4) {
        case 0:
            // The filler precedes the real entry, so the real one is reached by the opposite step:
            // here 3 down in ID and 0x18 down in offset.
            filler(e.id + 3, e.offset + 0x18);
            break;
        case 1:
            filler(e.id - 1, e.offset - 0x8);
            break;
        case 2:
            filler(e.id + 700, e.offset - 0x1200);
            filler(e.id - 2, e.offset - 0x30);
            break;
        case 3:
            filler(e.id - 900, e.offset + 0x900);
            filler(e.id + 6, e.offset + 0x7);
            break;
        }
        out.push_back(e);
        if (i % 3 == 0) {
            // These follow the real entry. The first is one up in both ID and offset, which is
            // what coding 1 expresses.
            filler(e.id + 1, e.offset + 1);
            filler(e.id + 2, e.offset + 0x10);
        }
    }
    // These IDs exceed 32 bits, so the absolute u32 coding cannot hold them. The second lies 4 up
    // in ID and 0x80 down in offset from the first.
    filler(0x1'0000'0000ull + 5, 0x3'0000'0000ull);
    filler(0x1'0000'0000ull + 9, 0x3'0000'0000ull - 0x80);
    return out;
}

} // namespace harness
