// The child's side of the start-up, fatal and shared-mapping cases.
#include <windows.h>

#include "Cases.h"
#include "InertGame.h"
#include "PluginLoader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace harness {
namespace {

// This is an upper bound. WaitForWorker returns as soon as the worker has called Sleep, so a
// passing case does not spend the 30 seconds.
constexpr DWORD kWorkerWaitMs = 30000;

// Binary mode keeps line ends as they are in the file. A file that cannot be opened reads as an
// empty string, so a search in it counts zero hits.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Both arguments go into the pattern unescaped, so a caller has to escape dots and the like
// itself. With "info" and "Quorvane v10000 loaded" it matches "[01/02/24
// 10:11:12][info](Main.cpp:12) Quorvane v10000 loaded". The source name may hold no colon or
// parenthesis, so a path with a drive letter does not match.
std::string LogLineShape(const std::string& level, const std::string& message) {
    return R"(^\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[)" + level + R"(\]\([^():]+:\d+\) )" + message + "$";
}

// Declared early because the start-up checks and ForeignTableOutOfOrder need the name before its
// definition further down.
std::string MappingName(Platform platform);

// Call it after Map and before CallLoad, so that the plug-in's load already meets the
// replacements: with ParkingSleep in place the worker stops at its first Sleep. The chain ends at
// the first import that cannot be redirected.
bool RedirectClockAndKeys(const PluginLoader& loader, std::string& why) {
    return loader.RedirectImport("kernel32.dll", "Sleep", reinterpret_cast<const void*>(&inert::ParkingSleep),
                                 true, why) &&
           loader.RedirectImport("user32.dll", "GetKeyState", reinterpret_cast<const void*>(&inert::NoKeys),
                                 true, why) &&
           loader.RedirectImport("shell32.dll", "SHGetKnownFolderPath", DocumentsFolderReplacement(), true,
                                 why);
}

using ProcessEventFn = RE::EventResult (*)(void* self, const RE::MenuOpenCloseEvent* event, void* source);

// The game calls a sink through slot 1 of its table, with the event and source.
std::string CallSinkLikeTheGame(void* sink, void* source) {
    // A C++ object with virtual functions begins with a pointer to its table, so the sink's first
    // word is read as the table's address.
    auto* table = *static_cast<void* const* const*>(sink);
    // On x64 a member function takes its object as an ordinary first argument, which lets a plain
    // function pointer with an explicit self call it.
    auto processEvent = reinterpret_cast<ProcessEventFn>(table[1]);
    RE::MenuOpenCloseEvent event{inert::MakeGameString("FavoritesMenu"), true};
    const RE::EventResult result = processEvent(sink, &event, source);
    return result == RE::EventResult::kContinue ? "" : "the menu sink did not answer continue";
}

// What a maintainer reads first in a player's log: our version and build, the game found and the
// address library file read, right after the loaded line. The build is a commit, or "unknown" for
// sources that were not a git work tree.
std::string CheckOpeningLines(const std::vector<std::string>& lines, Platform platform) {
    const bool steam = platform == Platform::kSteam;
    // These are patterns, hence the escaped dots, and [\\/] accepts either slash. The build part
    // takes exactly 12 lower-case hex digits, with or without "-dirty": "0a1b2c3d4e5f-dirty"
    // passes, a seven-digit short hash does not.
    const std::vector<std::string> opening{
        LogLineShape("info", R"(Quorvane version 1\.0\.0\.0, build ([0-9a-f]{12}(-dirty)?|unknown))"),
        LogLineShape("info", std::string(R"(Game version 1\.9\.71\.0, platform )") +
                                 (steam ? "Steam" : "Microsoft Store")),
        LogLineShape("info", std::string(R"(Address library file .*[\\/]Data[\\/]SFSE[\\/]Plugins[\\/])") +
                                 (steam ? R"(versionlib-1-9-71-0\.bin)" : R"(versionlib-1-9-71-0-1\.bin)")),
    };
    for (std::size_t i = 0; i < opening.size(); ++i) {
        if (lines.size() <= 2 + i || !std::regex_match(lines[2 + i], std::regex(opening[i]))) {
            return "opening line " + std::to_string(i + 1) + " is \"" +
                   (lines.size() <= 2 + i ? std::string() : lines[2 + i]) + "\", expected the shape " +
                   opening[i];
        }
    }
    return "";
}

// Expects CallLoad to have answered true and no message to have been sent yet. It returns the
// first thing that is wrong, or an empty string, which Finish takes as success.
std::string CheckStartedPlugin(const PluginLoader& loader, const CaseDescription& testCase) {
    const LoaderLog& log = loader.Log();
    // The whole list is compared, so order and repeats count: 1 2 2 3 4 fails as surely as 1 2 4.
    if (log.queried != std::vector<std::uint32_t>{1, 2, 3, 4}) {
        std::string seen;
        for (std::uint32_t id : log.queried) {
            seen += ' ';
            seen += std::to_string(id);
        }
        return "interfaces queried:" + seen + ", expected 1 2 3 4";
    }
    if (log.registrations != 1 || log.registeredHandle != kPluginHandle || log.registeredSender != "SFSE") {
        return "listener registered " + std::to_string(log.registrations) + " times, handle " +
               std::to_string(log.registeredHandle) + ", sender \"" + log.registeredSender + "\"";
    }
    // The console output and the log are read after the worker has parked, not while it is still
    // on its way to its first Sleep.
    if (!inert::WaitForWorker(kWorkerWaitMs)) {
        return "the worker thread never called Sleep";
    }
    const std::string out = ReadAll(Setup().folder / "stdout.txt");
    // The count has to be exactly one, so a repeated line fails like a missing one. The quoted
    // mapping name also ties the line to this platform's table.
    if (testCase.argument == "foreign-table" &&
        CountOf(out, "The shared address library table " + MappingName(testCase.platform) +
                         " is not in ascending order of ID; using a table decoded from ") != 1) {
        return "no line on the console about the shared table out of ID order";
    }
    // PlayStartup offers messaging version 2 in the "newer" variant and version 1 in the others,
    // so one warning is due there and none elsewhere.
    const int warnings = CountOf(out, "interface definition is out of date");
    const int expectedWarnings = testCase.argument == "newer" ? 1 : 0;
    if (warnings != expectedWarnings) {
        return std::to_string(warnings) + " \"interface definition is out of date\" warnings, expected " +
               std::to_string(expectedWarnings);
    }
    const std::vector<std::string> lines = ReadLines(LogFilePath());
    // The size test comes first and short-circuits, which keeps lines[0] and lines[1] in range
    // when the log is missing or short.
    if (lines.size() < 2 ||
        !std::regex_match(lines[0], std::regex(LogLineShape("info", "Logger init - Starfield 10000"))) ||
        !std::regex_match(lines[1], std::regex(LogLineShape("info", "Quorvane v10000 loaded")))) {
        return "the log does not begin with the logger and loaded lines: \"" +
               (lines.empty() ? "" : lines[0]) + "\" / \"" + (lines.size() < 2 ? "" : lines[1]) + "\"";
    }
    return CheckOpeningLines(lines, testCase.platform);
}

// The loader's own order: 0 and 1 before the game builds its UI, 2 and 3 once the data has loaded.
// The sink goes on the first message that finds the UI, once, and a late message 0 adds none.
std::string CheckMessagesInTheLoadersOrder(PluginLoader& loader) {
    // PlayStartup took the UI away before mapping the DLL, so these two messages meet a null
    // singleton.
    loader.Send(0);
    loader.Send(1);
    if (inert::Registrations().count != 0) {
        return "a sink was registered before the UI existed";
    }
    // This changes the pointer the plug-in reads through the GetUISingleton entry, so the UI
    // appears without loading anything again.
    inert::SetUIExists(true);
    loader.Send(2);
    loader.Send(3);
    loader.Send(0);
    const inert::SinkRegistration registration = inert::Registrations();
    if (registration.count != 1 || registration.source != inert::MenuEventSource() || !registration.sink) {
        return "messages 0 1 (no UI) 2 3 0 registered " + std::to_string(registration.count) +
               " sinks, or not with the UI's menu event source";
    }
    return CallSinkLikeTheGame(registration.sink, registration.source);
}

// Here the UI exists from the start. A missing sink after message 1 therefore shows that the
// message type was ignored, not that the UI was absent.
std::string CheckMessages(PluginLoader& loader) {
    loader.Send(1);
    if (inert::Registrations().count != 0) {
        return "a message of type 1 registered the menu sink";
    }
    loader.Send(0);
    const inert::SinkRegistration registration = inert::Registrations();
    if (registration.count != 1 || registration.source != inert::MenuEventSource() || !registration.sink) {
        return "message 0 registered " + std::to_string(registration.count) +
               " sinks, or not with the UI's menu event source";
    }
    return CallSinkLikeTheGame(registration.sink, registration.source);
}

// Another module's table under our mapping name, in descending ID order; it
// stays mapped for the life of this process.
bool ForeignTableOutOfOrder(Platform platform, std::vector<LibraryEntry> entries, std::string& why) {
    std::sort(entries.begin(), entries.end(),
              [](const LibraryEntry& a, const LibraryEntry& b) { return a.id > b.id; });
    const DWORD size = static_cast<DWORD>(entries.size() * sizeof(LibraryEntry));
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a disk file. The
    // handle is left open on purpose: the name disappears with its last handle, and the plug-in
    // would then find no foreign table.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                        MappingName(platform).c_str());
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size) : nullptr;
    if (!view) {
        why = "cannot make the foreign shared table";
        return false;
    }
    std::memcpy(view, entries.data(), size);
    return true;
}

// Sets the file's length; beyond its bytes the file reads as zeros and takes no disk.
bool Resize(const std::filesystem::path& path, std::uint64_t size, std::string& why) {
    // The file must already exist. SetEndOfFile cuts or extends it at the current position, so the
    // pointer has to be moved first.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    const bool done =
        file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!done) {
        why = "cannot set the library's length, error " + std::to_string(GetLastError());
    }
    return done;
}

// The library file, the foreign table and the UI state must all be ready before Map, because the
// plug-in resolves its addresses while it is being mapped. Finish ends the process, so each failed
// step stops the case there, with its reason in why.
[[noreturn]] void PlayStartup(const CaseDescription& testCase) {
    std::string why;
    std::vector<std::uint8_t> file;
    if (!GoodLibrary(EntriesFor(inert::Operations()), file, why) ||
        !WriteFile(LibraryPath(testCase.platform), file, why)) {
        Finish(why);
    }
    if (testCase.argument == "foreign-table" &&
        !ForeignTableOutOfOrder(testCase.platform, EntriesFor(inert::Operations()), why)) {
        Finish(why);
    }
    // Past its entries the file holds more than any allocation can: only a
    // resolver that reads what the count can need gets through.
    const bool junkTail = testCase.argument == "junk-tail";
    // Adds 2 TiB to the encoded size. The 64-bit type is needed, since 1 shifted by 41 does not
    // fit an int.
    if (junkTail && !Resize(LibraryPath(testCase.platform), file.size() + (std::uint64_t{1} << 41), why)) {
        Finish(why);
    }
    const bool loadersOrder = testCase.argument == "loaders-order";
    inert::SetUIExists(!loadersOrder);
    LoaderOptions options;
    // The "newer" variant raises the messaging version and also withdraws the other interfaces.
    // CheckStartedPlugin still expects all four to be queried.
    options.messagingVersion = testCase.argument == "newer" ? 2 : 1;
    options.offerOtherInterfaces = testCase.argument != "newer";
    options.refuseListener = testCase.argument == "refused";
    PluginLoader loader(options);
    if (!loader.Map(Setup().dll, why) || !loader.CheckExports(why) || !loader.CheckVersionRecord(why) ||
        !RedirectClockAndKeys(loader, why)) {
        Finish(why);
    }
    // Not left behind in the work folder at its full length.
    if (junkTail && !Resize(LibraryPath(testCase.platform), file.size(), why)) {
        Finish(why);
    }
    const bool started = loader.CallLoad(true, why);
    if (testCase.argument == "refused") {
        if (started) {
            Finish("SFSEPlugin_Load answered true with its listener refused");
        }
        // The error may stand on any line, but it must match that line whole. The first match ends
        // the process as a pass, so leaving the loop means it was not found.
        for (const std::string& line : ReadLines(LogFilePath())) {
            if (std::regex_match(line, std::regex(LogLineShape(
                                           "error", "Failed to register messaging listener for SFSE")))) {
                Finish("");
            }
        }
        Finish("no \"Failed to register messaging listener for SFSE\" error in the log");
    }
    if (!started) {
        Finish("SFSEPlugin_Load answered false" + (why.empty() ? "" : ": " + why));
    }
    if (std::string failure = CheckStartedPlugin(loader, testCase); !failure.empty()) {
        Finish(failure);
    }
    Finish(loadersOrder ? CheckMessagesInTheLoadersOrder(loader) : CheckMessages(loader));
}

// Starts from a sound set of entries and spoils one thing. Variants not named here, "missing-file"
// and "no-interface", get a sound library, so that the file's content cannot be what stops the
// plug-in.
std::vector<std::uint8_t> FatalLibrary(const std::string& variant) {
    std::vector<LibraryEntry> entries = EntriesFor(inert::Operations());
    if (variant == "missing-id") {
        // Its neighbours are present, so only an exact lookup refuses it.
        const std::uint64_t offset = entries.front().offset;
        // The offset was copied beforehand because erasing moves the next entry to the front. The
        // entry is dropped by position, so EntriesFor has to put ExecuteConsoleCommand first.
        entries.erase(entries.begin());
        entries.push_back({host::ID::ExecuteConsoleCommand - 1, offset});
        entries.push_back({host::ID::ExecuteConsoleCommand + 1, offset + 16});
    }
    if (variant == "offset-outside") {
        for (LibraryEntry& entry : entries) {
            if (entry.id == host::ID::GetUISingleton) {
                // The ID is still found. What has to stop the plug-in is the range of the offset,
                // not the lookup.
                entry.offset = OutsideOffset();
            }
        }
    }
    if (variant == "missing-late-id") {
        entries.erase(
            std::remove_if(entries.begin(), entries.end(),
                           [](const LibraryEntry& entry) { return entry.id == host::ID::LockRead; }),
            entries.end());
    }
    const std::vector<LibraryEntry> arranged = ArrangeForFile(entries, 67);
    LibraryHeader header;
    if (variant == "wrong-version") {
        // The other cases expect game version 1.9.71.0. The file keeps its usual name, so the
        // mismatch shows in the header alone.
        header.version = {1, 9, 67, 0};
    }
    if (variant == "wrong-format") {
        header.format = 1;
    }
    EncodeOptions options;
    if (variant == "unhandled-type") {
        // The bad entry sits in the middle, so a decoder meets readable ones first: of 14 entries,
        // the one at index 7 is spoiled.
        options.unhandledTypeAt = static_cast<int>(arranged.size() / 2);
    }
    std::vector<std::uint8_t> file = EncodeLibrary(header, arranged, nullptr, options);
    if (variant == "truncated") {
        // The header stays whole and the cut falls among the entries. With a 12-byte name and a
        // 200-byte file, the header takes 44 bytes and 44 + 156 / 2 + 1 = 123 bytes remain.
        const std::size_t headerSize = 32 + header.name.size();
        file.resize(headerSize + (file.size() - headerSize) / 2 + 1);
    }
    return file;
}

// The expected end is a fatal report that stops the process inside Map or, for "no-interface",
// inside CallLoad. Reaching the last line is therefore the failure.
[[noreturn]] void PlayFatal(const CaseDescription& testCase) {
    std::string why;
    const bool missing = testCase.argument == "missing-file";
    // A missing file of one platform's name sits beside the other's, which must not be taken.
    const Platform fileFor =
        missing ? (testCase.platform == Platform::kSteam ? Platform::kStore : Platform::kSteam)
                : testCase.platform;
    if (!WriteFile(LibraryPath(fileFor), FatalLibrary(testCase.argument), why)) {
        Finish(why);
    }
    PluginLoader loader;
    if (!loader.Map(Setup().dll, why)) {
        Finish(why);
    }
    if (testCase.argument == "no-interface") {
        if (!RedirectClockAndKeys(loader, why)) {
            Finish(why);
        }
        // The answer is ignored because coming back from this call at all already fails the case.
        loader.CallLoad(false, why);
    }
    Finish("the plug-in went on without a fatal report");
}

// The last digit tells the platforms apart, 0 for Steam and 1 for the Store. The foreign table is
// created and the plug-in's table is opened under this name, so it must match the plug-in's
// spelling exactly.
std::string MappingName(Platform platform) {
    return std::string("CommonLibSF-Offsets-v2-1-9-71-0-") + (platform == Platform::kSteam ? "0" : "1");
}

// Returns an empty string when the table holds the expected records in ascending ID order. The
// entries may come in any order, since this function sorts its own copy.
std::string CheckMappingTable(Platform platform, std::vector<LibraryEntry> expected) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(platform).c_str());
    if (!mapping) {
        return "no shared mapping named " + MappingName(platform);
    }
    const Platform other = platform == Platform::kSteam ? Platform::kStore : Platform::kSteam;
    // Checked before the contents, since a table published under the wrong platform's name is an
    // error even if its records are right.
    if (HANDLE wrong = OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(other).c_str())) {
        CloseHandle(wrong);
        return "a mapping of the other platform's name exists: " + MappingName(other);
    }
    // A record is two 64-bit words, ID then offset, so three entries ask for a view of 48 bytes.
    const std::size_t bytes = expected.size() * 16;
    const auto* view = static_cast<const std::uint64_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes));
    if (!view) {
        return "the shared mapping is smaller than " + std::to_string(bytes) + " bytes";
    }
    std::sort(expected.begin(), expected.end(),
              [](const LibraryEntry& a, const LibraryEntry& b) { return a.id < b.id; });
    // Record i occupies words 2i and 2i + 1: expected entries (30, a) and (10, b) must appear as
    // the words 10, b, 30, a.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (view[2 * i] != expected[i].id || view[2 * i + 1] != expected[i].offset) {
            return "shared table record " + std::to_string(i) + " is (" + std::to_string(view[2 * i]) + ", " +
                   std::to_string(view[2 * i + 1]) + "), expected (" + std::to_string(expected[i].id) + ", " +
                   std::to_string(expected[i].offset) + ")";
        }
    }
    return "";
}

// Loads two copies of the DLL in one process. The first publishes the table from a good file, and
// stays in scope to the end so that the table still exists when the second looks for it.
[[noreturn]] void PlaySharedMapping(const CaseDescription& testCase) {
    std::string why;
    const std::vector<LibraryEntry> arranged = ArrangeForFile(EntriesFor(inert::Operations()), 1971);
    std::vector<std::uint8_t> file;
    if (!GoodLibrary(EntriesFor(inert::Operations()), file, why) ||
        !WriteFile(LibraryPath(testCase.platform), file, why)) {
        Finish(why);
    }
    PluginLoader first;
    if (!first.Map(Setup().dll, why)) {
        Finish(why);
    }
    if (std::string failure = CheckMappingTable(testCase.platform, arranged); !failure.empty()) {
        Finish(failure);
    }
    // Same header, entries that cannot be read: only a copy that takes the
    // existing mapping without reading them starts.
    std::vector<std::uint8_t> poisoned = file;
    // Must equal the length of the encoded header, as in FatalLibrary. A smaller figure would
    // overwrite header bytes too, and the second copy could then fail for another reason.
    const std::size_t headerSize = 32 + LibraryHeader{}.name.size();
    std::fill(poisoned.begin() + static_cast<std::ptrdiff_t>(headerSize), poisoned.end(), std::uint8_t{0x08});
    if (!WriteFile(LibraryPath(testCase.platform), poisoned, why)) {
        Finish(why);
    }
    // Loading the same path again would give back the module already loaded, so the second copy
    // needs a file of its own. The comparison of modules below confirms that there are two.
    const std::filesystem::path secondCopy = Setup().folder / "second" / "Quorvane.dll";
    std::error_code error;
    std::filesystem::create_directories(secondCopy.parent_path(), error);
    // The copy overwrites the error left by create_directories, but nothing is lost: without its
    // folder the copy fails as well.
    std::filesystem::copy_file(Setup().dll, secondCopy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
        Finish("cannot copy the plug-in: " + error.message());
    }
    PluginLoader second;
    if (!second.Map(secondCopy, why)) {
        Finish(why);
    }
    if (second.Module() == first.Module()) {
        Finish("the second copy is the same module as the first");
    }
    // A successful Map is not taken as enough: a fatal report recorded in the case folder fails
    // the case too.
    if (std::filesystem::exists(FatalRecordPath(Setup().folder))) {
        Finish("a fatal report was shown while the second copy loaded");
    }
    Finish("");
}

} // namespace

// The tests need no else, because each player is declared noreturn and a matching kind never
// reaches the next one. A kind that matches none ends as a failure, not as a silent pass.
void PlayCase(const CaseDescription& testCase) {
    if (testCase.kind == "startup")
        PlayStartup(testCase);
    if (testCase.kind == "fatal")
        PlayFatal(testCase);
    if (testCase.kind == "shared-mapping")
        PlaySharedMapping(testCase);
    if (testCase.kind == "log")
        PlayLogCase(testCase);
    if (testCase.kind == "scenario")
        PlayScenario(testCase);
    if (testCase.kind == "exhaustion")
        PlayExhaustion(testCase);
    Finish("unknown case kind " + testCase.kind);
}

} // namespace harness
