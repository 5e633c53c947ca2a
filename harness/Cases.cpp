/*
 * Builds the list of cases the harness runs and judges the reports of those that must end in a
 * fatal error. AllCases joins a fixed table, one case per scenario file, the allocation failure
 * sweeps and the scenarios that must fail. Each case carries its parameters as one argument
 * string, and that exact text selects the expected message in ExpectedMessage and the Documents
 * folder in DocumentsFolderFor. JudgeFatalReport takes a report apart, compares it with the
 * expected message and returns an empty string when it matches, otherwise what was wrong.
 */
#include "Cases.h"

#include "InertGame.h"
#include "PeImage.h"
#include "PluginLoader.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <fstream>
#include <initializer_list>
#include <tuple>

namespace harness {
namespace {

const char* PlatformName(Platform platform) {
    return platform == Platform::kSteam ? "Steam" : "Microsoft Store";
}

// Compared character by character with the report, so the line breaks and even the space before a
// break count. ExpectedMessage passes the \x01 marker as the path.
std::string UnreadableLibraryMessage(const std::string& path, Platform platform) {
    return "Failed to locate an appropriate address library with the path: " + path +
           "\nThis means you are either missing the address library for this specific version of the game or "
           "running on unsupported platform.\nPlease continue to the mod page for address library to "
           "download an "
           "appropriate version or platform. \nIf one is not available, then it is likely that address "
           "library has "
           "not yet added support for this version of the game or this platform.\nCurrent version: 1.9.71.0\n"
           "Current platform: " +
           std::string(PlatformName(platform));
}

// The message of each fatal variant, with "\x01" where the library's path goes.
std::string ExpectedMessage(const CaseDescription& testCase) {
    // Only the argument selects the text; the kind is not looked at.
    const std::string& v = testCase.argument;
    // The marker ends its literal here. A hexadecimal digit directly after \x01 would be read as
    // part of the escape and change the marker.
    if (v == "missing-file")
        return "Failed to find address library file: \n\x01";
    if (v == "wrong-version")
        return "Address library version mismatch.\nRead-in: 1.9.67.0";
    if (v == "wrong-format")
        return "Unsupported address library format: 1\nCompiled IDDatabase version: 2\nThis means this "
               "script "
               "extender plugin is incompatible with the address library available for this version of the "
               "game, "
               "and thus does not support it.";
    if (v == "missing-id")
        return "Failed to find the id within the address library: 166307\nCompiled IDDatabase version: "
               "2\nThis "
               "means this script extender plugin is incompatible with the address library for this version "
               "of the "
               "game, and thus does not support it.";
    if (v == "missing-late-id")
        return "Failed to find the id within the address library: 178605\nCompiled IDDatabase version: "
               "2\nThis "
               "means this script extender plugin is incompatible with the address library for this version "
               "of the "
               "game, and thus does not support it.";
    if (v == "unhandled-type")
        return "unhandled type";
    // The two figures come from the module of the process that runs this code, so they match the
    // report only when the child ran the same executable.
    if (v == "offset-outside")
        return fmt::format(
            "The address library gives id {} the offset 0x{:x}, outside the game module (0x{:x} "
            "bytes).\nThis means the address library file is damaged or is not the one for "
            "this version of the game.",
            host::ID::GetUISingleton, OutsideOffset(), ImageSize(GetModuleHandleW(nullptr)));
    if (v == "truncated")
        return UnreadableLibraryMessage("\x01", testCase.platform);
    if (v == "no-interface")
        return "interface is null";
    // An argument without a branch lands here. The text has no marker, so the judge compares the
    // whole message with "?" and reports a mismatch for any real message.
    return "?";
}

// Makes two spellings of a Windows path comparable: "C:/Case/Data" becomes "c:\case\data". The
// lambda takes an unsigned char because tolower is undefined for negative values, which the bytes
// of non-ASCII UTF-8 text would be with a signed char.
std::string Normalised(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path;
}

// The path in a message names the case folder's library, whatever spelling of
// the folder the resolver used.
bool SamePath(const std::string& seen, const std::filesystem::path& expected) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist, which the missing-file cases
    // need. Only the seen path is resolved this way, so the expected folder must already be in
    // canonical form. If resolving fails, the text is compared as it was seen.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(PathFromUtf8(seen), error);
    return Normalised(error ? seen : Utf8(canonical)) == Normalised(Utf8(expected));
}

std::vector<std::filesystem::path> ScenarioFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".toml") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified. Sorting keeps the case list stable, and with it the platform
    // of each scenario, which AllCases picks by index. A folder that cannot be opened gives an
    // empty list.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ExpectedFailureOf(const std::filesystem::path& file) {
    constexpr std::string_view kMarker = "# expect failure: ";
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    // rfind with position 0 is a starts-with test. A first line "# expect failure: no strip" gives
    // "no strip"; a first line without the marker, or an unreadable file, gives an empty string.
    return first.rfind(kMarker, 0) == 0 ? first.substr(kMarker.size()) : std::string();
}

// Runs of failed allocations through a strip, from the first call after the key press on: 3, 10 and 1000
// calls (a stopped pass makes few, so the last needs some 250 frames to use them up), and every call for 20
// frames.
std::vector<CaseDescription> ExhaustionCases(const std::filesystem::path& scenarioFolder) {
    // An exhaustion argument is the scenario path followed by fields parted by bars. The run of 10
    // becomes "...strip-by-key-living.toml|3|0|10|24|40", where 3 and 0 are fixed for these runs
    // and the last two fields come from the table.
    const std::string strip = Utf8(scenarioFolder / "strip-by-key-living.toml");
    std::vector<CaseDescription> cases;
    for (const auto& [run, frames] : std::initializer_list<std::pair<const char*, const char*>>{
             {"3", "|24|40"}, {"10", "|24|40"}, {"1000", "|400|420"}, {"unending", "|24|40"}}) {
        const std::string name =
            std::string("out of memory: ") +
            (std::string(run) == "unending" ? "every allocation failing for 20 frames"
                                            : std::string("a run of ") + run + " failed allocations") +
            " from a key press";
        cases.push_back(Case(name, "exhaustion", strip + "|3|0|" + run + frames, Platform::kSteam));
    }
    // Each work's window, from the frame before its pass to the frame after, and how many of the window's
    // calls are swept: each position fails once, and then every call from it on, to the window's end.
    for (const auto& [work, file, window, positions] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, int>>{
             {"a strip", "strip-by-key-living.toml", "|5|6|9", 180},
             {"a settings load at the pause menu", "pause-reloads-settings.toml", "|4|5|8", 330},
             {"a loot dressing", "loot-body-full.toml", "|7|8|11", 100},
             {"a pickpocket theft", "pickpocket-steal-spacesuit.toml", "|4|5|8", 110},
         }) {
        const std::string scenario = Utf8(scenarioFolder / file);
        // The search starts at 1 to skip the leading bar. "|5|6|9" splits into arm "|5" and rest
        // "|6|9", each keeping its bar, so the position and the run length can be set between
        // them.
        const std::string arm = std::string(window).substr(0, std::string(window).find('|', 1));
        const std::string rest = std::string(window).substr(arm.size());
        // The bounding case takes the position one past the last one swept and a run of 0: for the
        // strip, "|5|180|0|6|9". It guards the counts in the table: if the work makes more
        // allocations than its count, the loop below stops before the last of them.
        cases.push_back(Case(std::string("out of memory: ") + work + " makes fewer than " +
                                 std::to_string(positions) + " allocations",
                             "exhaustion", scenario + arm + "|" + std::to_string(positions) + "|0" + rest,
                             Platform::kSteam));
        // Each position adds two cases, one with a single failure and one failing for good, so the
        // strip's 180 positions give 360. Over the four works that is 1440 cases, which makes the
        // counts in the table the main cost of the whole list.
        for (int position = 0; position < positions; ++position) {
            // The platforms alternate so two children run at once (each platform's mapping name is one
            // child's).
            const Platform platform = position % 2 ? Platform::kStore : Platform::kSteam;
            const std::string at = std::to_string(position);
            const std::string prefix = std::string("out of memory: ") + work + ", allocation";
            cases.push_back(Case(prefix + " " + at + " fails", "exhaustion",
                                 scenario + arm + "|" + at + "|1" + rest, platform));
            cases.push_back(Case(prefix + "s from " + at + " on fail", "exhaustion",
                                 scenario + arm + "|" + at + "|forgood" + rest, platform));
        }
    }
    return cases;
}

} // namespace

// The offset itself still lies inside the image, but only four bytes are left after it. With an
// image of 0x5000 bytes it is 0x4FFC, and an eight-byte read there would end at 0x5003, past the
// module. ExpectedMessage prints this same value.
std::uint64_t OutsideOffset() {
    return ImageSize(GetModuleHandleW(nullptr)) - 4;
}

// Leaves mustFail and expectedFailure at their defaults; AllCases sets them afterwards for the
// scenarios that must fail.
CaseDescription Case(std::string name, std::string kind, std::string argument, Platform platform) {
    CaseDescription testCase;
    testCase.name = std::move(name);
    testCase.kind = std::move(kind);
    testCase.argument = std::move(argument);
    testCase.platform = platform;
    return testCase;
}

std::vector<CaseDescription> AllCases(const std::filesystem::path& scenarioFolder,
                                      const std::filesystem::path& failingFolder) {
    std::vector<CaseDescription> cases;
    // The third column is matched as text elsewhere. A new fatal row needs a branch in
    // ExpectedMessage, or it is judged against "?", and "wide-documents" is also the key in
    // DocumentsFolderFor.
    for (const auto& [name, kind, argument, platform] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, Platform>>{
             {"start-up: exports, version record, load, listener, message 0", "startup", "plain",
              Platform::kSteam},
             {"start-up: newer messaging interface, no other interfaces", "startup", "newer",
              Platform::kStore},
             {"start-up: listener refused", "startup", "refused", Platform::kSteam},
             {"start-up: log in a Documents folder outside the ANSI code page", "startup", "wide-documents",
              Platform::kStore},
             {"start-up: a shared table out of ID order is replaced by our own", "startup", "foreign-table",
              Platform::kSteam},
             {"start-up: bytes past the entries are not read", "startup", "junk-tail", Platform::kStore},
             {"start-up: the loader's order, messages 0 and 1 before the UI exists", "startup",
              "loaders-order", Platform::kSteam},
             {"fatal: no load interface", "fatal", "no-interface", Platform::kSteam},
             {"fatal: missing file (Steam name)", "fatal", "missing-file", Platform::kSteam},
             {"fatal: missing file (Microsoft Store name)", "fatal", "missing-file", Platform::kStore},
             {"fatal: wrong version", "fatal", "wrong-version", Platform::kSteam},
             {"fatal: wrong format", "fatal", "wrong-format", Platform::kStore},
             {"fatal: missing id", "fatal", "missing-id", Platform::kSteam},
             {"fatal: missing id of an operation used only in walks", "fatal", "missing-late-id",
              Platform::kStore},
             {"fatal: unhandled type byte", "fatal", "unhandled-type", Platform::kSteam},
             {"fatal: truncated file", "fatal", "truncated", Platform::kStore},
             {"fatal: a global read past the end of the game module", "fatal", "offset-outside",
              Platform::kSteam},
             {"shared mapping: second copy reads no entries (Steam)", "shared-mapping", "", Platform::kSteam},
             {"shared mapping: second copy reads no entries (Microsoft Store)", "shared-mapping", "",
              Platform::kStore},
             {"log: a restart keeps the previous session's file", "log", "restart", Platform::kSteam},
             {"log: a long session stays within the bound", "log", "long-session", Platform::kStore},
             {"log: a file held by another program leaves a truncated log", "log", "held-file",
              Platform::kSteam},
         }) {
        cases.push_back(Case(name, kind, argument, platform));
    }
    const std::vector<std::filesystem::path> scenarios = ScenarioFiles(scenarioFolder);
    // The platform follows the position in the sorted list, so adding or removing a file switches
    // the platform of every scenario after it.
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        // Alternate the platforms so both library names carry real runs.
        const Platform platform = i % 2 ? Platform::kStore : Platform::kSteam;
        cases.push_back(
            Case("scenario: " + Utf8(scenarios[i].filename()), "scenario", Utf8(scenarios[i]), platform));
    }
    for (CaseDescription& testCase : ExhaustionCases(scenarioFolder)) {
        cases.push_back(std::move(testCase));
    }
    // These run as ordinary scenarios, all on one platform, and differ only in the two fields set
    // below. The expected failure stays empty when the file's first line carries no marker.
    for (const std::filesystem::path& file : ScenarioFiles(failingFolder)) {
        CaseDescription testCase =
            Case("must fail: " + Utf8(file.filename()), "scenario", Utf8(file), Platform::kSteam);
        testCase.mustFail = true;
        testCase.expectedFailure = ExpectedFailureOf(file);
        cases.push_back(std::move(testCase));
    }
    return cases;
}

std::filesystem::path DocumentsFolderFor(const CaseDescription& testCase,
                                         const std::filesystem::path& folder) {
    if (testCase.argument == "wide-documents") {
        // Cyrillic and CJK together fit no single ANSI code page.
        return folder / L"Пользователь 日本" / L"Документы";
    }
    // Every other case uses its own folder as Documents, the same choice PrepareProcess makes when
    // none is given.
    return folder;
}

bool IsFatalCase(const CaseDescription& testCase) {
    return testCase.kind == "fatal";
}

// Checks from the outside in: caption, file and line prefix, source path, then message. The first
// mismatch is returned, so later parts may be wrong as well. The folder must be the one the child
// ran in, since the library path in the message is compared with it.
std::string JudgeFatalReport(const CaseDescription& testCase, const std::filesystem::path& folder,
                             const std::string& caption, const std::string& text) {
    if (caption != "Quorvane.dll") {
        return "caption \"" + caption + "\"";
    }
    // "{file}({line}): {message}", the file relative to its source folder.
    const std::size_t open = text.find('(');
    // In "main/Log.cpp(42): text" the bracket opens at 12 and closes at 15, the digits are 13 and
    // 14, and the message starts at 15 + 3 = 18. Requiring close > open + 1 rejects an empty "()",
    // which all_of alone would accept because it is true for an empty range.
    const std::size_t close = text.find("): ");
    const bool digits = open != std::string::npos && close != std::string::npos && close > open + 1 &&
                        std::all_of(text.begin() + open + 1, text.begin() + close,
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!digits || open == 0) {
        return "text does not start with file(line): \"" + text + "\"";
    }
    const std::string file = text.substr(0, open);
    // Relative to the source folder, whatever folder the tree was built in.
    const bool inSourceFolder = file.rfind("main/", 0) == 0 || file.rfind("host/", 0) == 0;
    // A colon would mean a drive letter and a backslash an unconverted Windows path, so only a
    // relative path with forward slashes passes.
    if (!inSourceFolder || file.find_first_of(":\\") != std::string::npos ||
        file.find("/src/") != std::string::npos) {
        return "source path is not main/... or host/...: \"" + file + "\"";
    }
    const std::string message = text.substr(close + 3);
    const std::string expected = ExpectedMessage(testCase);
    const std::size_t hole = expected.find('\x01');
    // Without a marker the message holds no path, and the whole text has to be equal.
    if (hole == std::string::npos) {
        return message == expected ? "" : "message \"" + message + "\"";
    }
    const std::string head = expected.substr(0, hole);
    const std::string tail = expected.substr(hole + 1);
    // The length test must come first. It keeps the subtraction in the last comparison from
    // wrapping below zero, and stops a short message from matching head and tail with the same
    // characters.
    if (message.size() < head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
        message.compare(message.size() - tail.size(), tail.size(), tail) != 0) {
        return "message \"" + message + "\"";
    }
    // Whatever stands between head and tail is taken as the path. For missing-file the tail is
    // empty, so the path runs to the end of the message and any extra text after it makes the
    // comparison fail.
    const std::string path = message.substr(head.size(), message.size() - head.size() - tail.size());
    // LibraryPath cannot stand in here unless PrepareProcess has run in this process, since it
    // builds on the stored set-up; this check uses the folder it was passed.
    const char* name =
        testCase.platform == Platform::kSteam ? "versionlib-1-9-71-0.bin" : "versionlib-1-9-71-0-1.bin";
    if (!SamePath(path, folder / "Data" / "SFSE" / "Plugins" / name)) {
        return "path in the message is \"" + path + "\"";
    }
    return "";
}

} // namespace harness
