#pragma once
// The address library: turns a stable Address Library ID into an offset from
// the game executable's base. The decoded table lives in a named shared
// mapping whose name and 16-byte record layout every plug-in of the process
// shares, so the file is decoded at most once per process.
//
// The database loads and answers lookups; the module record, the header
// reading, the decoders, the sorts and the index are parts of their own. The
// parts answer what went wrong, and the database words every failure itself,
// so each fatal report names this one source file. Failures are values, so
// they can be tested on generated files; the process-wide path turns every
// failure into the fatal report.

#include "host/AddressLibraryDecoder.h"
#include "host/AddressLibraryHeader.h"
#include "host/AddressLibraryModule.h"
#include "host/AddressLibraryVersion.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <vector>

namespace REL {

// A failed check: its message and where it was made (for the fatal report).
struct Failure {
    std::string message;
    std::source_location where;
};
using Status = std::optional<Failure>; // nullopt: success

// The failure of a module record that cannot be built.
Status ModuleFailure(ModuleFault fault, const std::wstring& path);

namespace database {

// "Data/SFSE/Plugins/versionlib-{version}[-1].bin", relative to the game folder.
std::filesystem::path FileName(const Version& version, Platform platform);

// "CommonLibSF-Offsets-v2-{version}-{platform}".
std::string MappingName(const Version& version, Platform platform);

// Reads the header (format, version, name, pointer size, count).
Status read_header(istream_t& in, header_t& header);

// Decodes header.addressCount packed entries into out, then sorts them
// ascending by ID (equal IDs by offset).
Status unpack_file(istream_t& in, const header_t& header, Mapping* out);

// The same from the file, positioned after the header, reading at most
// `wanted` bytes of entries.
Status UnpackFromFile(std::istream& file, std::uint64_t wanted, const header_t& header, Mapping* out);

// Sorts records in place ascending by ID, equal IDs by offset.
void SortByID(Mapping* records, std::size_t count);

// A failed or short read (or an allocation that failed while reading or
// decoding): a failure without a message, to be given the one that names the path.
Failure ShortRead(std::source_location where = std::source_location::current());

// Whether IDs never decrease: a lower-bound search and the index need that of
// a table another module made.
bool AscendingByID(const Mapping* records, std::size_t count);

// The message of a failed or short read.
std::string UnreadableMessage(const std::filesystem::path& path, const Version& version, Platform platform);

// A path as the log and the fatal reports show it (UTF-8).
std::string PathText(const std::filesystem::path& path);

} // namespace database

class IDDatabase {
  public:
    // The game executable's version and its platform, and the file to read.
    struct Source {
        std::filesystem::path path;
        Version version;
        Platform platform = Platform::kSteam;
    };

    // The process's database, loaded on the first id2offset.
    static IDDatabase& get();

    // The offset of the ID; the first call loads the database. Any failure is
    // a fatal report.
    static std::uint64_t id2offset(std::uint64_t id);

    // The file's path under the current folder for the running game; decides
    // the platform. Fails when no file is there.
    static Status addresslib_filename(const Version& version, std::filesystem::path& out, Platform& platform);

    // Loads once from that source; later calls do nothing and succeed.
    Status load(const Source& source);
    Status offset(std::uint64_t id, std::uint64_t& out) const;

    // The lookup index. A search of the whole table costs about a microsecond
    // and the plug-in makes a dozen at load, so id2offset builds the index
    // only once lookups go on past those; until then offset searches the
    // whole table. Without memory for the index it stays so.
    static constexpr std::uint32_t kLookupsBeforeIndex = 64;
    void BuildIndexNow();

    std::span<const database::Mapping> table() const { return {table_, count_}; }
    // False when the table came from an existing mapping without reading entries.
    bool decodedEntries() const { return decoded_; }
    // The file, game version and platform the table was loaded for; none before a load.
    std::optional<Source> loadedFrom() const;

    IDDatabase() = default;
    // Releases this instance's view; the process's database is never destroyed.
    ~IDDatabase();
    IDDatabase(const IDDatabase&) = delete;
    IDDatabase& operator=(const IDDatabase&) = delete;

  private:
    Status load_file(const Source& source);
    // Decodes the entries after the header into a new shared mapping of that
    // name, or into a table of this plug-in's own when name is null.
    Status DecodeInto(std::ifstream& file, const database::header_t& header, const std::wstring* name);
    void BuildIndex();

    std::mutex lock_;
    std::atomic<bool> loaded_{false};
    platform::SharedMapping mapping_;
    std::unique_ptr<database::Mapping[]> private_;
    const database::Mapping* table_ = nullptr;
    std::size_t count_ = 0;
    std::size_t mappedSize_ = 0;
    // Where each run of IDs with the same (id - lowest) >> shift starts, so a
    // lookup searches a few records instead of the whole table. This plug-in's
    // own, built from whichever table it maps.
    std::vector<std::uint32_t> index_;
    std::atomic<bool> indexed_{false};
    std::atomic<std::uint32_t> lookups_{0};
    std::uint64_t lowest_ = 0;
    std::uint64_t highest_ = 0;
    unsigned shift_ = 0;
    bool decoded_ = false;
    Source source_; // written once, before loaded_ is set
};

// Refuses an offset whose `extent` bytes (1 for code that is called, the
// pointer's 8 for a global that is read) do not all lie within a module of
// `imageSize` bytes; an unknown size (0) refuses nothing.
Status CheckWithinModule(std::uint64_t id, std::uint64_t offset, std::uint64_t extent,
                         std::uint64_t imageSize);

// Game module base plus the ID's offset, once the offset's `extent` bytes are
// known to lie within the module (a fatal report otherwise).
std::uintptr_t AddressOf(std::uint64_t id, std::uint64_t extent = 1);

} // namespace REL
