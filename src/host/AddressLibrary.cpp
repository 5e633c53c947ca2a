#include "host/AddressLibrary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "host/FatalReport.h"

namespace REL {

// --- Version and platform ------------------------------------------------------

std::string Version::string(std::string_view separator) const {
    return fmt::format("{}{}{}{}{}{}{}", parts[0], separator, parts[1], separator, parts[2], separator, parts[3]);
}

std::optional<Version> Version::FromProductVersion(std::string_view text) {
    Version version;
    std::size_t index = 0;
    std::size_t start = 0;
    while (index < version.parts.size() && start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::uint32_t number = 0;
        for (const char c : part) {
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        version.parts[index++] = static_cast<std::uint16_t>(number);
        start = dot + 1;
    }
    return version;
}

std::string_view PlatformName(Platform platform) { return platform == Platform::kSteam ? "Steam" : "Microsoft Store"; }

Platform DetectPlatform() { return platform::IsModuleLoaded("steam_api64") ? Platform::kSteam : Platform::kMSStore; }

namespace {
Failure Fail(std::string message, std::source_location where = std::source_location::current()) {
    return Failure{std::move(message), where};
}

[[noreturn]] void Stop(const Failure& failure) { host::FatalReport(failure.message, failure.where); }

std::string PathText(const std::filesystem::path& path) {
    try {
        const auto text = path.u8string();
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    } catch (...) {
        return "<unknown filename>";
    }
}
}  // namespace

// --- Module --------------------------------------------------------------------

Status Module::make(std::uintptr_t handle, std::wstring path, const std::optional<std::string>& productVersion,
                    Module& out) {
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
}  // namespace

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

template <class T>
bool istream_t::read(T& value) {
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
        "Failed to locate an appropriate address library with the path: {}\nThis means you are either missing the "
        "address library for this specific version of the game or running on unsupported platform.\nPlease continue "
        "to the mod page for address library to download an appropriate version or platform. \nIf one is not "
        "available, then it is likely that address library has not yet added support for this version of the game "
        "or this platform.\nCurrent version: {}\nCurrent platform: {}",
        PathText(path), version.string(), PlatformName(platform));
}

namespace {
std::string UnsupportedFormatMessage(std::int32_t format) {
    return fmt::format(
        "Unsupported address library format: {}\nCompiled IDDatabase version: {}\nThis means this script extender "
        "plugin is incompatible with the address library available for this version of the game, and thus does not "
        "support it.",
        format, kFormat);
}

// A failed read, to be turned into the message that names the path.
Failure ShortRead(std::source_location where = std::source_location::current()) { return Failure{{}, where}; }

// The header is read the same way from memory (tests) and from the file, so a
// second plug-in can stop after the header without reading the entries.
template <class Source>
Status ReadHeaderFrom(Source& in, header_t& header) {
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
    template <class T>
    bool read(T& value) {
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
template <bool kChecked>
struct Reader {
    const std::uint8_t* cursor;
    const std::uint8_t* end;

    template <class T>
    bool take(T& value) {
        if constexpr (kChecked) {
            if (static_cast<std::size_t>(end - cursor) < sizeof(T)) {
                return false;
            }
        }
        std::memcpy(&value, cursor, sizeof(T));
        cursor += sizeof(T);
        return true;
    }

    template <class Payload>
    bool relative(std::uint64_t base, bool subtract, std::uint64_t& value) {
        Payload payload{};
        if (!take(payload)) {
            return false;
        }
        value = subtract ? base - payload : base + payload;
        return true;
    }

    template <class Payload>
    bool absolute(std::uint64_t& value) {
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
            case 0: return absolute<std::uint64_t>(out);
            case 1: out = base + 1; return true;
            case 2: return relative<std::uint8_t>(base, false, out);
            case 3: return relative<std::uint8_t>(base, true, out);
            case 4: return relative<std::uint16_t>(base, false, out);
            case 5: return relative<std::uint16_t>(base, true, out);
            case 6: return absolute<std::uint16_t>(out);
            default: return absolute<std::uint32_t>(out);
        }
    }
};

constexpr std::size_t kLongestEntry = 1 + 8 + 8;

struct DecodeState {
    std::uint64_t pointerSize;
    std::uint64_t prevId = 0;
    std::uint64_t prevOffset = 0;
};

// One entry; nullopt on success. A short read is a failure with no message.
template <bool kChecked>
Status DecodeEntry(Reader<kChecked>& in, DecodeState& state, std::uint32_t index, Mapping& out) {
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
        return Fail(fmt::format("Address library entry {} has a scaled offset but the pointer size is 0", index));
    }
    const std::uint64_t base = scaled ? state.prevOffset / state.pointerSize : state.prevOffset;
    std::uint64_t offset = 0;
    if (!in.value((type >> 4) & 0x07, base, offset)) {
        return ShortRead();
    }
    if (scaled) {
        offset *= state.pointerSize;
    }
    out = Mapping{id, offset};
    state.prevId = id;
    state.prevOffset = offset;
    return std::nullopt;
}

// Decodes in file order.
Status DecodeEntries(istream_t& in, const header_t& header, Mapping* out) {
    DecodeState state{static_cast<std::uint64_t>(static_cast<std::int64_t>(header.pointerSize))};
    const std::uint8_t* cursor = in.position();
    const std::uint8_t* const end = cursor + in.remaining();
    std::uint32_t i = 0;
    Reader<false> fast{cursor, end};
    for (; i < header.addressCount && static_cast<std::size_t>(end - fast.cursor) >= kLongestEntry; ++i) {
        if (auto failure = DecodeEntry(fast, state, i, out[i])) {
            return failure;
        }
    }
    Reader<true> tail{fast.cursor, end};
    for (; i < header.addressCount; ++i) {
        if (auto failure = DecodeEntry(tail, state, i, out[i])) {
            return failure;
        }
    }
    in.skip(static_cast<std::size_t>(tail.cursor - in.position()));
    return std::nullopt;
}

}  // namespace

Status read_header(istream_t& in, header_t& header) { return ReadHeaderFrom(in, header); }

Status unpack_file(istream_t& in, const header_t& header, Mapping* out) {
    if (auto failure = DecodeEntries(in, header, out)) {
        return failure;
    }
    SortByID(out, header.addressCount);
    return std::nullopt;
}

namespace {
bool Before(const Mapping& a, const Mapping& b) { return a.id < b.id || (a.id == b.id && a.offset < b.offset); }

// The smallest shift that puts about `perBucket` records in each bucket of IDs
// spread over `range`.
unsigned BucketShift(std::uint64_t range, std::size_t count, std::size_t perBucket) {
    const std::uint64_t buckets = std::max<std::uint64_t>(1, count / perBucket);
    unsigned shift = 0;
    while ((range >> shift) >= buckets) {
        ++shift;
    }
    return shift;
}
}  // namespace

void SortByID(Mapping* records, std::size_t count) {
    if (count < 2) {
        return;
    }
    std::uint64_t lowest = records[0].id;
    std::uint64_t highest = records[0].id;
    bool sorted = true;
    for (std::size_t i = 1; i < count; ++i) {
        sorted &= !Before(records[i], records[i - 1]);
        lowest = std::min(lowest, records[i].id);
        highest = std::max(highest, records[i].id);
    }
    if (sorted) {
        return;
    }
    // In place, so the table's own pages are the only large memory touched:
    // one pass of a bucket permutation by the ID's distance from the lowest
    // (real IDs are dense, so buckets hold a handful of records, and the
    // file's order, IDs rising from block to block, keeps the cycles short),
    // then each bucket is put in order on its own.
    const unsigned shift = BucketShift(highest - lowest, count, 4);
    const std::size_t buckets = static_cast<std::size_t>((highest - lowest) >> shift) + 1;
    const auto bucketOf = [&](const Mapping& record) {
        return static_cast<std::size_t>((record.id - lowest) >> shift);
    };
    std::vector<std::uint32_t> starts(buckets + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        ++starts[bucketOf(records[i]) + 1];
    }
    for (std::size_t b = 1; b <= buckets; ++b) {
        starts[b] += starts[b - 1];
    }
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t b = 0; b < buckets; ++b) {
        while (next[b] < starts[b + 1]) {
            Mapping moving = records[next[b]];
            for (std::size_t target = bucketOf(moving); target != b; target = bucketOf(moving)) {
                std::swap(moving, records[next[target]++]);
            }
            records[next[b]++] = moving;
        }
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        Mapping* first = records + starts[b];
        Mapping* last = records + starts[b + 1];
        if (last - first > 32) {
            std::sort(first, last, Before);
            continue;
        }
        for (Mapping* item = first + 1; item < last; ++item) {
            const Mapping moving = *item;
            Mapping* hole = item;
            for (; hole > first && Before(moving, *(hole - 1)); --hole) {
                *hole = *(hole - 1);
            }
            *hole = moving;
        }
    }
}

}  // namespace database

// --- Database --------------------------------------------------------------------

IDDatabase& IDDatabase::get() {
    // Never destroyed: the worker may still look up addresses while static
    // objects are torn down at exit.
    static IDDatabase* database = new IDDatabase();
    return *database;
}

IDDatabase::~IDDatabase() { platform::ReleaseSharedMapping(mapping_, mappedSize_); }

Status IDDatabase::addresslib_filename(const Version& version, std::filesystem::path& out, Platform& platform) {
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
        mapping_ = *existing;
        mappedSize_ = size;
        table_ = static_cast<const database::Mapping*>(mapping_.view);
        count_ = header.addressCount;
        decoded_ = false;
        BuildIndex();
        return std::nullopt;
    }

    // The entries in one read; every entry takes at least its type byte, so a
    // count beyond the bytes left is a short file, found before a mapping of
    // that size is asked for.
    const auto start = file.tellg();
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    if (start < 0 || end < start) {
        return database::ShortRead();
    }
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(end - start));
    file.seekg(start);
    if (!file.read(reinterpret_cast<char*>(entries.data()), static_cast<std::streamsize>(entries.size()))) {
        return database::ShortRead();
    }
    if (header.addressCount > entries.size()) {
        return database::ShortRead();
    }

    auto created = platform::CreateSharedMapping(*name, size);
    if (!created) {
        return Fail("failed to create shared mapping");
    }
    mapping_ = *created;
    mappedSize_ = size;
    auto* records = static_cast<database::Mapping*>(mapping_.view);
    database::istream_t stream(entries.data(), entries.size());
    if (auto failure = database::unpack_file(stream, header, records)) {
        return failure;
    }
    table_ = records;
    count_ = header.addressCount;
    decoded_ = true;
    BuildIndex();
    return std::nullopt;
}

void IDDatabase::BuildIndex() {
    index_.clear();
    if (count_ == 0) {
        return;
    }
    lowest_ = table_[0].id;
    highest_ = table_[count_ - 1].id;
    shift_ = database::BucketShift(highest_ - lowest_, count_, 8);
    const std::size_t buckets = static_cast<std::size_t>((highest_ - lowest_) >> shift_) + 1;
    index_.assign(buckets + 1, static_cast<std::uint32_t>(count_));
    std::size_t filled = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const auto bucket = static_cast<std::size_t>((table_[i].id - lowest_) >> shift_);
        for (; filled <= bucket; ++filled) {
            index_[filled] = static_cast<std::uint32_t>(i);
        }
    }
}

Status IDDatabase::offset(std::uint64_t id, std::uint64_t& out) const {
    const database::Mapping* found = table_ + count_;
    if (count_ != 0 && id >= lowest_ && id <= highest_) {
        // The lower bound of the ID lies within its bucket's records.
        const auto bucket = static_cast<std::size_t>((id - lowest_) >> shift_);
        const database::Mapping* last = table_ + index_[bucket + 1];
        found = std::lower_bound(table_ + index_[bucket], last, id,
                                 [](const database::Mapping& record, std::uint64_t value) { return record.id < value; });
    }
    if (found == table_ + count_ || found->id != id) {
        return Fail(fmt::format(
            "Failed to find the id within the address library: {}\nCompiled IDDatabase version: {}\nThis means this "
            "script extender plugin is incompatible with the address library for this version of the game, and thus "
            "does not support it.",
            id, database::kFormat));
    }
    out = found->offset;
    return std::nullopt;
}

std::uint64_t IDDatabase::id2offset(std::uint64_t id) {
    IDDatabase& database = get();
    if (!database.loaded_.load(std::memory_order_acquire)) {
        std::lock_guard guard(database.lock_);
        if (!database.loaded_.load(std::memory_order_relaxed)) {
            Source source;
            source.version = Module::get().version();
            if (const auto failure = addresslib_filename(source.version, source.path, source.platform)) {
                Stop(*failure);
            }
            if (auto failure = database.load_file(source)) {
                if (failure->message.empty()) {
                    failure->message = database::UnreadableMessage(source.path, source.version, source.platform);
                }
                Stop(*failure);
            }
            database.loaded_.store(true, std::memory_order_release);
        }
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

}  // namespace REL
