/*
 * Pins how a character's stage is derived, stored, changed and dropped. The first look at a
 * character works the stage out from state keywords, worn suits and death and stores it in
 * MemberMap; later looks return the stored value, and SetStage replaces it while sending console
 * commands for the stages that have a keyword. Housekeeping then removes members that are due to
 * leave or have lost their form ID. The last tests cover DialogMap and KeytappedMap, which hold
 * selected characters apart from MemberMap. Console and log texts are compared literally, so a
 * change of wording there breaks these tests.
 */
#include "support/TestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

class StageModel : public StrippingWorld {};

struct KeywordStageCase {
    std::vector<std::string> keywords;
    Stage expected;
};

// The later stage wins when several keywords are present: corpsed over looted, looted over an
// answered candidate check. QVConditionOK alone gives no stage, as a verdict counts only together
// with the ready keyword.
TEST_F(StageModel, KeywordsGiveTheStageByPriority) {
    const std::vector<KeywordStageCase> cases{
        {{}, kNone},
        {{"QVCandidateCheckReady"}, kLootCandidate},
        {{"QVStateLooted"}, kLooted},
        {{"QVStateCorpsed"}, kCorpsed},
        {{"QVStateLooted", "QVStateCorpsed"}, kCorpsed},
        {{"QVCandidateCheckReady", "QVStateLooted"}, kLooted},
        {{"QVConditionOK"}, kNone},
    };
    for (const KeywordStageCase& entry : cases) {
        // A new body for each case, so that keywords tagged for one case do not add up in the
        // next.
        RE::TESObjectREFR* body = game.Character("Body", room);
        for (const std::string& keyword : entry.keywords) {
            game.Tag(body, keyword);
        }
        EXPECT_EQ(GetStageFromKeyword(body), entry.expected) << ::testing::PrintToString(entry.keywords);
    }
}

TEST_F(StageModel, AKeywordMissingFromTheMapCountsAsNotCarried) {
    RE::TESObjectREFR* body = game.Character("Body", room);
    game.Tag(body, "QVStateLooted");
    // The body still carries the keyword; only the lookup by name is gone. The stage must fall
    // back to kNone rather than fail on the absent entry.
    KeywordMap.erase("QVStateLooted");
    EXPECT_EQ(GetStageFromKeyword(body), kNone);
}

TEST_F(StageModel, WornSuitsGiveTheStageCorpseSuitFirst) {
    RE::TESObjectARMO* dummy = game.Armor("Dummy_Normal_Clothes", {"QVDontStripThis"});
    RE::TESObjectARMO* corpse =
        game.Armor("Dummy_CorpseFrozen_Clothes", {"QVCorpseFrozen", "QVDontStripThis"});
    RE::TESObjectARMO* jacket = Clothes("Jacket");

    RE::TESObjectREFR* both = game.Character("Both", room);
    // The ordinary dummy is given first, yet the corpse suit decides the stage.
    game.Give(both, dummy);
    game.Give(both, corpse);
    RE::TESObjectREFR* dummyOnly = game.Character("DummyOnly", room);
    game.Give(dummyOnly, dummy);
    RE::TESObjectREFR* carried = game.Character("Carried", room);
    // Given without being equipped: a dummy that lies in the inventory says nothing about the
    // stage, and the worn jacket is no dummy.
    game.Give(carried, dummy, 1, false);
    game.Give(carried, jacket);

    EXPECT_EQ(GetStageFromArmor(both), kCorpsed);
    EXPECT_EQ(GetStageFromArmor(dummyOnly), kLooted);
    EXPECT_EQ(GetStageFromArmor(carried), kNone);
    EXPECT_EQ(GetStageFromArmor(nullptr), kNone);
    EXPECT_TRUE(log.Contains("  ERROR!! GetStageFromArmor: member is null"));
}

TEST_F(StageModel, FirstSightEntersTheMemberWithWhatTheGameRemembers) {
    RE::TESObjectREFR* corpsed = game.Character("Corpsed", room);
    game.Tag(corpsed, "QVStateCorpsed");
    // Dead as well as tagged, to show that the keyword outranks plain death, which would give
    // kDead.
    game.Kill(corpsed);
    RE::TESObjectREFR* dead = game.Character("Dead", room);
    game.Kill(dead);
    RE::TESObjectREFR* living = game.Character("Living", room);
    RE::TESObjectREFR* dressed = game.Character("Dressed", room);
    // This character is never killed, so kLooted can come only from the worn suit.
    game.Give(dressed, game.Armor("Dummy_Normal_Clothes", {"QVDontStripThis"}));

    EXPECT_EQ(GetStageFromDetails(corpsed), kCorpsed);
    EXPECT_EQ(GetStageFromDetails(dead), kDead);
    EXPECT_EQ(GetStageFromDetails(living), kNone);
    EXPECT_EQ(GetStageFromDetails(dressed), kLooted);
    // Every look enters the character, including the living one, whose stored stage is kNone. An
    // entry in MemberMap therefore does not mean that a stage was found.
    EXPECT_EQ(MemberMap.size(), 4u);
    EXPECT_EQ(MemberMap.at(living), kNone);
}

TEST_F(StageModel, AMemberKeepsItsStoredStageWhateverItCarriesLater) {
    RE::TESObjectREFR* body = game.Character("Body", room);
    game.Kill(body);
    // This first call is what stores kDead; the keyword added afterwards is no longer read,
    // because the stored stage is returned first.
    ASSERT_EQ(GetStageFromDetails(body), kDead);
    game.Tag(body, "QVStateCorpsed");
    EXPECT_EQ(GetStageFromDetails(body), kDead);
}

TEST_F(StageModel, SetStageWritesTheStageKeywordEveryTime) {
    RE::TESObjectREFR* body = game.Character("Body", room);
    game.Kill(body);
    // The console command carries the form ID in decimal, while the log writes the same ID in hex.
    const std::string id = std::to_string(body->formID);
    const std::string hex = fmt::format("0x{:x}", body->formID);

    // The body has no MemberMap entry yet, and the log still shows from:1, so the call itself
    // finds the stage of a dead body before it changes it.
    SetStage(body, kLooted, "Test");
    SetStage(body, kLooted, "Again");
    SetStage(body, kCorpsed, "Test");
    SetStage(body, kCompleted, "Test");

    const std::string looted = "cgf \"zzQuorvane.QVAddKeywordFromSFSE\" \"" + id + "\" \"QVStateLooted\"";
    const std::string corpsed = "cgf \"zzQuorvane.QVAddKeywordFromSFSE\" \"" + id + "\" \"QVStateCorpsed\"";
    // Four calls give three commands: the repeated kLooted is sent again although the stage goes
    // from 4 to 4, and kCompleted has no keyword to write.
    EXPECT_THAT(game.Console(), ElementsAre(looted, looted, corpsed));
    EXPECT_EQ(MemberMap.at(body), kCompleted);
    EXPECT_TRUE(log.Contains("SetStage: member:Body(" + hex + ") from:1 to:4: debugMsg:Test"));
    EXPECT_TRUE(log.Contains("SetStage: member:Body(" + hex + ") from:4 to:4: debugMsg:Again"));
    // The Done line reads the stage back after storing it, so the step to kCompleted shows 6 on
    // both sides.
    EXPECT_TRUE(log.Contains("SetStage: Done. member:Body(" + hex + ") from:6 to:6"));
}

TEST_F(StageModel, SetStageOnAnInvalidMemberDoesNothing) {
    RE::TESObjectREFR* unnamed = game.Character("Unnamed", room);
    unnamed->formID = 0;
    SetStage(unnamed, kLooted, "Test");
    SetStage(nullptr, kLooted, "Test");
    EXPECT_THAT(game.Console(), IsEmpty());
    // An invalid member must not be entered either, or a null key would stay in the map for later
    // passes.
    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_TRUE(log.Contains("  ERROR!! SetStage: member is 0x0"));
    EXPECT_TRUE(log.Contains("  ERROR!! SetStage: member is null"));
}

TEST_F(StageModel, HousekeepingDropsLeaversAndInvalidMembers) {
    RE::TESObjectREFR* staying = game.Character("Staying", room);
    RE::TESObjectREFR* leaving = game.Character("Leaving", room);
    RE::TESObjectREFR* broken = game.Character("Broken", room);
    MemberMap[staying] = kLootWaiting;
    MemberMap[leaving] = kReadyForHouseKeep;
    MemberMap[broken] = kLooted;
    // Zeroed only after the entry is made. The map is keyed by pointer, so the entry stays until
    // something checks the form ID.
    broken->formID = 0;

    RemoveUnnecessaryMember();
    // RemoveUnnecessaryMember goes by stage alone: three members become two, and the broken one is
    // still among them.
    EXPECT_EQ(MemberMap.size(), 2u);
    EXPECT_FALSE(MemberMap.contains(leaving));

    // Listing the members is what drops the one with form ID 0, so this call changes MemberMap as
    // well as reading it.
    EXPECT_THAT(GetTargetBodiesAll(), ElementsAre(staying));
    EXPECT_THAT(MemberMap, ::testing::SizeIs(1));
    EXPECT_TRUE(log.Contains("  ERROR!! GetTargetBodiesAll: member is 0x0"));

    RemoveUnnecessaryMember();
    EXPECT_EQ(MemberMap.size(), 1u);
}

// The null or 0x0 errors belong to bad entries, not to an empty map.
TEST_F(StageModel, AnEmptyMemberMapListsNothingAndLogsNothing) {
    EXPECT_THAT(GetTargetBodiesAll(), IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(StageModel, RemoveFromSelectionTouchesOnlyTheMapTheSpeakerKeywordNames) {
    RE::TESObjectREFR* speaker = game.Character("Speaker", room);
    game.Tag(speaker, "QVIAMSpeaker");
    RE::TESObjectREFR* tapped = game.Character("Tapped", room);
    // Both characters are put in both maps, so an erase from the wrong map would show. The speaker
    // keyword selects DialogMap; without it KeytappedMap is used.
    DialogMap[speaker] = true;
    KeytappedMap[speaker] = true;
    KeytappedMap[tapped] = true;
    DialogMap[tapped] = true;

    RemoveFromSelection(speaker);
    RemoveFromSelection(tapped);
    // A null character is ignored and leaves both maps as they are.
    RemoveFromSelection(nullptr);

    EXPECT_THAT(DialogMap, UnorderedElementsAre(::testing::Key(tapped)));
    EXPECT_THAT(KeytappedMap, UnorderedElementsAre(::testing::Key(speaker)));
}

TEST_F(StageModel, DumpSelectionMapListsTheChosenMap) {
    RE::TESObjectREFR* tapped = game.Character("Tapped", room);
    KeytappedMap[tapped] = true;
    // True chooses DialogMap, which is empty here and prints just its heading.
    DumpSelectionMap(true);
    DumpSelectionMap(false);
    EXPECT_THAT(log.Lines(),
                ElementsAre("DialogMap:", "KeytappedMap:", fmt::format("\tTapped(0x{:x})", tapped->formID)));
}

// An editor ID is the game's text: a line break in it is written escaped, and forges no line.
TEST_F(StageModel, AnEditorIDWithALineBreakStaysOnItsLine) {
    // The newline and the tab must each come out as a backslash and a letter, leaving one log
    // entry for the character.
    RE::TESObjectREFR* tapped = game.Character("Tap\n\tped", room);
    KeytappedMap[tapped] = true;
    DumpSelectionMap(false);
    EXPECT_THAT(log.Lines(),
                ElementsAre("KeytappedMap:", fmt::format("\tTap\\n\\tped(0x{:x})", tapped->formID)));
}

} // namespace
