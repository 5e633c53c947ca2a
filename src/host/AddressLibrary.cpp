/*
 * Turns the numeric IDs of an address library into addresses inside the running game executable.
 * AddressOf gets an offset from IDDatabase::id2offset, checks it against the module image and adds
 * the module base; the first lookup loads the table file matching the module's version and
 * platform. The table is an array sorted by ID, taken from an existing named shared mapping if its
 * order is usable, otherwise decoded from the file into shared or private memory. Loading and
 * searching report trouble as a Status, empty on success; Module::get, id2offset and AddressOf
 * turn a Failure into a fatal stop.
 */
#include "host/AddressLibrary.h"

#include "host/FatalReport.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <new>
#include <spdlog/spdlog.h>
#include <system_error>

namespace REL {

namespace {
// The default argument is evaluated at the call site, so the Failure carries the place that called
// Fail, not this function.
Failure Fail(std::string message, std::source_location where = std::source_location::current()) {
    return Failure{std::move(message), where};
}

// Since this never returns, callers may go on after it as if the failure branch had ended, without
// a return of their own.
[[noreturn]] void Stop(const Failure& failure) {
    host::FatalReport(failure.message, failure.where);
}

// Converting the path can throw. This text goes into error messages, so a fixed placeholder is
// returned instead of letting a second error hide the first. The cast is needed because u8string
// may yield char8_t characters.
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

Status ModuleFailure(ModuleFault fault, const std::wstring& path) {
    // There is no default case: a ModuleFault value added without a case of its own would end in
    // the ProductVersion message below.
    switch (fault) {
    case ModuleFault::kNone:
        return std::nullopt;
    case ModuleFault::kNullBase:
        return Fail("failed to initializing module info with null module base");
    case ModuleFault::kNoProductVersion:
        break;
    }
    const auto narrow = platform::Narrow(path);
    return Fail(fmt::format("Failed to read the game version (ProductVersion) of the executable: {}",
                            narrow ? *narrow : "<unknown filename>"));
}

const Module& Module::get() {
    // Built on first use, during library load, and then only read.
    static const Module& executable = []() -> const Module& {
        ModuleFault fault = ModuleFault::kNone;
        std::wstring path;
        const Module* record = FindExecutable(fault, path);
        // The dereference needs a Failure to be there, so FindExecutable has to set a fault other
        // than kNone whenever it returns null.
        if (!record) {
            Stop(*ModuleFailure(fault, path));
        }
        return *record;
    }();
    return executable;
}

// --- Names and the wording of failures ---------------------------------------------

namespace database {

// Steam files carry no platform suffix; for other platforms the numeric value of the enum is
// appended after the version. The result is a relative path, which addresslib_filename places
// under the current directory.
std::filesystem::path FileName(const Version& version, Platform platform) {
    std::string name = fmt::format("versionlib-{}", version.string("-"));
    if (platform != Platform::kSteam) {
        name += fmt::format("-{}", static_cast<std::uint32_t>(platform));
    }
    name += ".bin";
    return std::filesystem::path("Data") / "SFSE" / "Plugins" / name;
}

// Unlike the file name, this includes the platform number for Steam too, and the format number as
// well. Modules that build the same name share one table, so whatever changes the layout or
// content of the records must also change the name.
std::string MappingName(const Version& version, Platform platform) {
    return fmt::format("CommonLibSF-Offsets-v{}-{}-{}", kFormat, version.string("-"),
                       static_cast<std::uint32_t>(platform));
}

std::string PathText(const std::filesystem::path& path) {
    return REL::PathText(path);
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

// The empty message is a signal: load replaces it with UnreadableMessage, which needs the path,
// version and platform that are not known here. A failure with its own text passes through load
// unchanged.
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

Status HeaderFailure(HeaderRead read, const header_t& header) {
    switch (read) {
    case HeaderRead::kRead:
        return std::nullopt;
    case HeaderRead::kUnsupportedFormat:
        return Fail(UnsupportedFormatMessage(header.format));
    case HeaderRead::kShortRead:
        break;
    }
    return database::ShortRead();
}

Status DecodeFailure(const DecodeResult& result) {
    switch (result.kind) {
    case DecodeResult::Kind::kDecoded:
        return std::nullopt;
    case DecodeResult::Kind::kUnhandledType:
        return Fail("unhandled type");
    case DecodeResult::Kind::kScaledWithoutPointerSize:
        return Fail(fmt::format("Address library entry {} has a scaled offset but the pointer size is 0",
                                result.entry));
    case DecodeResult::Kind::kShortRead:
        break;
    }
    return database::ShortRead();
}
} // namespace

Status read_header(istream_t& in, header_t& header) {
    return HeaderFailure(ReadHeader(in, header), header);
}

Status unpack_file(istream_t& in, const header_t& header, Mapping* out) {
    return DecodeFailure(DecodeSorted(in, header, out));
}

// The value of wanted limits how many bytes are taken from the file; DecodeInto computes it from
// the entry count and the file size.
Status UnpackFromFile(std::istream& file, std::uint64_t wanted, const header_t& header, Mapping* out) {
    return DecodeFailure(DecodeSortedFromFile(file, wanted, header, out));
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

// Both outputs are filled before the file is looked for, so they describe the attempted path even
// on failure. The error_code overloads do not throw for file system errors; a query that fails
// counts as a file that was not found.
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

// The first check avoids the lock once a table is there; the second, under the lock, catches a
// thread that finished loading while this one waited. After a success, later calls return at once
// without looking at their source, even a different one. A failed load leaves loaded_ false, so
// the next call tries again.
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
    // This must come before the release store: loadedFrom reads source_ without the lock as soon
    // as it sees loaded_ true, and id2offset reads the table the same way.
    source_ = source;
    loaded_.store(true, std::memory_order_release);
    return std::nullopt;
}

std::optional<IDDatabase::Source> IDDatabase::loadedFrom() const {
    if (!loaded_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return source_;
}

Status IDDatabase::load_file(const Source& source) {
    std::ifstream file(source.path, std::ios::binary);
    if (!file.is_open()) {
        return Fail("failed to open address library file");
    }
    database::header_t header;
    if (auto failure = database::HeaderFailure(database::ReadHeader(file, header), header)) {
        return failure;
    }
    // Checked before the mapping name is built from source.version, so a file for another game
    // version can neither fill nor select the shared table of this one.
    if (header.version != source.version) {
        return Fail(fmt::format("Address library version mismatch.\nRead-in: {}", header.version.string()));
    }
    const auto name = platform::Widen(database::MappingName(source.version, source.platform));
    if (!name) {
        return Fail("Failed to generate memory map name.");
    }
    const std::size_t size = std::size_t{header.addressCount} * sizeof(database::Mapping);

    // Reusing a mapping that already exists saves decoding the entries. The header of our own file
    // is still needed, since its count gives the size to open and the number of records to check.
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

// Expects the file to stand just past the header. The records go into a shared mapping called name
// or, when name is null, into memory owned by private_. The fields table_ and count_ are set only
// after decoding succeeded, so a lookup never sees a half-filled table through them.
Status IDDatabase::DecodeInto(std::ifstream& file, const database::header_t& header,
                              const std::wstring* name) {
    // Only what the count can need: every entry takes at least its type byte
    // and at most the longest encoding, so fewer bytes than entries is a short
    // file (found before a mapping of that size is asked for) and whatever
    // lies past the longest possible entries is never read.
    const auto start = file.tellg();
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    // A failed tellg returns -1, which would otherwise become a huge unsigned size in the
    // subtraction below.
    if (start < 0 || end < start) {
        return database::ShortRead();
    }
    const auto available = static_cast<std::uint64_t>(end - start);
    // For example, a header claiming 1000 entries with 600 bytes left stops here, because even one
    // byte per entry would not fit.
    if (header.addressCount > available) {
        return database::ShortRead();
    }
    const auto wanted =
        std::min<std::uint64_t>(available, std::uint64_t{header.addressCount} * database::kLongestEntry);
    // Measuring left the position at the end of the file; decoding has to begin at the first entry
    // again.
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
        // The nothrow form gives null when memory runs out, and that is reported through a Status
        // like other load failures. With a count of 0, a null pointer is accepted because no
        // record will be written.
        private_.reset(new (std::nothrow) database::Mapping[header.addressCount]);
        if (!private_ && header.addressCount != 0) {
            return database::ShortRead();
        }
        records = private_.get();
    }
    // Decoding may run out of memory as well; catching it here keeps load's callers from having to
    // handle an exception besides the Status.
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
    // With an index in use, an ID outside lowest_ to highest_ leaves this at the table's end, so
    // the test below reports it as missing. The range check also keeps id - lowest_ from wrapping
    // around.
    const database::Mapping* found = table_ + count_;
    if (!indexed_.load(std::memory_order_acquire)) {
        found = std::lower_bound(table_, table_ + count_, id, byId);
    } else if (id >= lowest_ && id <= highest_) {
        // The lower bound of the ID lies within its bucket's records.
        const auto bucket = static_cast<std::size_t>((id - lowest_) >> shift_);
        // With lowest_ 100 and shift_ 4, ID 150 falls into bucket 50 >> 4 = 3, and the search
        // covers the records from index_[3] up to, but not including, index_[4]. The index
        // therefore needs one entry more than there are buckets.
        const database::Mapping* last = table_ + index_[bucket + 1];
        found = std::lower_bound(table_ + index_[bucket], last, id, byId);
    }
    // A lower bound is the first record not below the ID, which can be a larger one: among 10, 20
    // and 30, a search for 25 lands on 30 and is refused here. The end test must come first, as
    // there is no record to read at the end.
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

// Loads the table on first use and does not return if loading or the search fails. Several threads
// may find it unloaded at once; load then lets one do the work while the others wait on its lock.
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
    // The value from fetch_add is the count before this call, so with a threshold of N the first N
    // lookups search the whole table and the next one asks for the index. Relaxed order is enough
    // here because offset makes its own acquire load before it touches the index.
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

Status CheckWithinModule(std::uint64_t id, std::uint64_t offset, std::uint64_t extent,
                         std::uint64_t imageSize) {
    // Subtracting instead of adding offset and extent avoids overflow for huge values. For an
    // image of 0x1000 bytes, offset 0xff0 with extent 0x10 just fits, while extent 0x11 fails;
    // extent 0 only requires the offset to lie inside. An image size of 0 skips the check.
    if (imageSize == 0 || (offset < imageSize && extent <= imageSize - offset)) {
        return std::nullopt;
    }
    return Fail(
        fmt::format("The address library gives id {} the offset 0x{:x}, outside the game module (0x{:x} "
                    "bytes).\nThis means the address library file is damaged or is not the one for "
                    "this version of the game.",
                    id, offset, imageSize));
}

// The extent is the number of bytes from the address that must lie inside the image. An unknown
// ID, a failed load or a range outside the module stops the process, so a returned address needs
// no further check against these.
std::uintptr_t AddressOf(std::uint64_t id, std::uint64_t extent) {
    const Module& module = Module::get();
    const std::uint64_t offset = IDDatabase::id2offset(id);
    if (const auto failure = CheckWithinModule(id, offset, extent, module.imageSize())) {
        Stop(*failure);
    }
    return module.base() + static_cast<std::uintptr_t>(offset);
}

} // namespace REL
