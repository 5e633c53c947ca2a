// The sim's own checks and answers: reader locks, game strings, the console's
// effects, the companion script's delayed keywords and loading screens.
#include "BoundWorld.h"
#include "Utility/ConsoleCommands.h"
#include "host/Walks.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct Stage {
    sim::BoundWorld world;
    RE::TESObjectCELL* cell = nullptr;
    RE::TESObjectARMO* outfit = nullptr;
    RE::TESObjectREFR* guard = nullptr;

    Stage() {
        world->InstallDataFile();
        cell = world->AddCell("Bar");
        world->CreatePlayer(cell);
        outfit = world->AddArmor("Outfit", {"ArmorTypeApparelOrNakedBody"}, 0x3f);
        sim::CharacterDescription traits;
        traits.editorID = "Guard";
        traits.answers.delay = 2;
        guard = world->AddCharacter(traits);
        world->AddItem(guard, outfit, 1, true);
    }
};

TEST(WorldLocks, AWalkThatNeverUnlocksFailsAtTheBoundary) {
    Stage stage;
    host::Operations().LockRead(&stage.guard->inventory->lock);
    EXPECT_TRUE(stage.world->Violations().empty());
    stage.world->Boundary(true);
    ASSERT_EQ(stage.world->Violations().size(), 1u);
    EXPECT_NE(stage.world->Violations()[0].find("never unlocked"), std::string::npos);
}

TEST(WorldLocks, UnlockingWhatWasNotLockedFails) {
    Stage stage;
    host::Operations().UnlockRead(&stage.cell->referencesLock);
    ASSERT_EQ(stage.world->Violations().size(), 1u);
    EXPECT_NE(stage.world->Violations()[0].find("does not hold"), std::string::npos);
}

TEST(WorldLocks, WalksStayBalancedWhenTheCallbackThrows) {
    Stage stage;
    EXPECT_THROW(host::ForEachInventoryItem(stage.guard,
                                            [](RE::BGSInventoryItem&) -> host::ForEachResult {
                                                throw std::runtime_error("callback failed");
                                            }),
                 std::runtime_error);
    EXPECT_THROW(host::ForEachReference(stage.cell,
                                        [](RE::TESObjectREFR*) -> host::ForEachResult {
                                            throw std::runtime_error("callback failed");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(stage.world->LocksHeld(), 0u);
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->Violations().empty());
}

TEST(WorldStrings, AGameStringNeverReleasedFails) {
    Stage stage;
    RE::GameString handle{};
    host::Operations().MakeGameString(&handle, "Outfit", 0);
    stage.world->Boundary(false);
    ASSERT_EQ(stage.world->Violations().size(), 1u);
}

TEST(WorldConsole, ReferenceCommandsMoveItemsAtTheNextBoundary) {
    Stage stage;
    const RE::FormID ref = stage.guard->formID;
    UnequipItemCommand(ref, 0x3f);
    EXPECT_TRUE(stage.world->Equipped(stage.guard, stage.outfit)) << "no change before the boundary";
    stage.world->Boundary(false);
    EXPECT_FALSE(stage.world->Equipped(stage.guard, stage.outfit));

    RemoveItemCommand(ref, 0x3f, 99);
    AddItemCommand(RE::kPlayerFormID, 0x3f);
    EquipItemCommand(ref, stage.world->FindForm("Dummy_Normal_Clothes")->formID);
    stage.world->Boundary(false);
    EXPECT_EQ(stage.world->ItemCount(stage.guard, stage.outfit), 0u);
    EXPECT_EQ(stage.world->ItemCount(stage.world->Player(), stage.outfit), 1u);
    EXPECT_TRUE(stage.world->Equipped(stage.guard, stage.world->FindForm("Dummy_Normal_Clothes")));
}

TEST(WorldScript, CandidateAnswersArriveAfterTheChosenFrames) {
    Stage stage;
    CallAddKeywordForCandidates(stage.guard->formID, false);
    stage.world->Boundary(true);
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVConditionOK"));

    CallRemoveCandidateKeywords(stage.guard->formID);
    stage.world->Boundary(false);
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVConditionOK"));
}

TEST(WorldScript, ACharacterThatNeverAnswersGetsNoKeyword) {
    Stage stage;
    sim::ScriptAnswers never;
    never.verdict = sim::Answer::kNever;
    stage.world->SetAnswers(stage.guard, never);
    CallAddKeywordForLoot(stage.guard->formID);
    for (int i = 0; i < 10; ++i) {
        stage.world->Boundary(true);
    }
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
}

TEST(WorldLoading, ALoadingScreenFreesOnlyReferencesOutsideTheArrivalCell) {
    Stage stage;
    auto* ship = stage.world->AddCell("Ship");
    sim::CharacterDescription traits;
    traits.editorID = "Pilot";
    traits.cell = ship;
    auto* pilot = stage.world->AddCharacter(traits);
    stage.world->Move(stage.world->Player(), ship, {0, 0, 0});
    EXPECT_TRUE(stage.world->IsLive(stage.guard)) << "moving without a loading screen frees nothing";

    stage.world->LoadingScreen(ship, {0, 0, 0});
    EXPECT_FALSE(stage.world->IsLive(stage.guard));
    EXPECT_TRUE(stage.world->IsLive(pilot));
    EXPECT_TRUE(stage.world->IsLive(stage.world->Player()));
    EXPECT_TRUE(stage.world->IsLive(stage.outfit)) << "forms are never freed";
    EXPECT_EQ(stage.world->FindForm(0x100001u), nullptr);
    CallAddKeywordForLoot(0x100001);
    EXPECT_TRUE(stage.world->Console().back().rejected);
}

} // namespace
