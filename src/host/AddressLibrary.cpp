#include "host/AddressLibrary.h"

#include "host/AddressLibrarySort.h"
#include "host/FatalReport.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <new>
#include <spdlog/spdlog.h>
#include <map>
#include <memory>
#include <system_error>

namespace REL {

namespace {
Failure Fail(std::string message, std::source_location where = std::source_location::current()) {
    return Failure{std::move(message), where};
}

[[noreturn]] void Stop(const Failure& failure) {
    host::FatalReport(failure.message, failure.where);
}

std::string PathText(const std::filesystem::path& path) {
    try {
        const auto text = path.u8string();
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    } catch (...) {
        return "<unknown filename>";
    }
}
} // namespace

// --- Module --------------------------------------------------------------------

Status Module::make(std::uintptr_t handle, std::wstring path,
                    const std::optional<std::string>& productVersion, Module& out) {
    if (handle == 0) {
        return Fail("failed to initializing module info with null module base");
    }
    const auto version = productVersion ? Version::FromProductVersion(*productVersion) : std::nullopt;
    if (!version) {
        const auto narrow = platform::Narrow(path);
        return Fail(fmt::format("Failed to read the game version (ProductVersion) of the executable: {}",
                                narrow ? *narrow : "<unknown filename>"));
    }
    out.base_ = handle;
    out.path_ = std::move(path);
    out.version_ = *version;
    return std::nullopt;
}

namespace {
const Module& BuildExecutableRecord() {
    static auto& records = *new std::map<std::uintptr_t, Module>();
    const std::string path = platform::ExecutablePath().value_or("[ProcessHost]");
    const std::uintptr_t handle = platform::ModuleHandle(path.c_str());
    const std::uintptr_t key = handle & ~std::uintptr_t{3};
    if (const auto found = records.find(key); found != records.end()) {
        return found->second;
    }
    Module module;
    if (const auto failure = Module::make(handle, platform::Widen(path).value_or(L""),
                                          platform::ProductVersion(path.c_str()), module)) {
        Stop(*failure);
    }
    return records.emplace(key, std::move(module)).first->second;
}
} // namespace

const Module& Module::get() {
    // Built on first use, during library load, and then only read.
    static const Module& executable = BuildExecutableRecord();
    return executable;
}

// --- File format -----------------------------------------------------------------

namespace database {

bool istream_t::skip(std::size_t count) {
    if (remaining() < count) {
        cursor_ = end_;
        return false;
    }
    cursor_ += count;
    return true;
}

template <class T> bool istream_t::read(T& value) {
    if (remaining() < sizeof(T)) {
        cursor_ = end_;
        return false;
    }
    std::memcpy(&value, cursor_, sizeof(T));
    cursor_ += sizeof(T);
    return true;
}

template bool istream_t::read(std::uint8_t&);
template bool istream_t::read(std::uint16_t&);
template bool istream_t::read(std::uint32_t&);
template bool istream_t::read(std::uint64_t&);
template bool istream_t::read(std::int32_t&);

std::filesystem::path FileName(const Version& version, Platform platform) {
    std::string name = fmt::format("versionlib-{}", version.string("-"));
    if (platform != Platform::kSteam) {
        name += fmt::format("-{}", static_cast<std::uint32_t>(platform));
    }
    name += ".bin";
    return std::filesystem::path("Data") / "SFSE" / "Plugins" / name;
}

std::string MappingName(const Version& version, Platform platform) {
    return fmt::format("CommonLibSF-Offsets-v{}-{}-{}", kFormat, version.string("-"),
                       static_cast<std::uint32_t>(platform));
}

std::string UnreadableMessage(const std::filesystem::path& path, const Version& version, Platform platform) {
    return fmt::format(
        "Failed to locate an appropriate address library with the path: {}\nThis means you are either "
        "missing the "
        "address library for this specific version of the game or running on unsupported platform.\nPlease "
        "continue "
        "to the mod page for address library to download an appropriate version or platform. \nIf one is not "
        "available, then it is likely that address library has not yet added support for this version of the "
        "game "
        "or this platform.\nCurrent version: {}\nCurrent platform: {}",
        PathText(path), version.string(), PlatformName(platform));
}

Failure ShortRead(std::source_location where) {
    return Failure{{}, where};
}

namespace {
std::string UnsupportedFormatMessage(std::int32_t format) {
    return fmt::format("Unsupported address library format: {}\nCompiled IDDatabase version: {}\nThis means "
                       "this script extender "
                       "plugin is incompatible with the address library available for this version of the "
                       "game, and thus does not "
                       "support it.",
                       format, kFormat);
}


// The header is read the same way from memory (tests) and from the file, so a
// second plug-in can stop after the header without reading the entries.
template <class Source> Status ReadHeaderFrom(Source& in, header_t& header) {
    if (!in.read(header.format)) {
        return database::ShortRead();
    }
    if (header.format != kFormat) {
        return Fail(UnsupportedFormatMessage(header.format));
    }
    for (auto& part : header.version.parts) {
        std::int32_t value = 0;
        if (!in.read(value)) {
            return database::ShortRead();
        }
        part = static_cast<std::uint16_t>(value);
    }
    std::uint32_t nameLength = 0;
    if (!in.read(nameLength) || !in.skip(nameLength) || !in.read(header.pointerSize) ||
        !in.read(header.addressCount)) {
        return database::ShortRead();
    }
    return std::nullopt;
}

class FileSource {
  public:
    explicit FileSource(std::ifstream& file) : file_(file) {}
    template <class T> bool read(T& value) {
        return static_cast<bool>(file_.read(reinterpret_cast<char*>(&value), sizeof(T)));
    }
    bool skip(std::size_t count) {
        // Seeking past the end is not an error by itself; the next read fails.
        return static_cast<bool>(file_.seekg(static_cast<std::streamoff>(count), std::ios::cur));
    }

  private:
    std::ifstream& file_;
};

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

// One entry; nullopt on success. A short read is a failure with no message.
template <bool kChecked> Status DecodeEntry(Reader<kChecked>& in, DecodeState& state, std::uint32_t index) {
    std::uint8_t type = 0;
    if (!in.take(type)) {
        return ShortRead();
    }
    const std::uint8_t idCoding = type & 0x0F;
    if (idCoding >= 8) {
        return Fail("unhandled type");
    }
    std::uint64_t id = 0;
    if (!in.value(idCoding, state.prevId, id)) {
        return ShortRead();
    }
    const bool scaled = (type & 0x80) != 0;
    if (scaled && state.pointerSize == 0) {
        return Fail(
            fmt::format("Address library entry {} has a scaled offset but the pointer size is 0", index));
    }
    const std::uint64_t base = scaled ? state.prevOffset / state.pointerSize : state.prevOffset;
    std::uint64_t offset = 0;
    if (!in.value((type >> 4) & 0x07, base, offset)) {
        return ShortRead();
    }
    if (scaled) {
        offset *= state.pointerSize;
    }
    state.prevId = id;
    state.prevOffset = offset;
    return std::nullopt;
}

// Decodes in file order, handing each record to the sink as (index, ID,
// offset): scalars, not a record in memory, so nothing waits on a store.
template <class Sink> Status DecodeEntries(istream_t& in, const header_t& header, Sink&& sink) {
    DecodeState state{static_cast<std::uint64_t>(static_cast<std::int64_t>(header.pointerSize))};
    const std::uint8_t* const start = in.position();
    const std::uint8_t* const end = start + in.remaining();
    std::uint32_t i = 0;
    const std::uint8_t* cursor = start;
    for (; i < header.addressCount && static_cast<std::size_t>(end - cursor) >= kLongestEntry; ++i) {
        if (!FastEntry(cursor, state)) {
            break;
        }
        sink(i, state.prevId, state.prevOffset);
    }
    Reader<true> tail{cursor, end};
    for (; i < header.addressCount; ++i) {
        if (auto failure = DecodeEntry(tail, state, i)) {
            return failure;
        }
        sink(i, state.prevId, state.prevOffset);
    }
    in.skip(static_cast<std::size_t>(tail.cursor - start));
    return std::nullopt;
}

// The same decode, reading the file a chunk at a time into a buffer that
// stays in the cache: no buffer the size of the file to fault in and fill. At
// most `wanted` bytes are read; an entry that runs past them is a short read.
template <class Sink>
Status DecodeFromFile(std::istream& file, std::uint64_t wanted, const header_t& header, std::uint8_t* buffer,
                      std::size_t capacity, Sink&& sink) {
    DecodeState state{static_cast<std::uint64_t>(static_cast<std::int64_t>(header.pointerSize))};
    std::uint32_t i = 0;
    std::size_t kept = 0;
    while (true) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - kept, wanted));
        if (length != 0 && !file.read(reinterpret_cast<char*>(buffer + kept), static_cast<std::streamsize>(length))) {
            return ShortRead();
        }
        wanted -= length;
        const std::uint8_t* cursor = buffer;
        const std::uint8_t* const end = buffer + kept + length;
        // Entries that fit whole: the fast decoder, or the checked one for
        // anything it does not cover.
        for (; i < header.addressCount && static_cast<std::size_t>(end - cursor) >= kLongestEntry; ++i) {
            if (!FastEntry(cursor, state)) {
                Reader<true> one{cursor, end};
                if (auto failure = DecodeEntry(one, state, i)) {
                    return failure;
                }
                cursor = one.cursor;
            }
            sink(i, state.prevId, state.prevOffset);
        }
        if (wanted == 0) {
            Reader<true> tail{cursor, end};
            for (; i < header.addressCount; ++i) {
                if (auto failure = DecodeEntry(tail, state, i)) {
                    return failure;
                }
                sink(i, state.prevId, state.prevOffset);
            }
            return std::nullopt;
        }
        if (i == header.addressCount) {
            return std::nullopt;
        }
        kept = static_cast<std::size_t>(end - cursor);
        std::memmove(buffer, cursor, kept);
    }
}

} // namespace

Status read_header(istream_t& in, header_t& header) {
    return ReadHeaderFrom(in, header);
}

Status unpack_file(istream_t& in, const header_t& header, Mapping* out) {
    WindowedTable table(out, header.addressCount);
    if (auto failure = DecodeEntries(in, header, [&](std::uint32_t, std::uint64_t id, std::uint64_t offset) {
            table.Add(id, offset);
        })) {
        return failure;
    }
    if (!table.Finish()) {
        SortAnyOrder(out, header.addressCount);
    }
    return std::nullopt;
}

Status UnpackFromFile(std::istream& file, std::uint64_t wanted, const header_t& header, Mapping* out) {
    // Big enough that the reads are few, small enough to stay in the cache.
    constexpr std::size_t kChunk = 256 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunk]);
    WindowedTable table(out, header.addressCount);
    if (auto failure = DecodeFromFile(file, wanted, header, buffer.get(), kChunk,
                                      [&](std::uint32_t, std::uint64_t id, std::uint64_t offset) { table.Add(id, offset); })) {
        return failure;
    }
    if (!table.Finish()) {
        SortAnyOrder(out, header.addressCount);
    }
    return std::nullopt;
}

} // namespace database

// --- Database --------------------------------------------------------------------

IDDatabase& IDDatabase::get() {
    // Never destroyed: the worker may still look up addresses while static
    // objects are torn down at exit.
    static IDDatabase* database = new IDDatabase();
    return *database;
}

IDDatabase::~IDDatabase() {
    platform::ReleaseSharedMapping(mapping_, mappedSize_);
}

Status IDDatabase::addresslib_filename(const Version& version, std::filesystem::path& out,
                                       Platform& platform) {
    platform = DetectPlatform();
    std::error_code error;
    out = std::filesystem::current_path(error) / database::FileName(version, platform);
    if (!std::filesystem::exists(out, error)) {
        return Fail(fmt::format("Failed to find address library file: \n{}", PathText(out)));
    }
    return std::nullopt;
}

Status IDDatabase::load(const Source& source) {
    if (loaded_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    if (loaded_.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    if (auto failure = load_file(source)) {
        if (failure->message.empty()) {
            failure->message = database::UnreadableMessage(source.path, source.version, source.platform);
        }
        return failure;
    }
    loaded_.store(true, std::memory_order_release);
    return std::nullopt;
}

Status IDDatabase::load_file(const Source& source) {
    std::ifstream file(source.path, std::ios::binary);
    if (!file.is_open()) {
        return Fail("failed to open address library file");
    }
    database::header_t header;
    database::FileSource in(file);
    if (auto failure = database::ReadHeaderFrom(in, header)) {
        return failure;
    }
    if (header.version != source.version) {
        return Fail(fmt::format("Address library version mismatch.\nRead-in: {}", header.version.string()));
    }
    const auto name = platform::Widen(database::MappingName(source.version, source.platform));
    if (!name) {
        return Fail("Failed to generate memory map name.");
    }
    const std::size_t size = std::size_t{header.addressCount} * sizeof(database::Mapping);

    if (auto existing = platform::OpenSharedMapping(*name, size)) {
        const auto* shared = static_cast<const database::Mapping*>(existing->view);
        if (database::AscendingByID(shared, header.addressCount)) {
            mapping_ = *existing;
            mappedSize_ = size;
            table_ = shared;
            count_ = header.addressCount;
            decoded_ = false;
            return std::nullopt;
        }
        // Another module's table that a lower-bound search cannot use: ours is
        // decoded privately from our own file, and that module keeps its own.
        platform::ReleaseSharedMapping(*existing, size);
        SPDLOG_WARN("The shared address library table {} is not in ascending order of ID; using a table "
                    "decoded from {} for this plug-in",
                    database::MappingName(source.version, source.platform), PathText(source.path));
        return DecodeInto(file, header, nullptr);
    }
    return DecodeInto(file, header, &*name);
}

Status IDDatabase::DecodeInto(std::ifstream& file, const database::header_t& header, const std::wstring* name) {
    // Only what the count can need: every entry takes at least its type byte
    // and at most the longest encoding, so fewer bytes than entries is a short
    // file (found before a mapping of that size is asked for) and whatever
    // lies past the longest possible entries is never read.
    const auto start = file.tellg();
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    if (start < 0 || end < start) {
        return database::ShortRead();
    }
    const auto available = static_cast<std::uint64_t>(end - start);
    if (header.addressCount > available) {
        return database::ShortRead();
    }
    const auto wanted = std::min<std::uint64_t>(available, std::uint64_t{header.addressCount} * database::kLongestEntry);
    file.seekg(start);

    const std::size_t size = std::size_t{header.addressCount} * sizeof(database::Mapping);
    database::Mapping* records = nullptr;
    if (name) {
        auto created = platform::CreateSharedMapping(*name, size);
        if (!created) {
            return Fail("failed to create shared mapping");
        }
        mapping_ = *created;
        mappedSize_ = size;
        records = static_cast<database::Mapping*>(mapping_.view);
    } else {
        private_.reset(new (std::nothrow) database::Mapping[header.addressCount]);
        if (!private_ && header.addressCount != 0) {
            return database::ShortRead();
        }
        records = private_.get();
    }
    try {
        if (auto failure = database::UnpackFromFile(file, wanted, header, records)) {
            return failure;
        }
    } catch (const std::bad_alloc&) {
        return database::ShortRead();
    }
    table_ = records;
    count_ = header.addressCount;
    decoded_ = true;
    return std::nullopt;
}

Status IDDatabase::offset(std::uint64_t id, std::uint64_t& out) const {
    const auto byId = [](const database::Mapping& record, std::uint64_t value) { return record.id < value; };
    const database::Mapping* found = table_ + count_;
    if (!indexed_.load(std::memory_order_acquire)) {
        found = std::lower_bound(table_, table_ + count_, id, byId);
    } else if (id >= lowest_ && id <= highest_) {
        // The lower bound of the ID lies within its bucket's records.
        const auto bucket = static_cast<std::size_t>((id - lowest_) >> shift_);
        const database::Mapping* last = table_ + index_[bucket + 1];
        found = std::lower_bound(table_ + index_[bucket], last, id, byId);
    }
    if (found == table_ + count_ || found->id != id) {
        return Fail(fmt::format("Failed to find the id within the address library: {}\nCompiled IDDatabase "
                                "version: {}\nThis means this "
                                "script extender plugin is incompatible with the address library for this "
                                "version of the game, and thus "
                                "does not support it.",
                                id, database::kFormat));
    }
    out = found->offset;
    return std::nullopt;
}

std::uint64_t IDDatabase::id2offset(std::uint64_t id) {
    IDDatabase& database = get();
    if (!database.loaded_.load(std::memory_order_acquire)) {
        Source source;
        source.version = Module::get().version();
        if (const auto failure = addresslib_filename(source.version, source.path, source.platform)) {
            Stop(*failure);
        }
        if (const auto failure = database.load(source)) {
            Stop(*failure);
        }
    }
    if (!database.indexed_.load(std::memory_order_relaxed) &&
        database.lookups_.fetch_add(1, std::memory_order_relaxed) >= kLookupsBeforeIndex) {
        database.BuildIndexNow();
    }
    std::uint64_t result = 0;
    if (const auto failure = database.offset(id, result)) {
        Stop(*failure);
    }
    return result;
}

std::uintptr_t AddressOf(std::uint64_t id) {
    const std::uintptr_t base = Module::get().base();
    return base + static_cast<std::uintptr_t>(IDDatabase::id2offset(id));
}

} // namespace REL
