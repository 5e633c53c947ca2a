// The sim's own checks and answers: reader locks, game strings, the console's
// effects, the companion script's delayed keywords and loading screens.
#include "BoundWorld.h"
#include "DataFile.h"
#include "Utility/ConsoleCommands.h"
#include "host/Walks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The starting point of each test below: player and guard in one cell, the guard wearing the
// single outfit 0x3f. The guard is given no form ID here, yet tests write 0x100001 for it, so it
// has to stay the first character created.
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
        // Script answers for this guard come on the second frame boundary after a request, unless
        // a test replaces them with SetAnswers.
        traits.answers.delay = 2;
        guard = world->AddCharacter(traits);
        world->AddItem(guard, outfit, 1, true);
    }
};

// Taking a lock is no violation in itself; it becomes one when a boundary finds it still held.
// That is why the list is checked both before and after the boundary.
TEST(WorldLocks, AWalkThatNeverUnlocksFailsAtTheBoundary) {
    Stage stage;
    host::Operations().LockRead(&stage.guard->inventory->lock);
    EXPECT_TRUE(stage.world->Violations().empty());
    stage.world->Boundary(true);
    ASSERT_EQ(stage.world->Violations().size(), 1u);
    EXPECT_NE(stage.world->Violations()[0].find("never unlocked"), std::string::npos);
}

// Needs no boundary: an unlock without a matching lock is reported at once.
TEST(WorldLocks, UnlockingWhatWasNotLockedFails) {
    Stage stage;
    host::Operations().UnlockRead(&stage.cell->referencesLock);
    ASSERT_EQ(stage.world->Violations().size(), 1u);
    EXPECT_NE(stage.world->Violations()[0].find("does not hold"), std::string::npos);
}

// Both walks have something to visit, the outfit in the inventory and the references in the cell,
// so the callback really throws while the read lock is held. The exception must reach the caller
// and the lock must be released on the way out.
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
    // Checked before the boundary as well, so that a leaked lock shows up directly and not only as
    // a violation.
    EXPECT_EQ(stage.world->LocksHeld(), 0u);
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->Violations().empty());
}

// The handle is deliberately left unreleased, and Boundary(false) is enough to report it.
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

    // Three commands wait for one boundary. The count of 99 takes the single outfit the guard has,
    // and EquipItem names clothes the guard does not hold, so one is added before it is put on.
    RemoveItemCommand(ref, 0x3f, 99);
    AddItemCommand(RE::kPlayerFormID, 0x3f);
    EquipItemCommand(ref, stage.world->FindForm("Dummy_Normal_Clothes")->formID);
    stage.world->Boundary(false);
    EXPECT_EQ(stage.world->ItemCount(stage.guard, stage.outfit), 0u);
    EXPECT_EQ(stage.world->ItemCount(stage.world->Player(), stage.outfit), 1u);
    EXPECT_TRUE(stage.world->Equipped(stage.guard, stage.world->FindForm("Dummy_Normal_Clothes")));
}

// What the game never does fails the run; a RemoveItem of more than is held
// takes what there is, which the routes' count of 99 relies on.
struct ImpossibleLine {
    const char* name;
    const char* line;
    const char* violation; // "" for none
    // Outfits the guard holds afterwards, starting from one. A line that is a violation must
    // change nothing and leave 1.
    std::uint32_t outfitsAfter;
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages;
// without it, the struct would be shown as raw bytes.
void PrintTo(const ImpossibleLine& row, std::ostream* out) {
    *out << row.name;
}

class WorldImpossible : public ::testing::TestWithParam<ImpossibleLine> {};

TEST_P(WorldImpossible, FlagsOnlyWhatTheGameNeverDoes) {
    Stage stage;
    // Pistol and Cap exist as forms but the guard holds neither, so the rows fail for what they
    // ask and not for an unknown ID.
    stage.world->AddWeapon("Pistol", {}, 0x40);
    stage.world->AddArmor("Cap", {"ArmorTypeApparelHead"}, 0x41);
    std::vector<std::string> transcript;
    stage.world->SetTranscript([&](const std::string& line) { transcript.push_back(line); });
    // The row's text goes straight to the console, without a command function, and like any other
    // line it takes effect at the boundary.
    stage.world->Execute(GetParam().line);
    stage.world->Boundary(false);

    const std::string expected = GetParam().violation;
    if (expected.empty()) {
        EXPECT_TRUE(stage.world->Violations().empty());
    } else {
        ASSERT_EQ(stage.world->Violations().size(), 1u);
        EXPECT_EQ(stage.world->Violations()[0], expected);
        // The violation also has to be the last transcript line, marked with an exclamation mark,
        // so that a reader of the transcript sees it below the command that caused it.
        EXPECT_EQ(transcript.back(), "    ! " + expected);
    }
    EXPECT_EQ(stage.world->ItemCount(stage.guard, stage.outfit), GetParam().outfitsAfter);
}

// Expected texts are compared in full, so changing the wording of a violation means changing these
// rows. The last two rows are allowed lines: taking 99 of one leaves 0, and adding one makes 2.
INSTANTIATE_TEST_SUITE_P(
    Console, WorldImpossible,
    ::testing::Values(
        ImpossibleLine{"EquipWeapon", "0x100001.EquipItem 0x40",
                       "EquipItem of Pistol(0x40), which is not an armor, on Guard(0x100001)", 1},
        ImpossibleLine{"UnequipNotHeld", "0x100001.UnequipItem 0x41",
                       "UnequipItem of Cap(0x41) on Guard(0x100001), which does not hold it", 1},
        ImpossibleLine{"AddNone", "0x100001.additem 0x3f 0",
                       "additem of Outfit(0x3f) on Guard(0x100001) with the count 0: a count below 1", 1},
        ImpossibleLine{"RemoveNegative", "0x100001.RemoveItem 0x3f -1",
                       "RemoveItem of Outfit(0x3f) on Guard(0x100001) with the count -1: a count below 1", 1},
        ImpossibleLine{"RemoveMoreThanHeld", "0x100001.RemoveItem 0x3f 99", "", 0},
        ImpossibleLine{"AddOne", "0x100001.additem 0x3f 1", "", 2}));

// An armor's slots come from its type keywords. The guard starts with an outfit, cap, suit and
// badge on together, since no two of them share a slot; each later step then puts on one more
// armor and checks what had to come off.
TEST(WorldSlots, EquippingTakesOffWhatSharesASlotAndNothingElse) {
    Stage stage;
    auto* cap = stage.world->AddArmor("Cap", {"ArmorTypeApparelHead"}, 0x41);
    auto* badge = stage.world->AddArmor("Badge", {}, 0x42);
    auto* suit = stage.world->AddArmor("Suit", {"ArmorTypeSpacesuitBody"}, 0x43);
    auto* overall =
        stage.world->AddArmor("Overall", {"ArmorTypeApparelOrNakedBody", "ArmorTypeSpacesuitBody"}, 0x44);
    auto* other = stage.world->AddArmor("Other_Badge", {}, 0x45);
    stage.world->AddItem(stage.guard, cap, 1, true);
    stage.world->AddItem(stage.guard, badge, 1, true);
    stage.world->AddItem(stage.guard, suit, 1, true);
    std::vector<std::string> transcript;
    stage.world->SetTranscript([&](const std::string& line) { transcript.push_back(line); });

    EquipItemCommand(stage.guard->formID, stage.world->FindForm("Dummy_Normal_Clothes")->formID);
    stage.world->Boundary(false);
    EXPECT_FALSE(stage.world->Equipped(stage.guard, stage.outfit));
    EXPECT_EQ(stage.world->ItemCount(stage.guard, stage.outfit), 1u) << "taken off, not taken away";
    EXPECT_TRUE(stage.world->Equipped(stage.guard, cap));
    EXPECT_TRUE(stage.world->Equipped(stage.guard, suit));
    // The order matters as well: the missing item is added first, then the outfit that shares its
    // slot comes off, and only then do the clothes go on.
    EXPECT_THAT(transcript,
                ::testing::ElementsAre("console: 0x100001.EquipItem 0x90002c",
                                       "    + item Dummy_Normal_Clothes(0x90002c) x1 to Guard(0x100001)",
                                       "    - equip Outfit(0x3f) on Guard(0x100001)",
                                       "    + equip Dummy_Normal_Clothes(0x90002c) on Guard(0x100001)"));

    // Adding an item as equipped follows the same slot rule, and does so at once, without a
    // boundary. Two badges without a type keyword can be worn together.
    stage.world->AddItem(stage.guard, other, 1, true);
    EXPECT_TRUE(stage.world->Equipped(stage.guard, badge)) << "no type keyword, no slot";

    // Overall has both the clothes and the spacesuit type, so it displaces the dummy clothes and
    // the suit in one step, while the cap on its head slot stays.
    stage.world->AddItem(stage.guard, overall, 1, true);
    EXPECT_FALSE(stage.world->Equipped(stage.guard, stage.world->FindForm("Dummy_Normal_Clothes")));
    EXPECT_FALSE(stage.world->Equipped(stage.guard, suit)) << "an armor of two types takes both slots";
    EXPECT_TRUE(stage.world->Equipped(stage.guard, cap));
    EXPECT_TRUE(stage.world->Violations().empty());
}

TEST(WorldSlots, EveryDataFileSuitCoversTheOneSlotOfItsKind) {
    Stage stage;
    const std::uint32_t body = sim::ArmorSlots({"ArmorTypeApparelOrNakedBody"});
    const std::uint32_t spacesuit = sim::ArmorSlots({"ArmorTypeSpacesuitBody"});
    for (const sim::DataFileArmor& suit : sim::kDataFileArmors) {
        const std::string name = suit.editorID;
        // The name ending decides what is expected: _Clothes means the body slot, any other name
        // the spacesuit slot. A new data file armor must follow this naming or the test fails.
        const bool clothes = name.ends_with("_Clothes");
        // Compared for equality, so a suit that covers an additional slot fails too.
        EXPECT_EQ(stage.world->Slots(stage.world->FindForm(name)), clothes ? body : spacesuit) << name;
    }
}

TEST(WorldScript, CandidateAnswersArriveAfterTheChosenFrames) {
    Stage stage;
    // With the delay of 2, the first frame boundary shows nothing and the second brings the ready
    // keyword together with the verdict.
    CallAddKeywordForCandidates(stage.guard->formID, false);
    stage.world->Boundary(true);
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVConditionOK"));

    // Removal has no delay set here: the next boundary clears both keywords, even one that is
    // Boundary(false).
    CallRemoveCandidateKeywords(stage.guard->formID);
    stage.world->Boundary(false);
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVConditionOK"));
}

TEST(WorldScript, ACharacterThatNeverAnswersGetsNoKeyword) {
    Stage stage;
    sim::ScriptAnswers never;
    never.verdict = sim::Answer::kNever;
    // SetAnswers replaces the guard's answers from Stage as a whole, including the delay.
    stage.world->SetAnswers(stage.guard, never);
    CallAddKeywordForLoot(stage.guard->formID);
    // Ten frames are far more than the two after which an answer arrives elsewhere, so a late
    // answer is not mistaken for none.
    for (int i = 0; i < 10; ++i) {
        stage.world->Boundary(true);
    }
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
}

// A slower script: keyword calls late by their own delays but in the order sent, an answer after
// the calls sent before its request.
TEST(WorldScript, KeywordCallsTakeEffectLateButInTheOrderSent) {
    Stage stage;
    sim::ScriptAnswers slow;
    // A keyword call without delay would take effect at the first boundary, so a delay of 3 means
    // the fourth. The removal with delay 0 may not overtake it and waits too. It must also run
    // before the answer sent last, or it would clear the ready keyword that the fourth entry
    // expects.
    slow.keywordDelay = {{"QVAddKeywordFromSFSE", 3}, {"RemoveCandidateKeywords", 0}};
    stage.world->SetAnswers(stage.guard, slow);
    CallQVAddKeywordFromSFSE(stage.guard->formID, "QVStateLooted");
    CallRemoveCandidateKeywords(stage.guard->formID);
    CallAddKeywordForLoot(stage.guard->formID);
    std::vector<std::pair<bool, bool>> seen; // looted, answered
    for (int i = 0; i < 5; ++i) {
        stage.world->Boundary(true);
        seen.emplace_back(stage.world->RefHasKeyword(stage.guard, "QVStateLooted"),
                          stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    }
    // The answer (due after 2 frames) waits for the keyword call sent before it, 3 frames late.
    EXPECT_THAT(seen, ::testing::ElementsAre(std::pair{false, false}, std::pair{false, false},
                                             std::pair{false, false}, std::pair{true, true},
                                             std::pair{true, true}));
    EXPECT_TRUE(stage.world->Violations().empty());
}

TEST(WorldScript, AnswerSplitMovesKeywordsAroundTheReadyKeyword) {
    Stage stage;
    sim::ScriptAnswers split;
    split.showSuit = true;
    // Offsets count in frames from the ready keyword, which is due at the second boundary: -1 puts
    // the suit keyword at the first, 1 puts the verdict at the third.
    split.answerSplit = {{"QVConditionShouldShowSuit", -1}, {"QVConditionOK", 1}};
    stage.world->SetAnswers(stage.guard, split);
    CallAddKeywordForCandidates(stage.guard->formID, false);
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVConditionShouldShowSuit"));
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    EXPECT_FALSE(stage.world->RefHasKeyword(stage.guard, "QVConditionOK"));
    EXPECT_TRUE(stage.world->Violations().empty()) << "ahead of the ready keyword keeps the contract";
    stage.world->Boundary(true);
    EXPECT_TRUE(stage.world->RefHasKeyword(stage.guard, "QVConditionOK"));
    // Only the keyword that follows the ready one is a violation. Code that acts on the ready
    // keyword would have read the answer without it.
    EXPECT_THAT(stage.world->Violations(),
                ::testing::ElementsAre(::testing::HasSubstr("timing rule (b): QVConditionOK on Guard")));
}

TEST(WorldScript, NeverAnswerSkipsOnlyTheNthRequestOfItsKind) {
    Stage stage;
    sim::ScriptAnswers skip;
    skip.delay = 0;
    // Skips the second AddKeywordForLoot request. The first and third are answered, and so is the
    // candidate request, which is the fourth overall but the first of its kind.
    skip.neverAnswer = {{"AddKeywordForLoot", 2}};
    stage.world->SetAnswers(stage.guard, skip);
    std::vector<bool> answered;
    for (int request = 1; request <= 3; ++request) {
        CallAddKeywordForLoot(stage.guard->formID);
        stage.world->Boundary(true);
        stage.world->Boundary(true);
        answered.push_back(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
        // Clears the ready keyword between requests; left in place, the answer to the first would
        // make the skipped second look answered.
        CallRemoveCandidateKeywords(stage.guard->formID);
        stage.world->Boundary(true);
    }
    CallAddKeywordForCandidates(stage.guard->formID, false); // another kind, counted apart
    stage.world->Boundary(true);
    stage.world->Boundary(true);
    answered.push_back(stage.world->RefHasKeyword(stage.guard, "QVCandidateCheckReady"));
    EXPECT_THAT(answered, ::testing::ElementsAre(true, false, true, true));
}

TEST(WorldLoading, ALoadingScreenFreesOnlyReferencesOutsideTheArrivalCell) {
    Stage stage;
    auto* ship = stage.world->AddCell("Ship");
    sim::CharacterDescription traits;
    traits.editorID = "Pilot";
    traits.cell = ship;
    auto* pilot = stage.world->AddCharacter(traits);
    // The player now shares the pilot's cell and the guard is left behind, but only a loading
    // screen frees what is outside the arrival cell.
    stage.world->Move(stage.world->Player(), ship, {0, 0, 0});
    EXPECT_TRUE(stage.world->IsLive(stage.guard)) << "moving without a loading screen frees nothing";

    stage.world->LoadingScreen(ship, {0, 0, 0});
    EXPECT_FALSE(stage.world->IsLive(stage.guard));
    EXPECT_TRUE(stage.world->IsLive(pilot));
    EXPECT_TRUE(stage.world->IsLive(stage.world->Player()));
    EXPECT_TRUE(stage.world->IsLive(stage.outfit)) << "forms are never freed";
    EXPECT_EQ(stage.world->FindForm(0x100001u), nullptr);
    // Uses the literal ID because the guard has been freed and its pointer must not be read any
    // more. The line is well formed, but its reference is gone, so the console refuses it.
    CallAddKeywordForLoot(0x100001);
    EXPECT_TRUE(stage.world->Console().back().rejected);
}

} // namespace
