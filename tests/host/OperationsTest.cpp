// When the operations' addresses are looked up: all of them while the library
// loads, and for a bound table never. Each case runs in a child in its own game folder, since a failed
// lookup ends the process.

#include "host/Operations.h"

#include "platform/Platform.h"
#include "support/ChildProcess.h"
#include "support/LibraryFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

int consoleLines = 0;
int equippedQueries = 0;

void CountConsoleLine(void*, const char*) {
    ++consoleLines;
}
bool AnswerEquipped(RE::TESObjectREFR*, RE::TESForm*) {
    ++equippedQueries;
    return true;
}

std::uint64_t OffsetOf(const void* address) {
    const std::uintptr_t base = platform::ModuleHandle(platform::ExecutablePath()->c_str());
    return reinterpret_cast<std::uintptr_t>(address) - base;
}

void WriteLibrary(const std::vector<testlib::Pair>& pairs) {
    // No steam_api64 in the test process: the Microsoft Store file name.
    testlib::WriteFile("Data/SFSE/Plugins/versionlib-1-9-71-0-1.bin", testlib::EncodeFile({}, 8, pairs));
}

std::string Hex(std::uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

std::string MissingIdMessage(std::uint64_t id) {
    return "Failed to find the id within the address library: " + std::to_string(id) +
           "\nCompiled IDDatabase version: 2\n";
}

// Every ID of the list, the console command and IsEquipped at functions of
// this test, all others at the console command, and none of `missing`.
std::vector<testlib::Pair> LibraryWithout(const std::vector<std::uint64_t>& missing) {
    std::vector<testlib::Pair> pairs;
#define QUORVANE_LIST_ID(name, id, type)                                                                     \
    if (std::find(missing.begin(), missing.end(), id) == missing.end()) {                                    \
        pairs.push_back(                                                                                     \
            {id, OffsetOf(id == host::ID::IsEquipped ? reinterpret_cast<void*>(&AnswerEquipped)              \
                                                     : reinterpret_cast<void*>(&CountConsoleLine))});        \
    }
    QUORVANE_HOST_OPERATIONS(QUORVANE_LIST_ID)
#undef QUORVANE_LIST_ID
    return pairs;
}

TEST(ResolveOperations, EveryOperationAtOnce) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        WriteLibrary(LibraryWithout({}));
        host::ResolveOperations();
        const host::OperationTable& table = host::Operations();
        testlib::ChildCheck(table.ExecuteConsoleCommand == &CountConsoleLine, "console command resolved");
        testlib::ChildCheck(table.IsEquipped == &AnswerEquipped, "resolved before its first use");
        testlib::ChildCheck(reinterpret_cast<void*>(table.LockRead) ==
                                reinterpret_cast<void*>(&CountConsoleLine),
                            "an operation used only in walks resolved");
        host::ExecuteConsoleCommand("x");
        testlib::ChildCheck(consoleLines == 1, "console line reaches the game");
        testlib::ChildCheck(host::IsEquipped(nullptr, nullptr) && equippedQueries == 1,
                            "resolved entry called");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The first missing ID in the list's order is reported, whatever the IDs'
// numeric order, and before ResolveOperations returns.
TEST(ResolveOperations, TheFirstMissingOperationOfTheListStopsAtOnce) {
    const struct {
        std::vector<std::uint64_t> missing;
        std::uint64_t reported;
    } cases[] = {
        {{host::ID::ExecuteConsoleCommand}, host::ID::ExecuteConsoleCommand},
        {{host::ID::LockRead}, host::ID::LockRead},
        {{host::ID::IsEquipped, host::ID::LockRead}, host::ID::LockRead},
        {{host::ID::IsEquipped}, host::ID::IsEquipped},
    };
    for (const auto& c : cases) {
        const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
            WriteLibrary(LibraryWithout(c.missing));
            host::ResolveOperations();
            testlib::ChildCheck(false, "returned");
        });
        EXPECT_EQ(result.exitCode, 1) << c.reported << ": " << result.err;
        EXPECT_NE(result.err.find("): " + MissingIdMessage(c.reported)), std::string::npos)
            << c.reported << ": " << result.err;
    }
}

// A global is read whole: its pointer must end within the module, where a function needs only its first byte.
TEST(ResolveOperations, AGlobalThatEndsPastTheModuleStopsAtOnce) {
    const std::uintptr_t base = platform::ModuleHandle(platform::ExecutablePath()->c_str());
    const std::uint64_t size = platform::ModuleImageSize(base);
    ASSERT_GT(size, 8u);
    const struct {
        std::uint64_t id;
        std::uint64_t offset;
    } cases[] = {{host::ID::GetUISingleton, size - 4}, {host::ID::IsEquipped, size}};
    for (const auto& c : cases) {
        const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
            std::vector<testlib::Pair> pairs = LibraryWithout({c.id});
            pairs.push_back({c.id, c.offset});
            WriteLibrary(pairs);
            host::ResolveOperations();
            testlib::ChildCheck(false, "returned");
        });
        EXPECT_EQ(result.exitCode, 1) << c.id << ": " << result.err;
        EXPECT_NE(result.err.find("host/AddressLibrary.cpp("), std::string::npos) << result.err;
        const std::string message = "The address library gives id " + std::to_string(c.id) +
                                    " the offset 0x" + Hex(c.offset) + ", outside the game module (0x" +
                                    Hex(size) + " bytes).";
        EXPECT_NE(result.err.find(message), std::string::npos) << c.id << ": " << result.err;
    }
    // The last byte of the module is a function's, and the last 8 a global's.
    const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
        std::vector<testlib::Pair> pairs = LibraryWithout({host::ID::GetUISingleton, host::ID::IsEquipped});
        pairs.push_back({host::ID::GetUISingleton, size - 8});
        pairs.push_back({host::ID::IsEquipped, size - 1});
        WriteLibrary(pairs);
        host::ResolveOperations();
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(ResolveOperations, BoundTableIsUsedAsGiven) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        WriteLibrary(LibraryWithout({}));
        host::ResolveOperations();
        host::OperationTable bound;
        bound.IsEquipped = &AnswerEquipped;
        host::BindOperations(bound);
        // Empty entries of a bound table are answered as none, not looked up.
        testlib::ChildCheck(host::GetUI() == nullptr && host::GetPlayerCharacter() == nullptr,
                            "globals absent");
        testlib::ChildCheck(host::IsEquipped(nullptr, nullptr) && equippedQueries == 1, "bound entry called");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

} // namespace
