/*
 * Pins down the text that each console command function sends to the game. A table pairs a call
 * with its expected line, and one test runs every row while capturing both the console and the
 * log. The remaining tests cover a log level that hides the log line, a reference of zero, and the
 * spelling of form IDs in hexadecimal. The log level is shared between tests, so the fixture puts
 * it back after each one.
 */
#include "Utility/ConsoleCommands.h"

#include "Utility/Log.h"
#include "support/ConsoleCapture.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// One row of the table: the call is stored as a function so that it runs only once the captures
// are in place, and the name shows up in the trace of a failing row.
struct CommandCase {
    const char* name;
    std::function<void()> issue;
    std::string line;
};

// Every command function with the exact line the game's console receives.
std::vector<CommandCase> CommandCases() {
    // The two kinds of line write numbers differently. Direct commands use hexadecimal, so 20
    // becomes 0x14, while script calls through cgf use decimal, so 0x1a2b becomes 6699 and 0x800
    // becomes 2048. Form IDs are unsigned, as the 4294967295 row checks, but counts may be
    // negative and keep their sign, as in "-1". Three of the calls that remove keywords pass the
    // ID without quotes. The braces in the PrintMessage row check that the message is not taken
    // for a format string.
    return {
        {"RunRefCommand", [] { RunRefCommand(20, "Disable"); }, "0x14.Disable"},
        {"AddItemCommand", [] { AddItemCommand(20, 0x3f); }, "0x14.additem 0x3f 1"},
        {"RemoveItemCommand", [] { RemoveItemCommand(20, 0x3f, 99); }, "0x14.RemoveItem 0x3f 99"},
        {"RemoveItemCommand collected", [] { RemoveItemCommand(0xff00abcd, 0x10, 3); },
         "0xff00abcd.RemoveItem 0x10 3"},
        {"UnequipItemCommand", [] { UnequipItemCommand(0x1a2b, 0x0026319b); }, "0x1a2b.UnequipItem 0x26319b"},
        {"EquipItemCommand", [] { EquipItemCommand(0x1a2b, 0xABCDEF); }, "0x1a2b.EquipItem 0xabcdef"},
        {"AddKeywordForCandidates dead", [] { CallAddKeywordForCandidates(20, true); },
         "cgf \"zzQuorvane.AddKeywordForCandidates\" \"20\" \"true\" \"true\""},
        {"AddKeywordForCandidates alive", [] { CallAddKeywordForCandidates(4294967295u, false); },
         "cgf \"zzQuorvane.AddKeywordForCandidates\" \"4294967295\" \"false\" \"true\""},
        {"SetKeywordDialogTarget", [] { CallSetKeywordDialogTarget(0x1a2b); },
         "cgf \"zzQuorvane.SetKeywordDialogTarget\" \"6699\""},
        {"RemoveCandidateKeywords", [] { CallRemoveCandidateKeywords(20); },
         "cgf \"zzQuorvane.RemoveCandidateKeywords\" 20"},
        {"AddKeywordForLoot", [] { CallAddKeywordForLoot(20); },
         "cgf \"zzQuorvane.AddKeywordForLoot\" \"20\""},
        {"AddKeywordForCorpses", [] { CallAddKeywordForCorpses(20); },
         "cgf \"zzQuorvane.AddKeywordForCorpses\" \"20\""},
        {"UnequipItem2", [] { CallUnequipItem2(20, 63, 10, false); },
         "cgf \"zzQuorvane.UnequipItem2\" \"20\" \"63\" \"10\" \"false\""},
        {"DropObject2", [] { CallDropObject2(20, 63, -1, true); },
         "cgf \"zzQuorvane.DropObject2\" \"20\" \"63\" \"-1\" \"true\""},
        {"QVAddKeywordFromSFSE", [] { CallQVAddKeywordFromSFSE(20, "QVHasDummySuit"); },
         "cgf \"zzQuorvane.QVAddKeywordFromSFSE\" \"20\" \"QVHasDummySuit\""},
        {"QVRemoveKeywordFromSFSE", [] { CallQVRemoveKeywordFromSFSE(20, "QVConditionOK"); },
         "cgf \"zzQuorvane.QVRemoveKeywordFromSFSE\" \"20\" \"QVConditionOK\""},
        {"PlayEffect", [] { CallPlayEffect(20, "0026319b"); },
         "cgf \"zzQuorvane.PlayEffect\" \"20\" \"0026319b\" \"0.5\""},
        {"RemoveCorpseKeywords", [] { CallRemoveCorpseKeywords(20); },
         "cgf \"zzQuorvane.RemoveCorpseKeywords\" 20"},
        {"ChangingCorpse", [] { CallChangingCorpse(20, 0x800, -1, 3); },
         "cgf \"zzQuorvane.ChangingCorpse\" \"20\" \"2048\" \"-1\" \"3\""},
        {"StealItemFromOtherInventory", [] { CallStealItemFromOtherInventory(6699, 63); },
         "cgf \"zzQuorvane.StealItemFromOtherInventory\" \"6699\" \"63\""},
        {"RemovePickpocketKeywords", [] { CallRemovePickpocketKeywords(20); },
         "cgf \"zzQuorvane.RemovePickpocketKeywords\" 20"},
        {"PrintMessage", [] { CallPrintMessage("a {} b _ c"); },
         "cgf \"zzQuorvane.PrintMessage\" \"a {} b _ c\""},
        {"debug.messagebox", [] { CallDebugMessageBox("Quorvane.esm is missing"); },
         "cgf \"debug.messagebox\" \"Quorvane.esm is missing\""},
    };
}

class ConsoleCommandsTest : public ::testing::Test {
  protected:
    // The level is a global that outlives the test. Left at 2, it would hide the log lines that
    // EachCommandSendsExactlyItsLineAndLogsIt expects. TearDown also runs after a failed
    // assertion.
    void TearDown() override { PluginLogLevel.store(0); }
};

TEST_F(ConsoleCommandsTest, EachCommandSendsExactlyItsLineAndLogsIt) {
    for (const CommandCase& test : CommandCases()) {
        SCOPED_TRACE(test.name);
        // Both captures are made anew for each row and before the call, so the comparisons below
        // see the lines of this command alone. Comparing whole vectors also catches a line sent
        // twice.
        ConsoleCapture console;
        LogCapture log;
        test.issue();
        EXPECT_EQ(console.Lines(), std::vector<std::string>{test.line});
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"  ConsoleCommand: " + test.line});
    }
}

TEST_F(ConsoleCommandsTest, LineIsSentEvenWhenItsLogLineIsGated) {
    // At this level the command's log line is dropped. The console must still receive its line, so
    // sending may not depend on whether logging is on.
    PluginLogLevel.store(2);
    ConsoleCapture console;
    LogCapture log;
    CallRemoveCorpseKeywords(20);
    EXPECT_EQ(console.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConsoleCommandsTest, ReferenceZeroSendsAndLogsNothing) {
    ConsoleCapture console;
    LogCapture log;
    // Zero stands for no reference here. All five direct commands must stop before both the
    // console and the log, since a line addressed to 0x0 would name no character.
    RunRefCommand(0, "Disable");
    AddItemCommand(0, 0x3f);
    RemoveItemCommand(0, 0x3f, 99);
    UnequipItemCommand(0, 0x3f);
    EquipItemCommand(0, 0x3f);
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ToHexFormID, LowerCaseWithoutLeadingZeros) {
    // The edges are zero, which keeps one digit as "0x0", and the largest 32-bit value. 0x0026319b
    // loses its two leading zeros, unlike the effect ID in the PlayEffect row, which is passed as
    // text and keeps them.
    const std::vector<std::pair<std::uint32_t, std::string>> cases{
        {20, "0x14"}, {63, "0x3f"}, {0, "0x0"}, {0x0026319b, "0x26319b"}, {0xFFFFFFFF, "0xffffffff"},
    };
    for (const auto& [formID, text] : cases) {
        EXPECT_EQ(ToHexFormID(formID), text);
    }
}

} // namespace
