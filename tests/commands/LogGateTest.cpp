/*
 * Sets the plug-in's log level, sends lines through each logging function and compares what the
 * capture received, covering the gates, the level line and the text itself.
 */
#include "Utility/Log.h"
#include "config/LogCapture.h"

#include <gtest/gtest.h>

namespace {

class LogGateTest : public ::testing::Test {
  protected:
    // The level is global and outlives a test, so it goes back to 0, where no gate is closed.
    void TearDown() override { PluginLogLevel.store(0); }
};

struct LevelCase {
    std::int32_t level;
    bool error;
    bool info;
    bool debug;
};

TEST_F(LogGateTest, EachGatePassesAtItsThresholdOrBelow) {
    // Errors pass up to level 2, info up to 1 and debug up to 0. Notification has no gate, so "n"
    // is expected at each level.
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
    // The pattern puts level and source file before the text: even an error is written as info,
    // from Log.cpp.
    LogCapture log("[%l](%s) %v");
    Notification("braces {} {0} stay, 100% too");
    LogError("error {}");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0], "[info](Log.cpp) braces {} {0} stay, 100% too");
    EXPECT_EQ(log.Lines()[1], "[info](Log.cpp) error {}");
}

} // namespace
