// One failed allocation on the worker's or the UI's thread: logged, never thrown
// back, and nothing left half-made for a later frame to read. Every allocation
// of the work is made to fail in turn, one per run, until a run reaches none.
#include "support/AllocationFailure.h"

#include "config/Settings.h"
#include "schedule/ScheduleState.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kEnoughRuns = 20000;

class AllocationFailure : public ScheduleTest {
  protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        previous_ = std::filesystem::current_path();
        folder_ =
            std::filesystem::temp_directory_path() / ("quorvane-allocation-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "Data/SFSE/Plugins");
        std::filesystem::current_path(folder_);
        std::ofstream(folder_ / "Data/SFSE/Plugins/Quorvane.ini")
            << "[GeneralMajor]\nTraditionalLootingOnly = \"true\"\nStrippingKeyOn = \"true\"\n"
               "[GeneralMinor]\nTimePerFrame = \"120\"\n[Debug]\nLogLevel = \"0\"\n";
        for (const std::string& editorID : KeywordList()) {
            game_.AddKeyword(editorID);
        }
        game_.AddForm("QVHasDummySuit", RE::FormType::kMisc);
        game_.EnterPlay();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        ScheduleTest::TearDown();
    }

    // Back to a game just past a loading screen and a pause, with the old settings.
    void Prepare() {
        ResetSettingsToDefaults();
        ResetScheduleState();
        FirstFrame = false;
        Deliver("MainMenu", true);
        Deliver("MainMenu", false);
        Deliver("LoadingMenu", false);
        Deliver("PauseMenu", true);
        log_.Clear();
    }

    bool Reported(const std::string& where) const {
        return Logged(where + ": stopped by an exception: std::bad_alloc");
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(AllocationFailure, WorkerLogsItAndTheNextPassesRecover) {
    Prepare();
    RunFramePass();
    RunFramePass();
    const StoreSnapshot loaded = SnapshotStore();
    const std::size_t keywords = KeywordMap.size();
    ASSERT_EQ(GetTimePerFrame(), 50) << "the override applies";
    ASSERT_EQ(keywords, KeywordList().size());

    std::size_t reached = 0;
    for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
        // Odd runs lose the memory for good from that allocation on: the report itself cannot be made.
        const bool forGood = nth % 2 == 1;
        Prepare();
        if (!RunWithFailedAllocation(
                nth, [] { RunFramePass(); }, forGood)) {
            break;
        }
        ++reached;
        // Whatever stopped, the pass was reported or the failure was absorbed below it; the game pauses and
        // loads again, as a player would, and from then on every frame reads whole values.
        Deliver("LoadingMenu", false);
        Deliver("PauseMenu", true);
        RunFramePass();
        RunFramePass();
        ASSERT_EQ(SnapshotStore(), loaded) << "failed allocation " << nth;
        ASSERT_EQ(KeywordMap.size(), keywords) << "failed allocation " << nth;
        ASSERT_EQ(PluginLogLevel.load(), 0);
        ASSERT_FALSE(ResetRequested.load());
    }
    EXPECT_GT(reached, 10u);
    EXPECT_LT(reached, kEnoughRuns) << "the pass never ran to its end";
}

// Memory gone for several passes: each stops, mostly without a report of its own, and the first pass that
// runs whole after them says how many there were, once.
TEST_F(AllocationFailure, TheFirstWholePassCountsTheStoppedOnes) {
    Prepare();
    RunFramePass();
    RunFramePass();
    log_.Clear();
    ASSERT_TRUE(RunWithFailedAllocation(
        0,
        [] {
            for (int pass = 0; pass < 5; ++pass) {
                RunFramePass();
            }
        },
        true));
    RunFramePass();
    RunFramePass();
    EXPECT_EQ(CountLogged("Worker: 5 frame passes were stopped before this one ran whole"), 1);
    EXPECT_FALSE(ResetRequested.load()) << "the first whole pass was the reset";
}

// A load stopped part-way puts every value back: the override is never lost from the values it forces.
TEST_F(AllocationFailure, AStoppedLoadKeepsTheStoreWhole) {
    const StoreSnapshot before = SnapshotStore();
    bool reportedOnce = false;
    for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
        ResetSettingsToDefaults();
        log_.Clear();
        if (!RunWithFailedAllocation(nth, [] { LoadSettings(); })) {
            break;
        }
        const StoreSnapshot after = SnapshotStore();
        if (after != before) {
            ASSERT_EQ(GetTimePerFrame(), 50) << "failed allocation " << nth;
            ASSERT_FALSE(GetStrippingKeyOn()) << "failed allocation " << nth;
        }
        reportedOnce = reportedOnce || Reported("LoadSettings");
    }
    EXPECT_TRUE(reportedOnce);
}

TEST_F(AllocationFailure, SinkLogsItAndTheEventStillCounts) {
    std::size_t reached = 0;
    for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
        Prepare();
        ResetRequested.store(false);
        {
            LogCapture discard;
            RunPostedWork();
        }
        bool continued = true;
        const bool failed = RunWithFailedAllocation(
            nth,
            [&] {
                continued = Deliver("LoadingMenu", false) == RE::EventResult::kContinue &&
                            Deliver("DialogueMenu", true) == RE::EventResult::kContinue &&
                            Deliver("PauseMenu", true) == RE::EventResult::kContinue;
            },
            nth % 2 == 1);
        if (!failed) {
            break;
        }
        ++reached;
        ASSERT_TRUE(continued) << "failed allocation " << nth;
        ASSERT_TRUE(ResetRequested.load()) << "the loading screen still asks for the reset (" << nth << ")";
    }
    EXPECT_GT(reached, 3u);
    EXPECT_LT(reached, kEnoughRuns);
}

} // namespace
