/*
 * Drives IsKeyPressed with a simulated keyboard and menus, checking when a held key fires and what
 * keeps it quiet. Each test binds the simulated world's operations as the host's and starts from
 * default settings. ToggleCooldown is global and carries state from one call to the next, so it is
 * zeroed before and after each test.
 */
#include "World.h"
#include "support/LogCapture.h"
#include "support/SettingsState.h"
#include "tracking/KeyRoute.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The stripping-key test against the simulated game's keyboard and menus.
class KeyPress : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettingsToDefaults();
        ToggleCooldown = 0;
        host::BindOperations(world.Operations());
    }
    void TearDown() override {
        host::BindOperations(previous);
        ToggleCooldown = 0;
        ResetSettingsToDefaults();
    }
    std::vector<int> FiringTests(int tests) {
        std::vector<int> fired;
        for (int test = 0; test < tests; ++test) {
            if (IsKeyPressed("test")) {
                fired.push_back(test);
            }
        }
        return fired;
    }

    LogCapture log;
    // Declared before world and initialised with the fixture, so it holds the table that was bound
    // before SetUp replaces it.
    host::OperationTable previous = host::Operations();
    sim::World world;
};

TEST_F(KeyPress, AHeldKeyFiresOnceEveryElevenTests) {
    world.SetKey('T', true);
    // A firing arms the cooldown at 10 and the next ten tests count it down, giving 0, 11 and 22.
    // Test 22 is the last, so the full 10 remains.
    EXPECT_THAT(FiringTests(23), ElementsAre(0, 11, 22));
    EXPECT_EQ(ToggleCooldown, 10);
    EXPECT_EQ(log.Lines().front(), "IsKeyPressed: test");
}

TEST_F(KeyPress, TheKeyIsTheFirstByteOfTheSettingWithoutCaseFolding) {
    Stored(kStrippingKey) = "t";
    world.SetKey('T', true);
    EXPECT_FALSE(IsKeyPressed("test"));
    world.SetKey(0x74, true);
    EXPECT_TRUE(IsKeyPressed("test"));
}

TEST_F(KeyPress, AReleasedKeyDoesNotFire) {
    EXPECT_THAT(FiringTests(3), IsEmpty());
    EXPECT_EQ(ToggleCooldown, 0);
}

TEST_F(KeyPress, MenusThatIgnoreTheKeyLeaveTheCooldownUnarmed) {
    world.SetKey('T', true);
    for (const char* menu : {"PauseMenu", "ArmorCraftingMenu", "DataMenu", "BarterMenu"}) {
        world.OpenMenu(menu);
        EXPECT_FALSE(IsKeyPressed("test")) << menu;
        EXPECT_EQ(ToggleCooldown, 0) << menu;
        world.CloseMenu(menu);
    }
    world.OpenMenu("DialogueMenu");
    EXPECT_TRUE(IsKeyPressed("test"));
}

TEST_F(KeyPress, WithTheKeyOffTheKeyboardIsNotRead) {
    Stored(kStrippingKeyOn) = false;
    world.SetKey('T', true);
    ToggleCooldown = 3;
    EXPECT_THAT(FiringTests(5), IsEmpty());
    EXPECT_EQ(ToggleCooldown, 3);
}

} // namespace
