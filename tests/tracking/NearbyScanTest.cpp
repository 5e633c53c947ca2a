/*
 * Checks whom GetTargetBodies returns around the player and how the scan keeps PlayerRef current.
 * Each test arranges cells and characters in the fake game, runs the scan and compares the keys of
 * the returned map. The settings and PlayerRef are shared globals, so the fixture's reset has to
 * run before each test.
 */
#include "support/TestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::UnorderedElementsAre;

namespace {

class NearbyScan : public StrippingWorld {};

// The flag picks which of the two radii applies; the other one is ignored, even if larger.
struct RadiusCase {
    bool debugAllInCell;
    std::int32_t radius;
    std::int32_t debugRadius;
    float distance;
    bool found;
};

TEST_F(NearbyScan, TheRadiusSettingDecidesWhoIsNear) {
    const std::vector<RadiusCase> cases{
        {false, 3, 20, 3.0f, true},                                // exactly at the radius
        {false, 3, 20, 3.01f, false},                              // just beyond
        {false, 3, 20, 0.0f, true},   {true, 30, 20, 20.0f, true}, // the debug radius wins even when smaller
        {true, 30, 20, 25.0f, false}, {false, 0, 20, 0.0f, true},
    };
    for (const RadiusCase& entry : cases) {
        ForgetEveryCharacter();
        Stored(kDebugExecuteToAllActorsInSameCell) = entry.debugAllInCell;
        Stored(kCellSearchRadius) = entry.radius;
        Stored(kCellSearchRadiusDebug) = entry.debugRadius;
        RE::TESObjectCELL* cell = game.Cell();
        game.LoadPlayer(cell, {10.0f, 10.0f, 0.0f});
        // The offset is added to the player's y of 10, so a distance of 3 means y 13. Measured
        // from the world origin, every case expected to be found would be out of range.
        RE::TESObjectREFR* other = game.Character("Other", cell, {10.0f, 10.0f + entry.distance, 0.0f});
        EXPECT_EQ(GetTargetBodies().contains(other), entry.found)
            << "debug " << entry.debugAllInCell << " distance " << entry.distance;
        // A lock still held after the scan returns would be counted here.
        EXPECT_EQ(game.OpenLocks(), 0u);
    }
}

TEST_F(NearbyScan, OnlyValidCharactersOfThePlayersCellAreFound) {
    RE::TESObjectREFR* near = game.Character("Near", room);
    game.Character("Alien", room, {}, false);
    RE::TESObjectREFR* unnamed = game.Character("Unnamed", room);
    // Still in the player's cell, but a form ID of 0 makes the reference invalid.
    unnamed->formID = 0;
    RE::TESObjectREFR* furniture = game.Character("Chair", room);
    furniture->formType = RE::FormType::kMisc;
    game.Character("Neighbour", game.Cell());

    // The player stands in the same cell and is not listed either.
    EXPECT_THAT(GetTargetBodies(), UnorderedElementsAre(Key(near)));
    EXPECT_EQ(PlayerRef, game.Player());
}

TEST_F(NearbyScan, NoPlayerOrNoCellGivesNobody) {
    world.SetPlayerPresent(false); // a game with no player loaded yet
    EXPECT_THAT(GetTargetBodies(), IsEmpty());
    EXPECT_TRUE(log.Contains("ERROR: can't get player ref"));

    world.SetPlayerPresent(true);
    // The player now exists but has no parent cell, which is a separate exit with its own message.
    game.LoadPlayer(nullptr);
    EXPECT_THAT(GetTargetBodies(), IsEmpty());
    EXPECT_TRUE(log.Contains("ERROR: can't get parentCell"));
}

TEST_F(NearbyScan, AStalePlayerPointerIsLookedUpAgain) {
    RE::TESObjectREFR* stale = game.Character("Stale", room);
    RE::TESObjectREFR* near = game.Character("Near", room);
    PlayerRef = stale;
    const std::string staleHex = fmt::format("0x{:x}", stale->formID);

    // The wrongly remembered character is no player, so once PlayerRef is corrected it is listed
    // like anyone else.
    EXPECT_THAT(GetTargetBodies(), UnorderedElementsAre(Key(near), Key(stale)));
    EXPECT_EQ(PlayerRef, game.Player());
    const std::vector<std::string> expected{"Unknown Error: reset QuorvaneCommon:Player's formID",
                                            "before: id:" + staleHex, "after: id:0x14"};
    // Guards the begin() + 3 below, which would run past the end of a shorter log.
    ASSERT_GE(log.Lines().size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.Lines().begin(), log.Lines().begin() + 3), expected);
    // With the pointer already right, a second refresh has nothing to report.
    log.Clear();
    RefreshPlayerRef();
    EXPECT_THAT(log.Lines(), IsEmpty());
}

} // namespace
