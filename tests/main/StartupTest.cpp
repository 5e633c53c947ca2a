// The native plug-in loaded as the loader loads it: dlopen (static
// construction resolves the game's addresses from the library file this test
// writes), the exported version record, SFSEPlugin_Load with stand-in loader
// interfaces, the log file, and the listener. Each case runs in a child in its
// own game folder.

#include "GameStringPool.h"
#include "host/GameTypes.h"
#include "host/Loader.h"
#include "host/Operations.h"
#include "platform/Platform.h"
#include "support/ChildProcess.h"
#include "support/LibraryFile.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// --- A minimal game the plug-in's addresses point into --------------------------

struct GameRecord {
    // Written by the fake registration below and read by the tests, which take the sink from here
    // to call it themselves.
    int sinkRegistrations = 0;
    void* lastSource = nullptr;
    void* lastSink = nullptr;
};
// Cases change this inside their child process, so the counts of one case never reach the next.
GameRecord game;
RE::UI theUI{};

// The plug-in reaches these fakes through bare addresses, so the compiler cannot check that their
// signatures match the calls. Keep parameters and return types in step with the operation
// declarations.
void FakeExecuteConsoleCommand(void*, const char*) {}
// Fills the caller's storage with an empty entry and returns that same pointer.
RE::GameString* FakeMakeGameString(RE::GameString* out, const char* text, std::uint32_t) {
    out->entry = nullptr;
    static_cast<void>(text);
    return out;
}
void FakeReleaseGameString(RE::GameString*) {}
RE::TESForm* FakeLookupFormByEditorID(const RE::GameString*) {
    return nullptr;
}
RE::TESForm* FakeLookupFormByID(std::uint32_t) {
    return nullptr;
}
bool FakeIsMenuOpen(RE::UI*, const RE::GameString*) {
    return false;
}
// Only records the call. No event is ever delivered by this game; a test that wants one calls the
// recorded sink.
void FakeRegisterMenuOpenCloseSink(void* source, void* sink) {
    ++game.sinkRegistrations;
    game.lastSource = source;
    game.lastSink = sink;
}
bool FakeHasKeyword(RE::TESObjectREFR*, RE::BGSKeyword*) {
    return false;
}
// Serves both the lock and the unlock ID, since nothing here contends for a lock.
void FakeLock(RE::BSReadWriteLock*) {}
bool FakeIsEquipped(RE::TESObjectREFR*, RE::TESForm*) {
    return false;
}
// The address library points at this variable, not at the UI, so a test can make the UI appear or
// vanish by assigning it.
RE::UI* uiSingleton = &theUI;
sim::GameStringPool strings;

// The text is interned in the pool, which lives as long as the process, so the returned string
// stays valid after the argument is gone.
RE::GameString GameStringFor(const std::string& text) {
    return RE::GameString{strings.Intern(text)};
}
// Stays null: there is no player and no world in these tests.
RE::PlayerCharacter* playerSingleton = nullptr;

// The game's IDs; `only`, when given, keeps just those (the rest are missing).
void WriteAddressLibrary(const std::vector<std::uint64_t>& only = {}) {
    // The fakes live in the test executable, so its own base takes the place of the game's module
    // base.
    const std::uintptr_t base = platform::ModuleHandle(platform::ExecutablePath()->c_str());
    // The file stores offsets, not addresses: a function at base + 0x1500 is written as 0x1500.
    auto at = [base](const void* address) { return reinterpret_cast<std::uintptr_t>(address) - base; };
    // The UI and player entries give the address of a pointer variable; the others give the
    // address of a function.
    const std::vector<testlib::Pair> pairs{
        {host::ID::ExecuteConsoleCommand, at(reinterpret_cast<void*>(&FakeExecuteConsoleCommand))},
        {host::ID::MakeGameString, at(reinterpret_cast<void*>(&FakeMakeGameString))},
        {host::ID::ReleaseGameString, at(reinterpret_cast<void*>(&FakeReleaseGameString))},
        {host::ID::LookupFormByEditorID, at(reinterpret_cast<void*>(&FakeLookupFormByEditorID))},
        {host::ID::LookupFormByID, at(reinterpret_cast<void*>(&FakeLookupFormByID))},
        {host::ID::GetUISingleton, at(&uiSingleton)},
        {host::ID::IsMenuOpen, at(reinterpret_cast<void*>(&FakeIsMenuOpen))},
        {host::ID::RegisterMenuOpenCloseSink, at(reinterpret_cast<void*>(&FakeRegisterMenuOpenCloseSink))},
        {host::ID::HasKeyword, at(reinterpret_cast<void*>(&FakeHasKeyword))},
        {host::ID::LockRead, at(reinterpret_cast<void*>(&FakeLock))},
        {host::ID::UnlockRead, at(reinterpret_cast<void*>(&FakeLock))},
        {host::ID::GetPlayerCharacter, at(&playerSingleton)},
        {host::ID::IsEquipped, at(reinterpret_cast<void*>(&FakeIsEquipped))},
    };
    std::vector<testlib::Pair> kept;
    for (const auto& pair : pairs) {
        // An empty list means no filter, so the default argument writes every pair.
        if (only.empty() || std::find(only.begin(), only.end(), pair.id) != only.end()) {
            kept.push_back(pair);
        }
    }
    // No steam_api64 in the test process: the Microsoft Store file name.
    testlib::WriteFile("Data/SFSE/Plugins/versionlib-1-9-71-0-1.bin", testlib::EncodeFile({}, 8, kept));
}

// --- Stand-in loader ---------------------------------------------------------------

struct LoaderSetup {
    // The defaults describe a loader with which the load succeeds without a warning; each case
    // changes only what it is about.
    bool messagingPresent = true;
    std::uint32_t messagingVersion = 1;
    bool registrationAccepted = true;
    std::uint32_t otherVersion = 1; // trampoline, task
    std::uint32_t menuVersion = 2;  // the menu interface is built for 2
    bool othersPresent = true;
};

// Read by the callbacks at the time of the call and by RunLoad, so a case has to assign it before
// loading.
LoaderSetup setup;
// Points into the plug-in and stays null until it registers, which the tests use as proof of
// registration.
SFSE::MessagingInterface::EventCallback listener = nullptr;
std::uint32_t listenerHandle = 0;
std::string listenerSender;
// What the plug-in asked of the loader, in order.
std::vector<std::uint32_t> queried;
int handleRequests = 0;
int infoRequests = 0;

// The arguments are recorded even when the registration is then refused, so the refused case can
// check them too. A null sender is kept as an empty string.
bool RegisterListener(std::uint32_t handle, const char* sender,
                      SFSE::MessagingInterface::EventCallback callback) {
    listenerHandle = handle;
    listenerSender = sender ? sender : "";
    listener = callback;
    return setup.registrationAccepted;
}
bool Dispatch(std::uint32_t, std::uint32_t, void*, std::uint32_t, const char*) {
    return false;
}

// The versions given to these four are starting values only; RunLoad overwrites them from the
// setup.
SFSE::MessagingInterface messaging{1, &RegisterListener, &Dispatch};
SFSE::VersionedInterface trampoline{1};
SFSE::VersionedInterface menu{2};
SFSE::VersionedInterface task{1};

void* QueryInterface(std::uint32_t id) {
    // Recorded before the answer is chosen, so a query for an absent interface counts as well.
    queried.push_back(id);
    switch (id) {
    case SFSE::LoadInterface::kMessaging:
        return setup.messagingPresent ? &messaging : nullptr;
    case SFSE::LoadInterface::kTrampoline:
        return setup.othersPresent ? &trampoline : nullptr;
    case SFSE::LoadInterface::kMenu:
        return setup.othersPresent ? &menu : nullptr;
    case SFSE::LoadInterface::kTask:
        return setup.othersPresent ? &task : nullptr;
    default:
        return nullptr;
    }
}
std::uint32_t GetPluginHandle() {
    ++handleRequests;
    // Any distinct number would do; the load test checks that the same 7 comes back with the
    // listener.
    return 7;
}
const void* GetPluginInfo(const char*) {
    ++infoRequests;
    return nullptr;
}

SFSE::LoadInterface loadInterface{0x00070000,      0x01090470,       1,
                                  &QueryInterface, &GetPluginHandle, &GetPluginInfo};

using LoadFn = bool (*)(const SFSE::LoadInterface*);

// The address library has to be on disk before dlopen, because the plug-in's static construction
// reads it. The library is never closed; the child's exit ends it.
void* LoadPlugin(const std::vector<std::uint64_t>& only = {}) {
    WriteAddressLibrary(only);
    void* library = ::dlopen(QUORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    testlib::ChildCheck(library != nullptr, "dlopen Quorvane.so");
    return library;
}

// Copies the versions of the setup into the interfaces right before the call. A null loader is
// passed on unchanged, which the null interface test relies on.
bool RunLoad(void* library, const SFSE::LoadInterface* loader) {
    messaging.interfaceVersion = setup.messagingVersion;
    trampoline.interfaceVersion = setup.otherVersion;
    task.interfaceVersion = setup.otherVersion;
    menu.interfaceVersion = setup.menuVersion;
    // The entry point is found by its plain exported name, as the loader would find it, and cast
    // to the expected signature.
    auto load = reinterpret_cast<LoadFn>(::dlsym(library, "SFSEPlugin_Load"));
    testlib::ChildCheck(load != nullptr, "SFSEPlugin_Load exported");
    return load(loader);
}

// Relative, so it resolves inside the game folder of the child that is running.
const std::string kLogFolder = "My Games/Starfield/SFSE/Logs/";
// 32 MiB, that is 33,554,432 bytes, for each log file.
constexpr std::uintmax_t kLogFileBytes = 32u << 20;

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing file gives no lines, so callers check the size before they index.
std::vector<std::string> LogLines(const std::string& file = "Quorvane.log") {
    std::ifstream in(kLogFolder + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The pattern has to cover the whole line; a line with anything extra at either end does not
// match.
bool Matches(const std::string& line, const std::string& pattern) {
    return std::regex_match(line, std::regex(pattern));
}

// Checks only the shape of the stamp, two digits per field, so the result does not depend on the
// clock.
constexpr const char* kStamp = R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\])";

// --- Cases ---------------------------------------------------------------------------

TEST(Startup, VersionRecordBytes) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        void* library = LoadPlugin();
        const auto* record = static_cast<const std::uint8_t*>(::dlsym(library, "SFSEPlugin_Version"));
        testlib::ChildCheck(record != nullptr, "SFSEPlugin_Version exported");
        // 0x25C is 604 bytes. Everything not written below stays zero, so unused fields and
        // padding are compared as zeros too.
        std::vector<std::uint8_t> expected(0x25C, 0);
        auto u32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(&expected[at], &value, 4); };
        u32(0, 1);
        u32(4, 0x10000000);
        // Only the eight letters are copied; the terminator is one of the zeros already there.
        std::memcpy(&expected[8], "Quorvane", 8);
        const char* author = reinterpret_cast<const char*>(record + 264);
        const std::size_t authorLength = ::strnlen(author, 256);
        testlib::ChildCheck(authorLength > 0 && authorLength < 256, "author is a terminated text");
        // The author is taken from the record itself, so any text passes as long as it is not
        // empty and ends within its 256 bytes. The bytes after its end still have to be zero.
        std::memcpy(&expected[264], author, authorLength);
        u32(528, 0x01090470);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (record[i] != expected[i]) {
                // Names the first differing offset on stderr, which the parent prints when the
                // exit code is not 0.
                std::fprintf(stderr, "byte 0x%zx is 0x%02x, expected 0x%02x\n", i, record[i], expected[i]);
                ::_exit(97);
            }
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(VersionRecord, GameVersionPacking) {
    // Major bits 24-31, minor 16-23, patch 4-15, build 0-3.
    struct Case {
        std::uint32_t major, minor, patch, build, packed;
    };
    const std::vector<Case> cases{
        {1, 9, 71, 0, 0x01090470},        {1, 8, 86, 0, 0x01080560},        {0, 0, 0, 1, 0x00000001},
        {255, 255, 4095, 15, 0xFFFFFFFF}, {1, 2, 0x1003, 0x11, 0x01020031}, // fields wider than their bits
                                                                            // are cut
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SFSE::PackRuntimeVersion(c.major, c.minor, c.patch, c.build), c.packed)
            << c.major << "." << c.minor << "." << c.patch << "." << c.build;
    }
}

// The warnings are counted in the child's standard output, while nextLine is a pattern for the log
// file, given without the time stamp.
struct LoadCase {
    const char* name;
    LoaderSetup setup;
    bool loaded;
    int warnings;
    std::string nextLine; // the line after the start-up and opening lines, or empty
    bool messagingPresent() const { return setup.messagingPresent; }
};

class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, StartsAndLogs) {
    const auto& param = GetParam();
    const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
        // Built inside the child, because the current folder is the child's own game folder only
        // there.
        const std::string libraryFile =
            (std::filesystem::current_path() / "Data/SFSE/Plugins/versionlib-1-9-71-0-1.bin").string();
        // A log left by an earlier start is kept aside; this start begins a new one.
        std::filesystem::create_directories("My Games/Starfield/SFSE/Logs");
        // The temporary stream closes at the end of this statement, so the old log is complete on
        // disk before the plug-in moves it.
        std::ofstream("My Games/Starfield/SFSE/Logs/Quorvane.log") << "an earlier start\n";
        setup = param.setup;
        void* library = LoadPlugin();
        // The log is checked after a failed load as well, since the start-up and opening lines are
        // written before the listener is registered.
        const bool loaded = RunLoad(library, &loadInterface);
        testlib::ChildCheck(loaded == param.loaded, "SFSEPlugin_Load result");
        const auto lines = LogLines();
        testlib::ChildCheck(lines.size() >= 2, "two start-up lines");
        testlib::ChildCheck(
            Matches(lines[0],
                    std::string(kStamp) + R"(\[info\]\(LogSetup\.cpp:\d+\) Logger init - Starfield 10000)"),
            "first line");
        testlib::ChildCheck(
            Matches(lines[1], std::string(kStamp) + R"(\[info\]\(Plugin\.cpp:\d+\) Quorvane v10000 loaded)"),
            "second line");
        // The opening lines, whether or not the start then succeeds: the build is a commit of 12 hex
        // digits, or "unknown" for sources outside a git work tree.
        const std::vector<std::string> opening{
            R"(\[info\]\(OpeningLines\.cpp:\d+\) Quorvane version 1\.0\.0\.0, build ([0-9a-f]{12}(-dirty)?|unknown))",
            R"(\[info\]\(OpeningLines\.cpp:\d+\) Game version 1\.9\.71\.0, platform Microsoft Store)",
            R"(\[info\]\(OpeningLines\.cpp:\d+\) Address library file )" +
                std::regex_replace(libraryFile, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"),
        };
        // Guards the indexing below. The library path in the last pattern has its special
        // characters escaped, as its dots would otherwise match any character.
        testlib::ChildCheck(lines.size() >= 2 + opening.size(), "the opening lines");
        for (std::size_t i = 0; i < opening.size(); ++i) {
            testlib::ChildCheck(Matches(lines[2 + i], std::string(kStamp) + opening[i]), "opening line");
        }
        testlib::ChildCheck(ReadAll(kLogFolder + "Quorvane.1.log") == "an earlier start\n",
                            "the earlier log kept as .1");
        if (!param.nextLine.empty()) {
            // Two start-up lines and three opening lines come first, so this is index 5.
            const std::size_t at = 2 + opening.size();
            testlib::ChildCheck(lines.size() > at && Matches(lines[at], std::string(kStamp) + param.nextLine),
                                "the line after the opening lines");
        }
        // All four are asked for in every case, even when messaging is absent and the load is
        // going to fail.
        testlib::ChildCheck(queried == std::vector<std::uint32_t>{1, 2, 3, 4},
                            "interfaces 1 to 4 queried in order");
        testlib::ChildCheck(handleRequests == 1 && infoRequests == 0,
                            "the handle asked once, no plug-in info");
        if (param.messagingPresent()) {
            testlib::ChildCheck(listenerHandle == 7 && listenerSender == "SFSE" && listener != nullptr,
                                "listener registered with the handle for SFSE");
        }
    });
    // Stops here if the child failed, since its output would then say nothing about the warnings.
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    // Counts every occurrence of the text; the step by one moves the next search past the start of
    // the last match.
    std::size_t warnings = 0;
    for (std::size_t at = 0;
         (at = result.out.find("interface definition is out of date", at)) != std::string::npos; ++at) {
        ++warnings;
    }
    EXPECT_EQ(warnings, static_cast<std::size_t>(param.warnings)) << result.out;
}

// Only a version newer than the expected one warns, an older one does not. otherVersion drives
// both trampoline and task, so that one change gives two warnings. Only missing or refused
// messaging makes the load fail; the other interfaces may be absent.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, LoadTest,
    testing::Values(
        LoadCase{"AllCurrent", {}, true, 0, ""},
        LoadCase{"OnlyMessaging", {.othersPresent = false}, true, 0, ""},
        LoadCase{"NewerMessaging", {.messagingVersion = 2}, true, 1, ""},
        LoadCase{"NewerTrampolineAndTask", {.otherVersion = 3}, true, 2, ""},
        LoadCase{"NewerMenu", {.menuVersion = 3}, true, 1, ""},
        LoadCase{
            "OlderInterfaces", {.messagingVersion = 0, .otherVersion = 0, .menuVersion = 1}, true, 0, ""},
        LoadCase{"RegistrationRefused",
                 {.registrationAccepted = false},
                 false,
                 0,
                 R"(\[error\]\(Plugin\.cpp:\d+\) Failed to register messaging listener for SFSE)"},
        LoadCase{"NoMessaging",
                 {.messagingPresent = false},
                 false,
                 0,
                 R"(\[error\]\(Plugin\.cpp:\d+\) Failed to register messaging listener for SFSE)"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// The loader sends 0 and 1 before the game builds its UI and 2 and 3 after its data load; the sink
// goes to the UI's menu event source exactly once, whenever the UI first exists. Without a world
// the worker's waits return at once, so it also looks for the UI as fast as it can: whichever of it
// and message 2 comes first registers, and only one of them does.
TEST(Startup, TheMenuSinkIsRegisteredOnceWhenTheUIExists) {
    const struct {
        const char* name;
        bool uiAtMessageZero;
    } cases[] = {{"the UI exists at message 0", true}, {"the loader's real order", false}};
    for (const auto& c : cases) {
        const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
            // Set before the library is loaded, so no plug-in code can see the other state first.
            uiSingleton = c.uiAtMessageZero ? &theUI : nullptr;
            void* library = LoadPlugin();
            testlib::ChildCheck(RunLoad(library, &loadInterface), "loaded");
            SFSE::MessagingInterface::Message message{"SFSE", 1, 0, nullptr};
            // Calls the listener directly on this thread, so its work for a message is finished
            // when send returns.
            const auto send = [&](std::uint32_t type) {
                message.type = type;
                listener(&message);
            };
            if (c.uiAtMessageZero) {
                // The UI is already there, so these show that its presence alone is not enough:
                // nothing looks for it until message 0 has come.
                for (std::uint32_t type : {1u, 2u, 8u}) {
                    send(type);
                }
                testlib::ChildCheck(game.sinkRegistrations == 0,
                                    "messages before message 0 leave the UI alone");
                send(0);
                testlib::ChildCheck(game.sinkRegistrations == 1, "message 0 registers");
            } else {
                send(0);
                send(1);
                testlib::ChildCheck(game.sinkRegistrations == 0, "nothing is registered without a UI");
                // From here on the worker may register at any moment, so the count is not checked
                // again until message 2 has been handled.
                uiSingleton = &theUI;
                send(2);
                // Holds whoever registered first: neither a missing nor a double registration is
                // allowed once the message has returned.
                testlib::ChildCheck(game.sinkRegistrations == 1, "registered once the UI exists");
            }
            // Compared both with the member and with the raw offset, so a change in the layout of
            // the UI type cannot hide a wrong source.
            testlib::ChildCheck(game.lastSource == theUI.menuOpenCloseSource &&
                                    game.lastSource == reinterpret_cast<std::uint8_t*>(&theUI) + 0x10,
                                "the UI's menu event source, 0x10 into the UI");
            // Called the way the game calls a sink: slot 1 of its first word.
            auto* sink = static_cast<RE::BSTEventSink<RE::MenuOpenCloseEvent>*>(game.lastSink);
            // The table is read from the object itself, so the call depends on the slot order that
            // the plug-in gave it.
            const auto* table =
                static_cast<const RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>*>(sink->vtable);
            const RE::MenuOpenCloseEvent event{GameStringFor("Console"), true};
            testlib::ChildCheck(table->ProcessEvent(sink, &event, game.lastSource) ==
                                    RE::EventResult::kContinue,
                                "slot 1 handles the event");
            // Repeats 0 and 2, the two messages that can register, with the UI present.
            for (std::uint32_t type : {3u, 0u, 2u}) {
                send(type);
            }
            testlib::ChildCheck(game.sinkRegistrations == 1, "no later message registers it again");
        });
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
    }
}

TEST(Startup, LibraryLoadNeedsMoreThanTheConsoleCommand) {
    // Every operation is checked while the library loads: with only the
    // console command, the next operation of the list is the one reported.
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        // Static construction ends the process inside dlopen, so LoadPlugin must not return.
        LoadPlugin({host::ID::ExecuteConsoleCommand});
        testlib::ChildCheck(false, "dlopen returned");
    });
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The end of the message is left open here; the next test compares it in full.
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex(R"(^Quorvane\.so\nhost/AddressLibrary\.cpp\(\d+\): Failed to find )"
                               R"(the id within the address library: 198219\n)")))
        << result.err;
}

// An operation used only late in a session (the sink registration, the reader
// lock of a walk) is checked while the library loads, not at its first use.
TEST(Startup, AnOperationMissingFromTheLibraryStopsTheGameAtLibraryLoad) {
    for (const std::uint64_t missing : {host::ID::RegisterMenuOpenCloseSink, host::ID::LockRead}) {
        // Holds every ID of the operation list except the one under test, so a newly added
        // operation is covered without a change here.
        std::vector<std::uint64_t> allButOne;
// The list calls this macro once per operation. Each expansion is a separate if statement that
// uses the local names missing and allButOne, so it works only inside this loop.
#define QUORVANE_KEEP_ID(name, id, type)                                                                     \
    if (id != missing)                                                                                       \
        allButOne.push_back(id);
        QUORVANE_HOST_OPERATIONS(QUORVANE_KEEP_ID)
#undef QUORVANE_KEEP_ID
        const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
            WriteAddressLibrary(allButOne);
            // A marker: the error text has to follow it, which shows that the process ended during
            // dlopen and not while the library file was written. LoadPlugin is not used because
            // nothing could be printed between its two steps.
            std::fprintf(stderr, "before dlopen\n");
            ::dlopen(QUORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
            testlib::ChildCheck(false, "dlopen returned");
        });
        EXPECT_EQ(result.exitCode, 1) << result.err;
        // Anchored at both ends, so the message has to be complete and be the only thing printed
        // after the marker.
        EXPECT_TRUE(std::regex_search(
            result.err,
            std::regex(
                R"(^before dlopen\nQuorvane\.so\nhost/AddressLibrary\.cpp\(\d+\): Failed to find the id )"
                R"(within the address library: )" +
                std::to_string(missing) +
                R"(\nCompiled IDDatabase version: 2\nThis means this script extender plugin is incompatible )"
                R"(with the address library for this version of the game, and thus does not support it\.\n$)")))
            << result.err;
    }
}

TEST(Startup, UnopenableLogFileStillStarts) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        // A folder where the log file should be: the sink cannot open it.
        std::filesystem::create_directories("My Games/Starfield/SFSE/Logs/Quorvane.log");
        void* library = LoadPlugin();
        // Logging to the file is not a condition for starting: the load still reports success and
        // the listener is registered.
        testlib::ChildCheck(RunLoad(library, &loadInterface), "loaded");
        testlib::ChildCheck(listener != nullptr, "listener registered");
        testlib::ChildCheck(std::filesystem::is_directory("My Games/Starfield/SFSE/Logs/Quorvane.log"),
                            "left alone");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// --- The log across sessions -----------------------------------------------------------

// The menu sink logs each event's name: long names make a long session quickly.
void LogThroughTheSink(std::size_t events, std::size_t nameBytes) {
    // Message 0 makes the plug-in register its sink, so the plug-in must be loaded and the UI
    // pointer set before this is called. Without that, game.lastSink would be null and the next
    // lines would read through it.
    SFSE::MessagingInterface::Message message{"SFSE", 0, 0, nullptr};
    listener(&message);
    auto* sink = static_cast<RE::BSTEventSink<RE::MenuOpenCloseEvent>*>(game.lastSink);
    const auto* table = static_cast<const RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>*>(sink->vtable);
    for (std::size_t i = 0; i < events; ++i) {
        // The number is padded to five digits and comes first, as in Event00469, so a test can
        // find one event whatever the padding that follows.
        const std::string name = fmt::format("Event{:05}", i) + std::string(nameBytes, 'x');
        // Kept in a local so that the text lives until ProcessEvent has returned.
        const sim::LooseGameString text(name);
        const RE::MenuOpenCloseEvent event{text.get(), true};
        table->ProcessEvent(sink, &event, game.lastSource);
    }
}

// The error code form does not throw; a missing file counts as size 0 and so fails a check for a
// minimum size.
std::uintmax_t SizeOf(const std::string& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(kLogFolder + file, error);
    return error ? 0 : size;
}

bool BeginsWithStartLines(const std::vector<std::string>& lines) {
    // The size is tested first, which keeps the two index accesses in range.
    return lines.size() >= 2 && lines[0].find("Logger init - Starfield 10000") != std::string::npos &&
           lines[1].find("Quorvane v10000 loaded") != std::string::npos;
}

TEST(Log, RestartKeepsThePreviousTwoSessions) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        std::filesystem::create_directories(kLogFolder);
        // The texts name the age each file has as seen from the last session started here. Two
        // starts follow, so this one goes to .1 and then to .2, while the other two are pushed
        // out.
        std::ofstream(kLogFolder + "Quorvane.log") << "two sessions ago\n";
        std::ofstream(kLogFolder + "Quorvane.1.log") << "three sessions ago\n";
        std::ofstream(kLogFolder + "Quorvane.2.log") << "four sessions ago\n";
        // The previous session: a game that starts, logs and ends.
        if (const pid_t previous = ::fork(); previous == 0) {
            // Loaded in a process of its own. The parent has not loaded the plug-in yet, so its
            // own load further down runs static construction and log set-up afresh.
            void* library = LoadPlugin();
            RunLoad(library, &loadInterface);
            // One event without padding, named Event00000, is the mark looked for in both logs
            // below.
            LogThroughTheSink(1, 0);
            ::_exit(0);
        } else {
            int status = 0;
            ::waitpid(previous, &status, 0);
            // Waiting for the end matters: the next start may move the log only when the previous
            // session has finished writing it.
            testlib::ChildCheck(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the previous session ran");
        }
        void* library = LoadPlugin();
        testlib::ChildCheck(RunLoad(library, &loadInterface), "loaded");
        const auto current = LogLines();
        testlib::ChildCheck(BeginsWithStartLines(current), "this session's log begins with the start lines");
        testlib::ChildCheck(ReadAll(kLogFolder + "Quorvane.log").find("Event00000") == std::string::npos,
                            "this session's log holds nothing of the previous one");
        const auto previous = LogLines("Quorvane.1.log");
        testlib::ChildCheck(BeginsWithStartLines(previous), "the previous session is .1");
        testlib::ChildCheck(
            ReadAll(kLogFolder + "Quorvane.1.log").find("Menu: name:Event00000, opening:true") !=
                std::string::npos,
            "the previous session's lines are all there");
        // Byte for byte the file that was Quorvane.log at the beginning, after two moves.
        testlib::ChildCheck(ReadAll(kLogFolder + "Quorvane.2.log") == "two sessions ago\n",
                            "the one before is .2");
        testlib::ChildCheck(!std::filesystem::exists(kLogFolder + "Quorvane.3.log"), "no third earlier file");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(Log, LongSessionStaysWithinTheBound) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        void* library = LoadPlugin();
        testlib::ChildCheck(RunLoad(library, &loadInterface), "loaded");
        // About 118 MiB of lines: the file moves aside three times.
        constexpr std::size_t kEvents = 470;
        // Each line is a little over 256 KiB, so 127 of them fit below 32 MiB and the 128th does
        // not. 470 lines fill three files with 381 and leave 89, about 22 MiB, for the current
        // one; the first of the three has been dropped by then.
        LogThroughTheSink(kEvents, 256 * 1024);
        for (const char* file : {"Quorvane.log", "Quorvane.1.log", "Quorvane.2.log"}) {
            // The lower limit shows that a file is moved only when it is nearly full. With about
            // 22 MiB the current file is above half the bound as well; keep that in mind when
            // changing the number of events.
            testlib::ChildCheck(SizeOf(file) > kLogFileBytes / 2 && SizeOf(file) <= kLogFileBytes,
                                "each file filled up to the bound and no further");
        }
        testlib::ChildCheck(!std::filesystem::exists(kLogFolder + "Quorvane.3.log"), "no third earlier file");
        const auto lines = LogLines();
        // Numbering starts at 0, so the last event is Event00469.
        testlib::ChildCheck(!lines.empty() && lines.back().find(fmt::format("Event{:05}", kEvents - 1)) !=
                                                  std::string::npos,
                            "the newest line is in Quorvane.log");
        testlib::ChildCheck(SizeOf("Quorvane.log") + SizeOf("Quorvane.1.log") + SizeOf("Quorvane.2.log") <=
                                3 * kLogFileBytes,
                            "all files within three times the bound");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(Log, FilesThatCannotBeMovedAsideLeaveATruncatedLog) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        // Non-empty folders in the way: no file can be renamed onto them.
        for (const char* blocked : {"Quorvane.1.log", "Quorvane.2.log"}) {
            std::filesystem::create_directories(kLogFolder + blocked);
            // The file inside is what makes the folder non-empty; an empty folder could be
            // replaced by a rename on some systems.
            std::ofstream(kLogFolder + blocked + "/keep") << "x";
        }
        std::ofstream(kLogFolder + "Quorvane.log") << "an earlier start\n";
        void* library = LoadPlugin();
        testlib::ChildCheck(RunLoad(library, &loadInterface), "loaded");
        const auto lines = LogLines();
        testlib::ChildCheck(BeginsWithStartLines(lines), "the log begins with the start lines");
        // When moving aside fails, the plug-in starts the log over instead of appending, so the
        // old line is lost but the size stays bounded.
        testlib::ChildCheck(ReadAll(kLogFolder + "Quorvane.log").find("an earlier start") ==
                                std::string::npos,
                            "the earlier start was truncated away");
        // Past the bound in the session: truncated again, and the session goes on logging.
        constexpr std::size_t kEvents = 140;
        // 140 lines of 256 KiB are about 35 MiB, enough to pass the 32 MiB bound once.
        LogThroughTheSink(kEvents, 256 * 1024);
        testlib::ChildCheck(SizeOf("Quorvane.log") <= kLogFileBytes, "the file stays within the bound");
        const auto after = LogLines();
        // Finding the last event shows that writing went on after the file was truncated in
        // mid-session.
        testlib::ChildCheck(!after.empty() && after.back().find(fmt::format("Event{:05}", kEvents - 1)) !=
                                                  std::string::npos,
                            "the newest line is in Quorvane.log");
        testlib::ChildCheck(std::filesystem::is_directory(kLogFolder + "Quorvane.1.log"),
                            "the folders in the way are untouched");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(Startup, NullInterfaceIsFatal) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        void* library = LoadPlugin();
        // The library itself loads normally; the process has to end inside the exported load
        // function.
        RunLoad(library, nullptr);
        testlib::ChildCheck(false, "returned");
    });
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // Standard error holds this message and nothing else. The source line is matched as any
    // number, so edits to that file do not break the test.
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex(R"(^Quorvane\.so\nmain/LoaderState\.cpp\(\d+\): interface is null\n$)")))
        << result.err;
    // The same failure is also reported on standard output as a critical log line.
    EXPECT_NE(result.out.find("[critical]"), std::string::npos) << result.out;
}

TEST(Startup, MissingAddressLibraryStopsTheLoad) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        ::dlopen(QUORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // No library file was written in this child's folder, so static construction has to end
        // the process before dlopen can return.
        testlib::ChildCheck(false, "dlopen returned");
    });
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The folder in front of Data differs for each child and is left open. The file name has to be
    // the one that WriteAddressLibrary uses in the other cases.
    EXPECT_TRUE(std::regex_search(
        result.err,
        std::regex(
            R"(^Quorvane\.so\nhost/AddressLibrary\.cpp\(\d+\): Failed to find address library file: \n.*/Data/SFSE/Plugins/versionlib-1-9-71-0-1\.bin\n$)")))
        << result.err;
}

} // namespace
