// Retirement of followed bodies when the player is not where they lie. The
// stage walk itself is shown by the loot scenarios.

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/LogCapture.h"
#include "config/SettingsState.h"
#include "loot/BodyWorld.h"
#include "tracking/LootRoute.h"
#include "tracking/StageModel.h"

using ::testing::Contains;
using ::testing::IsEmpty;

namespace {

class LootRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsToDefaults();
        MemberMap.clear();
    }
    void TearDown() override { MemberMap.clear(); }

    LogCapture log;
    BodyWorld world;
};

struct Placement {
    const char* name;
    bool playerInCell;
    bool bodyInCell;
};
void PrintTo(const Placement& value, std::ostream* out) { *out << value.name; }


class NoSharedCellTest : public LootRouteTest, public ::testing::WithParamInterface<Placement> {};

// Two references that are both in no cell do not share one: a body that lost its
// cell is retired like one in another cell, also while the player has none.
TEST_P(NoSharedCellTest, SearchRetiresBodyAndErasesIt) {
    RE::TESObjectCELL* room = world.Cell("Room");
    RE::TESObjectCELL* other = world.Cell("Other");
    world.Player(GetParam().playerInCell ? room : nullptr);
    RE::TESObjectREFR* body = world.Character("Body", true, GetParam().bodyInCell ? other : nullptr);
    MemberMap[body] = kLootWaiting;

    SearchBodies();

    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("SearchBodies: member:Body(0x1002) is NOT in same cell"));
    EXPECT_THAT(log.Lines(), Contains("RemoveUnnecessaryMember: finish:"));
}

TEST_P(NoSharedCellTest, MonitoringRetiresBodyAndErasesIt) {
    RE::TESObjectCELL* room = world.Cell("Room");
    RE::TESObjectCELL* other = world.Cell("Other");
    PlayerRef = world.Player(GetParam().playerInCell ? room : nullptr);
    RE::TESObjectREFR* body = world.Character("Body", true, GetParam().bodyInCell ? other : nullptr);
    MemberMap[body] = kLootWaiting;

    MonitoringBodiesForLoot();

    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("MonitoringBodiesForLoot: member:Body(0x1002) is NOT in same cell"));
    EXPECT_THAT(world.Lines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cells, NoSharedCellTest,
                         ::testing::Values(Placement{"BothInNoCell", false, false},
                                           Placement{"PlayerInNoCell", false, true},
                                           Placement{"BodyInNoCell", true, false},
                                           Placement{"DifferentCells", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a player every followed body is retired by the monitoring pass, and
// none is advanced.
TEST_F(LootRouteTest, MonitoringWithoutPlayerRetiresEveryone) {
    RE::TESObjectCELL* room = world.Cell("Room");
    RE::TESObjectREFR* first = world.Character("First", true, room);
    RE::TESObjectREFR* second = world.Character("Second", true, room);
    MemberMap[first] = kDead;
    MemberMap[second] = kLooted;

    MonitoringBodiesForLoot();

    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(world.Lines(), IsEmpty());
}

}  // namespace
