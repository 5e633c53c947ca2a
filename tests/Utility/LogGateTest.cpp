#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "support/ConsoleCapture.h"
#include "support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class LogGateTest : public ::testing::Test {
  protected:
    void TearDown() override { PluginLogLevel.store(0); }
};

struct LevelCase {
    std::int32_t level;
    bool error;
    bool info;
    bool debug;
};

TEST_F(LogGateTest, EachGatePassesAtItsThresholdOrBelow) {
    const std::vector<LevelCase> cases{
        {-1, true, true, true},  {0, true, true, true},    {1, true, true, false},
        {2, true, false, false}, {3, false, false, false}, {5, false, false, false},
    };
    for (const LevelCase& test : cases) {
        SCOPED_TRACE(test.level);
        PluginLogLevel.store(test.level);
        LogCapture log;
        LogError("e");
        LogInfo("i");
        LogDebug("d");
        Notification("n");
        std::vector<std::string> expected;
        if (test.error)
            expected.push_back("e");
        if (test.info)
            expected.push_back("i");
        if (test.debug)
            expected.push_back("d");
        expected.push_back("n");
        EXPECT_EQ(log.Lines(), expected);
    }
}

// Counts how often it is formatted, to see whether a message was composed.
struct Counted {
    int* formatted;
};
} // namespace

template <> struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
    auto format(const Counted& counted, fmt::format_context& context) const {
        ++*counted.formatted;
        return fmt::formatter<std::string_view>::format("counted", context);
    }
};

namespace {

// A format and its arguments pass each gate where the finished text would, and are composed before
// the gate is asked: a closed gate still makes the message (and meets any failure to make it).
TEST_F(LogGateTest, FormattedMessagesAreComposedThenGatedLikeFinishedOnes) {
    const std::vector<LevelCase> cases{
        {0, true, true, true},
        {1, true, true, false},
        {2, true, false, false},
        {3, false, false, false},
    };
    for (const LevelCase& test : cases) {
        SCOPED_TRACE(test.level);
        PluginLogLevel.store(test.level);
        LogCapture log;
        int formatted = 0;
        LogError("e:{} {}", 1, Counted{&formatted});
        LogInfo("i:{} {}", "x", Counted{&formatted});
        LogDebug("d:{} {}", true, Counted{&formatted});
        LogInfoWithBreaks("b:{}\n{}", 2.5, Counted{&formatted});
        EXPECT_EQ(formatted, 4);
        std::vector<std::string> expected;
        if (test.error)
            expected.push_back("e:1 counted");
        if (test.info)
            expected.push_back("i:x counted");
        if (test.debug)
            expected.push_back("d:true counted");
        if (test.info)
            expected.push_back("b:2.5\ncounted");
        EXPECT_EQ(log.Lines(), expected);
    }
}

// What an argument brings is text, never format: its braces stay, its control characters are
// escaped as in a finished text, and the line still comes from the sink's own place.
TEST_F(LogGateTest, ArgumentsOfAFormattedMessageAreTextAndWrittenEscapedFromTheSink) {
    LogCapture log("[%l](%s) %v");
    LogError("value:{} in {}", std::string("a{}{0}\nb\x01"), std::string_view("\tTab"));
    LogDebug("\t{}", "Npc\n[forged]");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[info](Log.cpp) value:a{}{0}\\nb\\x01 in \\tTab",
                                                     "[info](Log.cpp) \tNpc\\n[forged]"}));
}

TEST_F(LogGateTest, LevelLineShowsTheNewLevelTwiceAndIsNotGated) {
    PluginLogLevel.store(0);
    for (const std::int32_t level : {2, 5, -1}) {
        LogCapture log;
        SetPluginLogLevel(level);
        EXPECT_EQ(PluginLogLevel.load(), level);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{fmt::format("SetLogLevel: {} => {}", level, level)});
    }
}

TEST_F(LogGateTest, TextIsWrittenUnchangedAtInfoLevelFromTheSink) {
    LogCapture log("[%l](%s) %v");
    Notification("braces {} {0} stay, 100% too");
    LogError("error {}");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0], "[info](Log.cpp) braces {} {0} stay, 100% too");
    EXPECT_EQ(log.Lines()[1], "[info](Log.cpp) error {}");
}

// Text from the game or the settings file can hold any byte; in the log a line break, a carriage
// return or any other control character of it never starts a line of its own.
TEST_F(LogGateTest, ControlCharactersAreWrittenEscaped) {
    struct EscapeCase {
        std::string message;
        std::string written;
    };
    const std::vector<EscapeCase> cases{
        {"Npc\n[12/31/26 10:00:00][info](Log.cpp:24) forged",
         "Npc\\n[12/31/26 10:00:00][info](Log.cpp:24) forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0,\x01,\x1b,\x1f,\x7f", 12), "nul\\x00,\\x01,\\x1b,\\x1f,\\x7f"},
        {"\tTapped\n(0x1)", "\tTapped\\n(0x1)"},
        {"\t\tdeeper\tstill", "\t\tdeeper\\tstill"},
        {"kept: \\n, spaces, \x80\xc3\xa9 ~", "kept: \\n, spaces, \x80\xc3\xa9 ~"},
        {"", ""},
    };
    for (const EscapeCase& test : cases) {
        SCOPED_TRACE(test.written);
        LogCapture log;
        Notification(test.message);
        LogError(test.message);
        LogInfo(test.message);
        LogDebug(test.message);
        EXPECT_EQ(log.Lines(), std::vector<std::string>(4, test.written));
    }
}

// The settings file's exception lines break where the report does, and only there.
TEST_F(LogGateTest, ReportsWithTheirOwnBreaksAreWrittenAsGivenAtTheInfoGate) {
    for (const std::int32_t level : {0, 1, 2}) {
        PluginLogLevel.store(level);
        LogCapture log;
        LogInfoWithBreaks(fmt::format("Quorvane: Exception: {}\n{}", EscapeForLog("bad\nvalue"), "message"));
        EXPECT_EQ(log.Lines(), level <= 1
                                   ? std::vector<std::string>{"Quorvane: Exception: bad\\nvalue\nmessage"}
                                   : std::vector<std::string>{});
    }
}

// The game gets its console lines byte for byte; only their copy in the log is escaped.
TEST_F(LogGateTest, ConsoleLinesReachTheGameUnchanged) {
    ConsoleCapture console;
    LogCapture log;
    RunConsoleCommand("cgf \"zzQuorvane.PrintMessage\" \"a\tb\nc\"");
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"cgf \"zzQuorvane.PrintMessage\" \"a\tb\nc\""});
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"  ConsoleCommand: cgf \"zzQuorvane.PrintMessage\" \"a\\tb\\nc\""});
}

} // namespace
