// When the operations' addresses are looked up: the console command while the
// library loads, every other operation at its first use, and a bound table
// never. Each case runs in a child in its own game folder, since a failed
// lookup ends the process.

#include "host/Operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ChildProcess.h"
#include "host/LibraryFile.h"
#include "platform/Platform.h"

namespace {

int consoleLines = 0;
int equippedQueries = 0;

void CountConsoleLine(void*, const char*) { ++consoleLines; }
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

std::string MissingIdMessage(std::uint64_t id) {
    return "Failed to find the id within the address library: " + std::to_string(id) +
           "\nCompiled IDDatabase version: 2\n";
}

TEST(ResolveOperations, ConsoleCommandAtOnceOthersAtFirstUse) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        WriteLibrary({{host::ID::ExecuteConsoleCommand, OffsetOf(reinterpret_cast<void*>(&CountConsoleLine))},
                      {host::ID::IsEquipped, OffsetOf(reinterpret_cast<void*>(&AnswerEquipped))}});
        host::ResolveOperations();
        testlib::ChildCheck(host::Operations().ExecuteConsoleCommand == &CountConsoleLine, "resolved at once");
        testlib::ChildCheck(host::Operations().IsEquipped == nullptr, "not before its first use");
        host::ExecuteConsoleCommand("x");
        testlib::ChildCheck(consoleLines == 1, "console line reaches the game");
        testlib::ChildCheck(host::IsEquipped(nullptr, nullptr) && equippedQueries == 1, "first use resolves");
        testlib::ChildCheck(host::IsEquipped(nullptr, nullptr) && equippedQueries == 2, "and keeps the address");
        std::fprintf(stderr, "before the absent one\n");
        host::LookupFormByID(0x14);
        testlib::ChildCheck(false, "an absent operation returned");
    });
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("before the absent one\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("): " + MissingIdMessage(host::ID::LookupFormByID)), std::string::npos) << result.err;
}

TEST(ResolveOperations, LibraryWithoutTheConsoleCommandStopsAtOnce) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        WriteLibrary({{host::ID::IsEquipped, OffsetOf(reinterpret_cast<void*>(&AnswerEquipped))}});
        host::ResolveOperations();
        testlib::ChildCheck(false, "returned");
    });
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("): " + MissingIdMessage(host::ID::ExecuteConsoleCommand)), std::string::npos)
        << result.err;
}

TEST(ResolveOperations, BoundTableIsUsedAsGiven) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        WriteLibrary({{host::ID::ExecuteConsoleCommand, OffsetOf(reinterpret_cast<void*>(&CountConsoleLine))}});
        host::ResolveOperations();
        host::OperationTable bound;
        bound.IsEquipped = &AnswerEquipped;
        host::BindOperations(bound);
        // Empty entries of a bound table are answered as none, not looked up.
        testlib::ChildCheck(host::GetUI() == nullptr && host::GetPlayerCharacter() == nullptr, "globals absent");
        testlib::ChildCheck(host::IsEquipped(nullptr, nullptr) && equippedQueries == 1, "bound entry called");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
