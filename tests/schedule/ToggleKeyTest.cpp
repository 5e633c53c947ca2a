#include "World.h"
#include "config/Settings.h"
#include "schedule/ScheduleState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The simulated game's keyboard answers GetKeyState; the rest of the game is the small fake.
class ToggleKey : public ScheduleTest {
  protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        game_.AddForm("QVHasDummySuit", RE::FormType::kMisc);
        game_.EnterPlay();
        RunFramePass();
        ASSERT_FALSE(FirstFrame);
    }

    // The passes, counted from 0, after which the toggle had just fired.
    std::vector<int> FiringPasses(int passes) {
        std::vector<int> fired;
        for (int pass = 0; pass < passes; ++pass) {
            RunFramePass();
            if (ToggleCooldown == 10) {
                fired.push_back(pass);
            }
        }
        return fired;
    }

    sim::World keyboard_;
};

TEST_F(ToggleKey, HeldKeyFiresOncePerCooldown) {
    struct Case {
        bool toggleOn;
        bool strippingKeyOn;
        std::string toggleKey;
        std::vector<int> fired;
    };
    const std::vector<Case> cases{
        {true, false, "O", {0, 11, 22}},
        {true, true, "O", {0, 6, 12, 18}},  // the stripping-key test counts the same cooldown
        {true, false, "Open", {0, 11, 22}}, // only the first character counts
        {true, false, "o", {}},             // no case folding: 0x6F is not the held 0x4F
        {true, false, "", {}},
        {false, false, "O", {}},
    };
    keyboard_.SetKey('O', true);
    for (const Case& c : cases) {
        Stored(kToggleNormalOrOthers) = c.toggleOn;
        Stored(kStrippingKeyOn) = c.strippingKeyOn;
        Stored(kToggleKey) = c.toggleKey;
        ToggleCooldown = 0;
        EXPECT_EQ(FiringPasses(24), c.fired)
            << c.toggleOn << c.strippingKeyOn << " \"" << c.toggleKey << "\"";
    }
}

TEST_F(ToggleKey, CooldownIsLeftAloneWhenTheToggleIsOffAndTheStrippingKeyToo) {
    Stored(kToggleNormalOrOthers) = false;
    Stored(kStrippingKeyOn) = false;
    ToggleCooldown = 4;
    RunFramePass();
    EXPECT_EQ(ToggleCooldown, 4);
    Stored(kToggleNormalOrOthers) = true;
    RunFramePass();
    EXPECT_EQ(ToggleCooldown, 3);
}

} // namespace
