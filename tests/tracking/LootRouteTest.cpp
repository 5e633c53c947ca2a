// The loot route's first sight of a body, and the retirement of followed bodies
// when the player is not where they lie. The frame-by-frame walk through the
// stages is shown by the loot scenarios.

#include "tracking/LootRoute.h"

#include "schedule/Worker.h"
#include "support/AllocationFailure.h"
#include "support/TestWorld.h"
#include "tracking/KeyRoute.h"

#include <algorithm>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct FirstSight {
    const char* name;
    std::vector<std::string> keywords;
    const char* wornSuit; // a data-file suit worn besides the raider's own spacesuit, or null
    Stage stage;
    bool prepared; // spare, outfit remembered and one frame's wait
};

void PrintTo(const FirstSight& value, std::ostream* out) {
    *out << value.name;
}

class SelectStatusTest : public LootWorld, public ::testing::WithParamInterface<FirstSight> {};

// Only a body the plug-in never handled is prepared; one that shows an earlier
// stage by keyword or worn suit resumes there without spare or wait.
TEST_P(SelectStatusTest, StageFromKeywordsThenSuitElsePrepared) {
    Stored(kTimePerFrame) = 70;
    RE::TESObjectREFR* body = Body("Raider", 0x100001);
    RE::TESObjectARMO* suit = Armor("Suit_Raider", 0x200001, "ArmorTypeSpacesuitBody");
    Wear(body, suit);
    if (GetParam().wornSuit) {
        Wear(body, DataFileArmor(GetParam().wornSuit));
    }
    Mark(body, GetParam().keywords);
    const std::uint64_t start = world.Clock();

    SelectStatusForLoot(body);
    Settle();

    EXPECT_EQ(MemberMap.at(body), GetParam().stage);
    EXPECT_EQ(world.Clock() - start, GetParam().prepared ? 70u : 0u);
    EXPECT_EQ(world.ItemCount(body, suit), GetParam().prepared ? 2u : 1u);
    EXPECT_EQ(ArmorClothCombinationCache.contains(body), GetParam().prepared);
    EXPECT_THAT(world.Violations(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SelectStatusTest,
    ::testing::Values(
        FirstSight{"Fresh", {}, nullptr, kDead, true},
        FirstSight{"CheckAnswered", {"QVCandidateCheckReady"}, nullptr, kLootCandidate, false},
        FirstSight{"LootedByKeyword", {"QVStateLooted"}, nullptr, kLooted, false},
        FirstSight{"CorpsedWinsOverLooted", {"QVStateLooted", "QVStateCorpsed"}, nullptr, kCorpsed, false},
        FirstSight{"DummySuitWorn", {}, "Dummy_Normal_Spacesuit", kLooted, false},
        FirstSight{"CorpseSuitWorn", {}, "Dummy_CorpseDusty_Spacesuit", kCorpsed, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct VerdictCase {
    const char* name;
    std::vector<std::string> keywords;
    Stage next;
    const char* label; // null: the body keeps waiting, nothing is sent
    bool error;
};

void PrintTo(const VerdictCase& value, std::ostream* out) {
    *out << value.name;
}

class LootVerdictTest : public LootWorld, public ::testing::WithParamInterface<VerdictCase> {};

// The acceptance is read before the refusal, so a body carrying both is looted;
// without the ready keyword no verdict is read at all.
TEST_P(LootVerdictTest, CandidateMovesOnlyOnAnAnsweredVerdict) {
    PlayerRef = world.Player();
    RE::TESObjectREFR* body = Body("Body", 0x100001);
    MemberMap[body] = kLootCandidate;
    Mark(body, GetParam().keywords);

    MonitoringBodiesForLoot();
    Settle();

    EXPECT_EQ(MemberMap.at(body), GetParam().next);
    EXPECT_EQ(ShowSpaceSuitCache.contains(body), GetParam().next == kLootWaiting);
    const std::string error =
        "ProcessForStageLootCandidate: Unknown Error. Body(0x100001) has QVConditionNG in Loot Route";
    EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), error), GetParam().error ? 1 : 0);
    if (!GetParam().label) {
        EXPECT_THAT(world.ConsoleLines(), IsEmpty());
        return;
    }
    EXPECT_THAT(world.ConsoleLines(), ElementsAre("cgf \"zzQuorvane.RemoveCandidateKeywords\" 1048577"));
    EXPECT_THAT(log.Lines(), Contains(fmt::format("SetStage: member:Body(0x100001) from:2 to:{}: debugMsg:{}",
                                                  static_cast<int>(GetParam().next), GetParam().label)));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LootVerdictTest,
    ::testing::Values(VerdictCase{"NoAnswerYet", {}, kLootCandidate, nullptr, false},
                      VerdictCase{
                          "ReadyWithoutVerdict", {"QVCandidateCheckReady"}, kLootCandidate, nullptr, false},
                      VerdictCase{"VerdictWithoutReady", {"QVConditionOK"}, kLootCandidate, nullptr, false},
                      VerdictCase{"Accepted",
                                  {"QVCandidateCheckReady", "QVConditionOK"},
                                  kLootWaiting,
                                  "ProcessForStageLootCandidate1",
                                  false},
                      VerdictCase{"Refused",
                                  {"QVCandidateCheckReady", "QVConditionNG"},
                                  kExcluded,
                                  "ProcessForStageLootCandidate2",
                                  true},
                      VerdictCase{"BothVerdictsAccept",
                                  {"QVCandidateCheckReady", "QVConditionNG", "QVConditionOK"},
                                  kLootWaiting,
                                  "ProcessForStageLootCandidate1",
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LootWorld, LivingOrMissingBodyIsNotTakenIn) {
    SelectStatusForLoot(nullptr);
    SelectStatusForLoot(Body("Sleeper", 0x100001, false));
    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(world.ConsoleLines(), IsEmpty());
}

struct Placement {
    const char* name;
    bool playerInCell;
    bool bodyInCell;
};

void PrintTo(const Placement& value, std::ostream* out) {
    *out << value.name;
}

class NoSharedCellTest : public LootWorld, public ::testing::WithParamInterface<Placement> {
  protected:
    RE::TESObjectREFR* PlaceFollowedBody() {
        if (!GetParam().playerInCell) {
            world.Leave(world.Player());
        }
        RE::TESObjectREFR* body =
            Body("Body", 0x100001, true, world.AddCell("Other", 0x700002), GetParam().bodyInCell);
        MemberMap[body] = kLootWaiting;
        return body;
    }
};

// Two references that are both in no cell do not share one: a body that lost its
// cell is retired like one in another cell, also while the player has none.
TEST_P(NoSharedCellTest, SearchRetiresBodyAndErasesIt) {
    PlaceFollowedBody();

    SearchBodies();

    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("SearchBodies: member:Body(0x100001) is NOT in same cell"));
    EXPECT_THAT(log.Lines(), Contains("RemoveUnnecessaryMember: finish:"));
}

TEST_P(NoSharedCellTest, MonitoringRetiresBodyAndErasesIt) {
    PlayerRef = world.Player();
    PlaceFollowedBody();

    MonitoringBodiesForLoot();

    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("MonitoringBodiesForLoot: member:Body(0x100001) is NOT in same cell"));
    EXPECT_THAT(world.ConsoleLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cells, NoSharedCellTest,
                         ::testing::Values(Placement{"BothInNoCell", false, false},
                                           Placement{"PlayerInNoCell", false, true},
                                           Placement{"BodyInNoCell", true, false},
                                           Placement{"DifferentCells", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a player every followed body is retired by the monitoring pass, and
// none is advanced.
TEST_F(LootWorld, MonitoringWithoutPlayerRetiresEveryone) {
    MemberMap[Body("First", 0x100001)] = kDead;
    MemberMap[Body("Second", 0x100002)] = kLooted;

    MonitoringBodiesForLoot();

    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(world.ConsoleLines(), IsEmpty());
}

} // namespace

// An answer the key or dialogue route asked for is not the loot route's: the body is taken in as a
// fresh one, the answer cleared before its own request. From that request on the body's answer is
// the loot route's, and no key request claims it.
TEST_F(LootWorld, AKeyRouteAnswerOnABodyIsClearedAndTheBodyTakenInFresh) {
    PlayerRef = world.Player();
    Stored(kUseStrippingKeyToCorpse) = true;
    RE::TESObjectREFR* body = Body("Raider", 0x100001);
    RE::TESObjectARMO* suit = Armor("Suit_Raider", 0x200001, "ArmorTypeSpacesuitBody");
    Wear(body, suit);
    Mark(body, {"QVCandidateCheckReady", "QVConditionOK"});
    CandidateMap[body] = {CandidateAsk::kKey, 1};

    SelectStatusForLoot(body);
    MonitoringBodiesForLoot();
    Settle();

    EXPECT_EQ(MemberMap.at(body), kLootCandidate);
    EXPECT_EQ(world.ItemCount(body, suit), 2u);
    EXPECT_THAT(world.ConsoleLines(), ElementsAre("cgf \"zzQuorvane.RemoveCandidateKeywords\" 1048577",
                                                  "0x100001.additem 0x200001 1",
                                                  "cgf \"zzQuorvane.AddKeywordForLoot\" \"1048577\""));
    EXPECT_THAT(CandidateMap, IsEmpty());

    const std::size_t sent = world.ConsoleLines().size();
    RequestCandidateCheck(body, true);
    Mark(body, {"QVCandidateCheckReady", "QVConditionOK"});
    CollectCheckedCandidates(false);
    EXPECT_EQ(world.ConsoleLines().size(), sent);
    EXPECT_THAT(CandidateMap, IsEmpty());
}

namespace {

constexpr std::size_t kEnoughRuns = 20000;

// The player has taken the spare of a body's spacesuit: the loot route takes the worn one and dresses the
// body. Every allocation of that pass fails in turn, once or for good, and the pass stops as the worker's
// would, with its reset. The next pass with memory finishes the dressing: a body whose spacesuit came
// off wears both dummies and has entered kLooted; one whose spacesuit stayed on still wears it.
TEST_F(LootWorld, ALootDressingStoppedAnywhereIsFinishedByTheNextPass) {
    RE::TESObjectARMO* suit = Armor("Suit_Raider", 0x200001, "ArmorTypeSpacesuitBody");
    RE::TESObjectARMO* clothesDummy = DataFileArmor("Dummy_Normal_Clothes");
    RE::TESObjectARMO* suitDummy = DataFileArmor("Dummy_Normal_Spacesuit");
    std::size_t reached = 0;
    for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
        ForgetEveryCharacter();
        PlayerRef = world.Player();
        RE::TESObjectREFR* body =
            Body("Raider" + std::to_string(nth), static_cast<RE::FormID>(0x100001 + nth), true, room);
        Wear(body, suit);
        MemberMap[body] = kLootWaiting;
        ShowSpaceSuitCache[body] = true;
        PreparedLootBodies[body][suit] = LootPreparation::kSpareAdded;
        const FailedPass pass = RunPassWithFailedAllocation(nth, [&] { MonitoringBodiesForLoot(); });
        if (pass == FailedPass::kNotReached) {
            break;
        }
        ++reached;
        if (pass == FailedPass::kStopped) {
            ResetParameter();
        }
        FinishStoppedStrips();
        Settle();
        const std::string where = "failed allocation " + std::to_string(nth);
        ASSERT_TRUE(OwedDressings.empty()) << where;
        if (world.Equipped(body, suit)) {
            continue;
        }
        ASSERT_TRUE(world.Equipped(body, clothesDummy)) << where;
        ASSERT_TRUE(world.Equipped(body, suitDummy)) << where;
        ASSERT_TRUE(world.RefHasKeyword(body, "QVStateLooted")) << where;
    }
    EXPECT_GT(reached, 5u);
    EXPECT_LT(reached, kEnoughRuns);
}

} // namespace
