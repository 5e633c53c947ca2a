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
    static std::map<std::uintptr_t, Module> records;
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

// One coding of an ID or offset relative to the previous value.
template <class Payload>
bool Relative(istream_t& in, std::uint64_t base, bool subtract, std::uint64_t& value) {
    Payload payload{};
    if (!in.read(payload)) {
        return false;
    }
    value = subtract ? base - payload : base + payload;
    return true;
}

template <class Payload>
bool Absolute(istream_t& in, std::uint64_t& value) {
    Payload payload{};
    if (!in.read(payload)) {
        return false;
    }
    value = payload;
    return true;
}

// The three low bits of a coding nibble: the same table for IDs and offsets.
bool DecodeValue(istream_t& in, std::uint8_t coding, std::uint64_t base, std::uint64_t& value) {
    switch (coding) {
        case 0: return Absolute<std::uint64_t>(in, value);
        case 1: value = base + 1; return true;
        case 2: return Relative<std::uint8_t>(in, base, false, value);
        case 3: return Relative<std::uint8_t>(in, base, true, value);
        case 4: return Relative<std::uint16_t>(in, base, false, value);
        case 5: return Relative<std::uint16_t>(in, base, true, value);
        case 6: return Absolute<std::uint16_t>(in, value);
        default: return Absolute<std::uint32_t>(in, value);
    }
}
}  // namespace

Status read_header(istream_t& in, header_t& header) { return ReadHeaderFrom(in, header); }

Status unpack_file(istream_t& in, const header_t& header, Mapping* out) {
    const auto pointerSize = static_cast<std::uint64_t>(static_cast<std::int64_t>(header.pointerSize));
    std::uint64_t prevId = 0;
    std::uint64_t prevOffset = 0;
    for (std::uint32_t i = 0; i < header.addressCount; ++i) {
        std::uint8_t type = 0;
        if (!in.read(type)) {
            return database::ShortRead();
        }
        const std::uint8_t idCoding = type & 0x0F;
        const std::uint8_t offsetCoding = (type >> 4) & 0x07;
        const bool scaled = (type & 0x80) != 0;
        if (idCoding >= 8) {
            return Fail("unhandled type");
        }
        std::uint64_t id = 0;
        if (!DecodeValue(in, idCoding, prevId, id)) {
            return database::ShortRead();
        }
        if (scaled && pointerSize == 0) {
            return Fail(fmt::format("Address library entry {} has a scaled offset but the pointer size is 0", i));
        }
        const std::uint64_t base = scaled ? prevOffset / pointerSize : prevOffset;
        std::uint64_t offset = 0;
        if (!DecodeValue(in, offsetCoding, base, offset)) {
            return database::ShortRead();
        }
        if (scaled) {
            offset *= pointerSize;
        }
        out[i] = Mapping{id, offset};
        prevId = id;
        prevOffset = offset;
    }
    SortByID(out, header.addressCount);
    return std::nullopt;
}

void SortByID(Mapping* records, std::size_t count) {
    const auto byID = [](const Mapping& a, const Mapping& b) { return a.id < b.id; };
    if (std::is_sorted(records, records + count, byID)) {
        return;
    }
    if (count < 1024) {
        std::stable_sort(records, records + count, byID);
        return;
    }
    // Least-significant-digit radix sort, byte by byte, stable; bytes in which
    // all IDs agree are skipped (real IDs use three of the eight).
    std::uint64_t any = 0;
    std::uint64_t all = ~std::uint64_t{0};
    for (std::size_t i = 0; i < count; ++i) {
        any |= records[i].id;
        all &= records[i].id;
    }
    const std::uint64_t varying = any ^ all;
    std::vector<unsigned> digits;
    for (unsigned digit = 0; digit < 8; ++digit) {
        if ((varying >> (digit * 8)) & 0xFF) {
            digits.push_back(digit);
        }
    }
    std::vector<std::array<std::size_t, 256>> histograms(digits.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t id = records[i].id;
        for (std::size_t d = 0; d < digits.size(); ++d) {
            ++histograms[d][(id >> (digits[d] * 8)) & 0xFF];
        }
    }
    std::unique_ptr<Mapping[]> scratch(new Mapping[count]);
    Mapping* from = records;
    Mapping* to = scratch.get();
    for (std::size_t d = 0; d < digits.size(); ++d) {
        auto& positions = histograms[d];
        std::size_t sum = 0;
        for (auto& slot : positions) {
            const std::size_t n = slot;
            slot = sum;
            sum += n;
        }
        const unsigned shift = digits[d] * 8;
        for (std::size_t i = 0; i < count; ++i) {
            to[positions[(from[i].id >> shift) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != records) {
        std::memcpy(records, from, count * sizeof(Mapping));
    }
}

}  // namespace database

// --- Database --------------------------------------------------------------------

IDDatabase& IDDatabase::get() {
    static IDDatabase database;
    return database;
}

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
        table_ = static_cast<const database::Mapping*>(mapping_.view);
        count_ = header.addressCount;
        decoded_ = false;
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
    auto* records = static_cast<database::Mapping*>(mapping_.view);
    database::istream_t stream(entries.data(), entries.size());
    if (auto failure = database::unpack_file(stream, header, records)) {
        return failure;
    }
    table_ = records;
    count_ = header.addressCount;
    decoded_ = true;
    return std::nullopt;
}

Status IDDatabase::offset(std::uint64_t id, std::uint64_t& out) const {
    const database::Mapping* end = table_ + count_;
    const database::Mapping* found =
        std::lower_bound(table_, end, id, [](const database::Mapping& record, std::uint64_t value) {
            return record.id < value;
        });
    if (found == end || found->id != id) {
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
