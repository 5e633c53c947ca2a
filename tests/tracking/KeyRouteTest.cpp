/*
 * Follows a key press or a dialogue through to a stripped character in a simulated game, judging
 * mainly by console commands and shared maps. A request enters the character in CandidateMap and
 * asks the script for a check. The script's answer is keywords, which the tests tag by hand;
 * collection then moves approved characters to KeytappedMap or DialogMap, and ProcessByKey strips
 * them. The maps, caches, cooldown and log level are globals, so loops over cases must reset what
 * the previous case left. The closing tests check that FinishStoppedStrips settles what
 * OwedDressings still holds.
 */
#include "BoundWorld.h"
#include "Utility/Log.h"
#include "schedule/Worker.h"
#include "support/AllocationFailure.h"
#include "support/TestWorld.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::UnorderedElementsAre;

namespace {

class KeyRoute : public StrippingWorld {
  protected:
    void SetUp() override {
        StrippingWorld::SetUp();
        dummy = Furnish(game);
        RefreshPlayerRef();
    }
    // The route's keywords and the data file's dummy suits; gives the clothes dummy.
    static RE::TESObjectARMO* Furnish(TestWorld& into) {
        for (const char* keyword : {"QVCandidateCheckReady", "QVConditionOK", "QVConditionNG", "QVIAMSpeaker",
                                    "QVConditionShouldShowSuit", "QVCorpseCheckReady", "QVStateLooted"}) {
            into.Keyword(keyword);
        }
        RE::TESObjectARMO* clothes =
            into.Armor("Dummy_Normal_Clothes", {"QVDontStripThis", "ArmorTypeApparelOrNakedBody"});
        into.Armor("Dummy_Normal_Spacesuit", {"QVDontStripThis", "ArmorTypeSpacesuitBody"});
        return clothes;
    }
    RE::TESObjectREFR* Dressed(const std::string& name) {
        RE::TESObjectREFR* character = game.Character(name, room);
        game.Give(character, Clothes(name + "Jacket"));
        return character;
    }
    // The exact command a request sends. The form id is printed in decimal here, while the
    // EquipItem style commands use 0x and hex, so the two forms cannot share a helper. The flag is
    // true for a forced request and for a dead character, even one that was not forced.
    std::string Candidates(RE::TESObjectREFR* character, bool forcedOrDead) {
        return fmt::format("cgf \"zzQuorvane.AddKeywordForCandidates\" \"{}\" \"{}\" \"true\"",
                           character->formID, forcedOrDead);
    }
    // The script carrying out RemoveCandidateKeywords.
    void ClearAnswer(RE::TESObjectREFR* character) {
        for (const char* keyword :
             {"QVCandidateCheckReady", "QVConditionOK", "QVConditionNG", "QVConditionShouldShowSuit"}) {
            game.Untag(character, keyword);
        }
    }
    std::string RemoveCandidates(RE::TESObjectREFR* character) {
        return fmt::format("cgf \"zzQuorvane.RemoveCandidateKeywords\" {}", character->formID);
    }

    RE::TESObjectARMO* dummy = nullptr;
};

// Each character isolates one reason: no armor, marked armor alone, and unmarked clothes carried
// but not worn all give false. Mixed shows that one unmarked worn piece is enough even beside a
// marked dummy. A null character gives false too.
TEST_F(KeyRoute, OnlyArmorWithoutTheDontStripMarkIsStrippable) {
    RE::TESObjectREFR* bare = game.Character("Bare", room);
    RE::TESObjectREFR* dummyOnly = game.Character("DummyOnly", room);
    game.Give(dummyOnly, dummy);
    RE::TESObjectREFR* carries = game.Character("Carries", room);
    game.Give(carries, Clothes("Spare"), 1, false);
    RE::TESObjectREFR* mixed = game.Character("Mixed", room);
    game.Give(mixed, dummy);
    game.Give(mixed, game.Armor("Helmet", {"ArmorTypeSpacesuitHelmet"}));

    EXPECT_FALSE(HasStrippableArmor(nullptr));
    EXPECT_FALSE(HasStrippableArmor(bare));
    EXPECT_FALSE(HasStrippableArmor(dummyOnly));
    EXPECT_FALSE(HasStrippableArmor(carries));
    EXPECT_TRUE(HasStrippableArmor(mixed));
}

struct RequestCase {
    bool dead;
    bool forced;
    bool useOnCorpses;
    std::optional<bool> flag; // the second argument, or no call at all
};

TEST_F(KeyRoute, RequestCandidateCheckOffersTheDeadOnlyWhenAllowed) {
    // The third case is the telling one: a body with forced false is still sent true, because
    // being dead sets the flag. The fourth is the same body with corpses switched off, which gets
    // neither a command nor a map entry. The last shows that the corpse setting does not hold back
    // the living.
    const std::vector<RequestCase> cases{
        {false, false, true, false},        {false, true, true, true},    {true, false, true, true},
        {true, false, false, std::nullopt}, {false, false, false, false},
    };
    for (const RequestCase& entry : cases) {
        game.ClearConsole();
        CandidateMap.clear();
        Stored(kUseStrippingKeyToCorpse) = entry.useOnCorpses;
        RE::TESObjectREFR* character = Dressed("Npc");
        if (entry.dead) {
            game.Kill(character);
        }
        RequestCandidateCheck(character, entry.forced);
        if (entry.flag) {
            EXPECT_THAT(game.Console(), ElementsAre(Candidates(character, *entry.flag)));
            EXPECT_THAT(CandidateMap, ElementsAre(Key(character)));
        } else {
            EXPECT_THAT(game.Console(), IsEmpty());
            EXPECT_THAT(CandidateMap, IsEmpty());
        }
    }
}

// Who asked decides the entry: a key pick stays one whoever asks again; a dialogue's ask,
// answered or not, becomes whatever the new request is. Every request counts one answer more.
TEST_F(KeyRoute, ARequestKeepsAKeyPickAndRenewsADialoguesAsk) {
    using A = CandidateAsk;
    struct Case {
        std::optional<A> before;
        A asked;
        A after;
    };
    // No earlier entry takes the new asker as it is. A key pick survives a dialogue's request,
    // while an entry that was a dialogue's or is already answered takes over whoever asks now.
    const std::vector<Case> cases{
        {std::nullopt, A::kKey, A::kKey},           {std::nullopt, A::kDialogue, A::kDialogue},
        {A::kKey, A::kDialogue, A::kKey},           {A::kDialogue, A::kKey, A::kKey},
        {A::kAnswered, A::kDialogue, A::kDialogue}, {A::kAnswered, A::kKey, A::kKey},
    };
    for (const Case& entry : cases) {
        CandidateMap.clear();
        RE::TESObjectREFR* character = Dressed("Npc");
        if (entry.before) {
            // One request is already out, so the new one must make the count 2; without an entry
            // it starts at 1.
            CandidateMap[character] = {*entry.before, 1};
        }
        RequestCandidateCheck(character, true, entry.asked);
        EXPECT_EQ(CandidateMap.at(character).ask, entry.after);
        EXPECT_EQ(CandidateMap.at(character).unanswered, entry.before ? 2u : 1u);
    }
}

// An OK answer selects a key pick for the key route in either route, and a dialogue's ask only in
// that dialogue, for its partner. Every answer is collected; an entry with requests still out stays
// for their answers, and one already answered selects nobody. With the key off nobody is selected.
TEST_F(KeyRoute, AnAnswerSelectsByWhoAskedAndWhereItIsCollected) {
    using A = CandidateAsk;
    // The map the character should land in, kKeytapped for KeytappedMap and kDialog for DialogMap.
    // A character must not appear in both, so each case checks the two maps.
    enum class Selected { kNone, kKeytapped, kDialog };
    struct Case {
        const char* what;
        A ask;
        bool inDialogue;
        bool partner;
        Selected selected;
    };
    const std::vector<Case> cases{
        {"key pick in the world", A::kKey, false, false, Selected::kKeytapped},
        {"key pick in a dialogue with it", A::kKey, true, true, Selected::kKeytapped},
        {"dialogue's ask in that dialogue", A::kDialogue, true, true, Selected::kDialog},
        {"dialogue's ask in the world", A::kDialogue, false, true, Selected::kNone},
        {"dialogue's ask, another partner", A::kDialogue, true, false, Selected::kNone},
        {"a later answer to the dialogue", A::kAnswered, true, true, Selected::kNone},
        {"a later answer to the key", A::kAnswered, false, false, Selected::kNone},
    };
    for (const Case& entry : cases) {
        ForgetEveryCharacter();
        RefreshPlayerRef();
        game.ClearConsole();
        RE::TESObjectREFR* character = Dressed("Npc");
        game.Tag(character, "QVCandidateCheckReady");
        game.Tag(character, "QVConditionOK");
        // Two requests are out, so the first answer brings the count to 1 and the entry has to
        // stay, marked kAnswered. The second brings it to 0, and the entry then waits just for its
        // clearing.
        CandidateMap[character] = {entry.ask, 2};
        // Without partner the speaker is some other character, so a dialogue's ask is collected in
        // a dialogue that is not its own.
        CurrentSpeaker = entry.partner ? character : Dressed("Other");

        CollectCheckedCandidates(entry.inDialogue);

        EXPECT_EQ(KeytappedMap.contains(character), entry.selected == Selected::kKeytapped) << entry.what;
        EXPECT_EQ(DialogMap.contains(character), entry.selected == Selected::kDialog) << entry.what;
        // The spacesuit answer is cached for selected characters alone; a collected answer that
        // selects nobody leaves no cache entry behind.
        EXPECT_EQ(ShowSpaceSuitCache.contains(character), entry.selected != Selected::kNone) << entry.what;
        EXPECT_THAT(game.Console(), ElementsAre(RemoveCandidates(character))) << entry.what;
        EXPECT_EQ(CandidateMap.at(character).ask, A::kAnswered) << entry.what;
        EXPECT_EQ(CandidateMap.at(character).unanswered, 1u) << entry.what;

        // The last answer out takes the entry with it, once its clearing is seen carried out.
        ClearAnswer(character);
        // This pass sees the ready keyword gone, so the tags that follow stand for a new answer
        // landing after the clearing. The pass after them uses up the last request but keeps the
        // entry, because the keywords are still on the character. Only the pass after the next
        // ClearAnswer erases it, and that one sends no command.
        CollectCheckedCandidates(entry.inDialogue);
        game.Tag(character, "QVCandidateCheckReady");
        game.Tag(character, "QVConditionOK");
        CollectCheckedCandidates(entry.inDialogue);
        EXPECT_TRUE(CandidateMap.contains(character)) << entry.what;
        ClearAnswer(character);
        game.ClearConsole();
        CollectCheckedCandidates(entry.inDialogue);
        EXPECT_FALSE(CandidateMap.contains(character)) << entry.what;
        EXPECT_THAT(game.Console(), IsEmpty()) << entry.what;
    }
}

// A key switched off at a pause strips nobody, but the answers to the requests it sent are cleared
// in the world and in a dialogue alike; with nothing out the world's key route does nothing.
TEST_F(KeyRoute, WithTheKeyOffAnswersStillOutAreOnlyCleared) {
    RE::TESObjectREFR* picked = Dressed("Picked");
    RE::TESObjectREFR* partner = Dressed("Partner");
    for (RE::TESObjectREFR* character : {picked, partner}) {
        game.Tag(character, "QVCandidateCheckReady");
        game.Tag(character, "QVConditionOK");
    }
    // One entry of each kind, both with an OK answer waiting. The partner is also made the current
    // speaker below, so with the key on both would qualify for selection and the setting is the
    // one thing that holds them back.
    CandidateMap[picked] = {CandidateAsk::kKey, 1};
    CandidateMap[partner] = {CandidateAsk::kDialogue, 1};
    Stored(kStrippingKeyOn) = false;

    CurrentSpeaker = partner;
    State_Dialog();
    EXPECT_THAT(game.Console(), UnorderedElementsAre(RemoveCandidates(picked), RemoveCandidates(partner)));
    EXPECT_THAT(KeytappedMap, IsEmpty());
    EXPECT_THAT(DialogMap, IsEmpty());

    // The entries go once their clearing is seen carried out, with no line of their own.
    game.ClearConsole();
    log.Clear();
    ClearAnswer(picked);
    ClearAnswer(partner);
    State_StrippingByKey();
    EXPECT_THAT(CandidateMap, IsEmpty());
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());

    // The map is empty now, so this frame takes the idle path. It must not even write the usual
    // ProcessByKey lines to the log.
    State_StrippingByKey();
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

// A slow script carries RemoveCandidateKeywords out frames later: until a pass sees the ready keyword
// gone, the answer on the character is the one already seen. With nothing else out it is neither
// cleared again nor read by anyone; with a second request out it is counted (a quick script's second
// answer looks the same), and the answer that lands after the clearing is still this entry's.
TEST_F(KeyRoute, AnAnswerWhoseClearingLagsIsNotTakenForANewOne) {
    struct Case {
        const char* what;
        std::uint32_t requests;
        std::vector<std::string> secondPass; // console of a pass that still sees the first answer
    };
    // Created once and shared by both cases, because the expected console of the second case needs
    // its form id before the loop starts.
    RE::TESObjectREFR* character = Dressed("Npc");
    const std::vector<Case> cases{
        {"nothing else out", 1, {}},
        {"a second request out", 2, {RemoveCandidates(character)}},
    };
    for (const Case& entry : cases) {
        CandidateMap.clear();
        KeytappedMap.clear();
        game.ClearConsole();
        game.Tag(character, "QVCandidateCheckReady");
        game.Tag(character, "QVConditionOK");
        CandidateMap[character] = {CandidateAsk::kKey, entry.requests};

        CollectCheckedCandidates(false);
        EXPECT_THAT(KeytappedMap, ElementsAre(Key(character))) << entry.what;
        // Emptied by hand so that a second selection from the same lagging answer would show up in
        // the passes below.
        KeytappedMap.clear();

        // With two requests, the first collection leaves one out. Pass 0 still sees the old
        // keywords, counts them as the second answer and sends the removal again; passes 1 and 2
        // have nothing left to count and stay silent. With one request, pass 0 is silent as well.
        for (int pass = 0; pass < 3; ++pass) {
            game.ClearConsole();
            CollectCheckedCandidates(false);
            EXPECT_THAT(game.Console(),
                        testing::ElementsAreArray(pass == 0 ? entry.secondPass : std::vector<std::string>{}))
                << entry.what << ", pass " << pass;
            EXPECT_THAT(KeytappedMap, IsEmpty()) << entry.what;
            EXPECT_TRUE(KeyRouteAnswerClearing(character)) << entry.what;
        }
        // Met dead meanwhile: the key route's answer; the body's loot route waits for it to go.
        EXPECT_TRUE(ClearKeyRouteAnswer(character)) << entry.what;
        EXPECT_THAT(game.Console(), ElementsAre(RemoveCandidates(character))) << entry.what;
        EXPECT_TRUE(KeyRouteAnswerClearing(character)) << entry.what;
        game.ClearConsole();

        ClearAnswer(character);
        // The check follows the keywords on the character, not the last pass: it turns false as
        // soon as they are gone, before any collection has run.
        EXPECT_FALSE(KeyRouteAnswerClearing(character)) << entry.what;
        if (entry.requests == 2) {
            // The second request's answer, landing after the clearing: collected, selecting nobody.
            game.Tag(character, "QVCandidateCheckReady");
            game.Tag(character, "QVConditionOK");
            CollectCheckedCandidates(false);
            EXPECT_THAT(game.Console(), ElementsAre(RemoveCandidates(character))) << entry.what;
            EXPECT_THAT(KeytappedMap, IsEmpty()) << entry.what;
            ClearAnswer(character);
        }
        // The entry outlives its count so that a late answer still finds its owner. It is erased
        // here, by the first pass that runs with the keywords gone and nothing more landing.
        CollectCheckedCandidates(false);
        EXPECT_FALSE(CandidateMap.contains(character)) << entry.what;
    }
}

// Four states of an answer, side by side. Ok is ready and approved, so it is selected and cleared.
// Refused is ready with both verdicts, and is cleared without being selected. Undecided is ready
// without a verdict, and Waiting has a verdict without the ready keyword; neither of them is
// touched, and their entries stay for a later pass.
TEST_F(KeyRoute, CollectionMovesAnsweredCandidatesAndWaitsForTheRest) {
    RE::TESObjectREFR* ok = Dressed("Ok");
    game.Tag(ok, "QVCandidateCheckReady");
    game.Tag(ok, "QVConditionOK");
    RE::TESObjectREFR* refused = Dressed("Refused");
    game.Tag(refused, "QVCandidateCheckReady");
    game.Tag(refused, "QVConditionNG");
    game.Tag(refused, "QVConditionOK"); // NG wins
    RE::TESObjectREFR* undecided = Dressed("Undecided");
    game.Tag(undecided, "QVCandidateCheckReady");
    RE::TESObjectREFR* waiting = Dressed("Waiting");
    game.Tag(waiting, "QVConditionOK");
    for (RE::TESObjectREFR* character : {ok, refused, undecided, waiting}) {
        CandidateMap[character] = {CandidateAsk::kKey, 1};
    }

    CollectCheckedCandidates(false);

    EXPECT_THAT(KeytappedMap, ElementsAre(Key(ok)));
    EXPECT_THAT(DialogMap, IsEmpty());
    EXPECT_THAT(game.Console(), UnorderedElementsAre(RemoveCandidates(ok), RemoveCandidates(refused)));
    ClearAnswer(ok);
    ClearAnswer(refused);
    // The first pass just sent the removals. This one sees the keywords of Ok and Refused gone and
    // drops their entries, leaving the two that are still waiting.
    CollectCheckedCandidates(false);
    EXPECT_THAT(CandidateMap, UnorderedElementsAre(Key(undecided), Key(waiting)));
    // The value 2 stands for clothes on and no spacesuit, as the GetArmorClothCombination log line
    // also reports. Like the spacesuit answer, it is cached for the selected character and not for
    // the refused one.
    EXPECT_EQ(ArmorClothCombinationCache.at(ok), 2);
    EXPECT_FALSE(ShowSpaceSuitCache.at(ok));
    EXPECT_FALSE(ShowSpaceSuitCache.contains(refused));
    EXPECT_FALSE(ArmorClothCombinationCache.contains(refused));
}

TEST_F(KeyRoute, CollectionKeepsAnEarlierSpacesuitAnswer) {
    RE::TESObjectREFR* ok = Dressed("Ok");
    game.Tag(ok, "QVCandidateCheckReady");
    game.Tag(ok, "QVConditionOK");
    game.Tag(ok, "QVConditionShouldShowSuit");
    // The keyword just tagged says the suit should show, while the cache already says false.
    // Collection must leave the cached value alone, so it still reads false at the end.
    ShowSpaceSuitCache[ok] = false;
    CurrentSpeaker = ok;
    CandidateMap[ok] = {CandidateAsk::kDialogue, 1};
    CollectCheckedCandidates(true);
    EXPECT_THAT(DialogMap, ElementsAre(Key(ok)));
    EXPECT_FALSE(ShowSpaceSuitCache.at(ok));
}

// The jacket goes through the script's DropObject2, then the dummy is equipped and the effect
// played, in that order. The dummy already worn carries the don't-strip mark and gets no drop
// command. MemberMap stays empty because a living character does not enter the loot route.
TEST_F(KeyRoute, ProcessByKeyStripsTheLivingThroughTheScript) {
    RE::TESObjectREFR* npc = game.Character("Npc", room);
    RE::TESObjectARMO* jacket = Clothes("Jacket");
    game.Give(npc, jacket);
    game.Give(npc, dummy);
    KeytappedMap[npc] = true;
    ShowSpaceSuitCache[npc] = false;

    ProcessByKey(false);

    EXPECT_THAT(
        game.Console(),
        ElementsAre(fmt::format("cgf \"zzQuorvane.DropObject2\" \"{}\" \"{}\" \"10\" \"false\"", npc->formID,
                                jacket->formID),
                    fmt::format("0x{:x}.EquipItem 0x{:x}", npc->formID, dummy->formID),
                    fmt::format("cgf \"zzQuorvane.PlayEffect\" \"{}\" \"0026319b\" \"0.5\"", npc->formID)));
    EXPECT_THAT(KeytappedMap, IsEmpty());
    EXPECT_THAT(MemberMap, IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("Debug: in KeyPressed"));
    EXPECT_EQ(log.Lines().front(), "in ProcessByKey:");
}

// A body is stripped by direct commands instead of the script: unequip, add one to the player at
// 0x14, then remove one from the body. The looted keyword follows the dummy suit, and the effect
// comes last. No spacesuit answer is cached beforehand, and the clothes dummy is still the one
// chosen.
TEST_F(KeyRoute, ProcessByKeyGivesTheDeadsArmorToThePlayerAndLootsTheBody) {
    RE::TESObjectREFR* body = game.Character("Body", room);
    RE::TESObjectARMO* jacket = Clothes("Jacket");
    game.Give(body, jacket);
    game.Kill(body);
    game.Tag(body, "QVIAMSpeaker");
    DialogMap[body] = true;

    ProcessByKey(true);

    const std::string hex = fmt::format("0x{:x}", body->formID);
    const std::string jacketHex = fmt::format("0x{:x}", jacket->formID);
    EXPECT_THAT(
        game.Console(),
        ElementsAre(
            hex + ".UnequipItem " + jacketHex, "0x14.additem " + jacketHex + " 1",
            hex + ".RemoveItem " + jacketHex + " 1", fmt::format("{}.EquipItem 0x{:x}", hex, dummy->formID),
            fmt::format("cgf \"zzQuorvane.QVAddKeywordFromSFSE\" \"{}\" \"QVStateLooted\"", body->formID),
            fmt::format("cgf \"zzQuorvane.PlayEffect\" \"{}\" \"0026319b\" \"0.5\"", body->formID)));
    EXPECT_EQ(MemberMap.at(body), kLooted);
    EXPECT_THAT(DialogMap, IsEmpty());
}

// The speaker keyword steers RemoveFromSelection to the other map; a stripped
// character must not stay selected and be stripped again in the next frame.
TEST_F(KeyRoute, AStrippedCharacterLeavesItsSelectionWhateverItsSpeakerKeyword) {
    struct Case {
        bool dialogue;
        bool speaker;
    };
    // The two mismatched pairs: a dialogue partner without the speaker keyword and a key pick with
    // it. In both, the keyword points at the map that does not hold the character, so removal by
    // keyword alone would leave the selection in place.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.dialogue ? "dialogue partner without the speaker keyword"
                                : "key pick marked as speaker");
        RE::TESObjectREFR* npc = Dressed(c.dialogue ? "Partner" : "Picked");
        if (c.speaker) {
            game.Tag(npc, "QVIAMSpeaker");
        }
        CharacterSet& selection = c.dialogue ? DialogMap : KeytappedMap;
        selection[npc] = true;
        ShowSpaceSuitCache[npc] = false;

        ProcessByKey(c.dialogue);
        const std::size_t afterFirst = game.Console().size();
        ProcessByKey(c.dialogue);

        EXPECT_THAT(selection, IsEmpty());
        // Without this the comparison below would also pass if neither call had sent anything.
        EXPECT_GT(afterFirst, 0u);
        EXPECT_EQ(game.Console().size(), afterFirst);
        game.ClearConsole();
    }
}

TEST_F(KeyRoute, ProcessByKeyWithNobodySelectedOnlyLogs) {
    ProcessByKey(false);
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre("in ProcessByKey:", "DialogMap:", "KeytappedMap:"));
}

// Nobody is marked at first, so the walk asks the script about both characters and leaves
// CurrentSpeaker null. Entering the dialogue also drops the earlier key selection. The speaker is
// found on a later frame, once the script's QVIAMSpeaker keyword is there.
TEST_F(KeyRoute, DialogueLooksForThePartnerUntilTheScriptNamesIt) {
    RE::TESObjectREFR* stranger = Dressed("Stranger");
    RE::TESObjectREFR* partner = Dressed("Partner");
    KeytappedMap[stranger] = true;

    State_Dialog();
    EXPECT_EQ(CurrentSpeaker, nullptr);
    EXPECT_THAT(KeytappedMap, IsEmpty());
    EXPECT_THAT(game.Console(),
                UnorderedElementsAre(
                    fmt::format("cgf \"zzQuorvane.SetKeywordDialogTarget\" \"{}\"", stranger->formID),
                    fmt::format("cgf \"zzQuorvane.SetKeywordDialogTarget\" \"{}\"", partner->formID)));
    EXPECT_THAT(log.Lines(), Contains("ClearListForForKeytap Dialog"));

    game.Tag(partner, "QVIAMSpeaker");
    State_Dialog();
    EXPECT_EQ(CurrentSpeaker, partner);

    // Until the check comes back the request is repeated every frame.
    game.ClearConsole();
    State_Dialog();
    State_Dialog();
    EXPECT_THAT(game.Console(), ElementsAre(Candidates(partner, true), Candidates(partner, true)));

    game.Tag(partner, "QVCandidateCheckReady");
    game.Tag(partner, "QVConditionOK");
    State_Dialog();
    EXPECT_THAT(DialogMap, ElementsAre(Key(partner)));
    // The entry stays to collect the answers of the repeated requests.
    EXPECT_EQ(CandidateMap.at(partner).ask, CandidateAsk::kAnswered);
    // One answer collected and two still out means three requests were sent in all. Dropping the
    // entry at the first answer would leave the other two without an owner.
    EXPECT_EQ(CandidateMap.at(partner).unanswered, 2u);
}

TEST_F(KeyRoute, TheWalkForThePartnerStopsAtTheFirstCharacterMarkedAsSpeaker) {
    std::vector<RE::TESObjectREFR*> marked;
    for (const char* name : {"First", "Second", "Third"}) {
        marked.push_back(Dressed(name));
        game.Tag(marked.back(), "QVIAMSpeaker");
    }
    State_Dialog();
    ASSERT_NE(CurrentSpeaker, nullptr);
    // The order in which the walk meets the characters is not fixed here, so any of the three is
    // accepted. What matters is the single command below: the two others were never asked about.
    EXPECT_THAT(marked, Contains(CurrentSpeaker));
    EXPECT_THAT(game.Console(), ElementsAre(fmt::format("cgf \"zzQuorvane.SetKeywordDialogTarget\" \"{}\"",
                                                        CurrentSpeaker->formID)));
}

TEST_F(KeyRoute, ToggleKeyReachesEveryValidNearbyCharacter) {
    RE::TESObjectREFR* npc = game.Character("Npc", room);
    // The last argument makes the alien invalid for the route. It stands in the same room as Npc,
    // so the missing log line comes from that and not from where it is.
    game.Character("Alien", room, {}, false);
    ToggleArmorsByKey();
    EXPECT_THAT(log.Lines(), Contains(fmt::format("ToggleArmorsByKey: member:Npc(0x{:x})", npc->formID)));
    EXPECT_THAT(log.Lines(), Contains("ToggleBodyRoute: Npc doesn't have keyword and suit"));
    EXPECT_THAT(log.Lines(),
                ::testing::Not(Contains("ToggleBodyRoute: Alien doesn't have keyword and suit")));
}

TEST_F(KeyRoute, WithTheKeyOffNothingRunsAndTheCooldownStays) {
    Stored(kStrippingKeyOn) = false;
    ToggleCooldown = 4;
    // A request is out but no answer has landed, so there is nothing to clear. The frame therefore
    // sends and logs nothing, and the cooldown keeps its 4 instead of counting down.
    CandidateMap[Dressed("Npc")] = {CandidateAsk::kKey, 1};
    EXPECT_FALSE(IsKeyPressed("test"));
    State_StrippingByKey();
    EXPECT_EQ(ToggleCooldown, 4);
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(KeyRoute, WithTheKeyOffADialogueAsksForNoCheck) {
    Stored(kStrippingKeyOn) = false;
    // The speaker is already known, so the walk for a partner is not needed and the switched-off
    // key alone prevents the request.
    CurrentSpeaker = Dressed("Partner");
    State_Dialog();
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_THAT(CandidateMap, IsEmpty());
}

// The keyboard, the menus and the clock of the same simulated game.
class KeyRouteInTheWorld : public KeyRoute {};

struct StrippingFrameCase {
    const char* what;
    bool keyDown;
    const char* menu; // open during the frame, or none
    bool forcedEveryFrame;
    bool allInCell;
    bool requests;
};

TEST_F(KeyRouteInTheWorld, AStrippingFrameRequestsChecksWhenPressedAndAlwaysWaitsAndCollects) {
    // A press and the debug switch are separate ways to start requests; the switch works with the
    // key up. An open barter menu hides the press, so that frame sends nothing.
    const std::vector<StrippingFrameCase> cases{
        {"released", false, nullptr, false, false, false},
        {"pressed", true, nullptr, false, false, true},
        {"pressed, whole cell", true, nullptr, false, true, true},
        {"released, forced by the debug switch", false, nullptr, true, false, true},
        {"pressed behind the barter menu", true, "BarterMenu", false, false, false},
    };
    RE::TESObjectREFR* npc = Dressed("Npc");
    RE::TESObjectREFR* body = Dressed("Body");
    game.Kill(body);
    // This character and the two after it must never be asked about: one wears nothing but a
    // marked dummy, one is invalid although dressed, and one stands at x 30, which stays out of
    // reach even in the whole-cell case.
    game.Give(game.Character("DummyOnly", room), dummy);
    RE::TESObjectREFR* alien = game.Character("Alien", room, {}, false);
    game.Give(alien, Clothes("AlienJacket"));
    RE::TESObjectREFR* far = game.Character("Far", room, {30.0f, 0.0f, 0.0f});
    game.Give(far, Clothes("FarJacket"));
    Stored(kTimePerFrame) = 7;

    for (const StrippingFrameCase& entry : cases) {
        game.ClearConsole();
        log.Clear();
        CandidateMap.clear();
        // The pressed case leaves the cooldown at 10. Without this reset the next pressed case
        // would find it armed and would not fire.
        ToggleCooldown = 0;
        world.SetKey('T', entry.keyDown);
        if (entry.menu) {
            world.OpenMenu(entry.menu);
        }
        Stored(kDebugExecuteToCrossRefActorForced) = entry.forcedEveryFrame;
        Stored(kDebugExecuteToAllActorsInSameCell) = entry.allInCell;
        const std::uint64_t before = world.Clock();

        State_StrippingByKey();

        if (entry.requests) {
            // The living character is sent the whole-cell switch as its forced flag, so it reads
            // true just in that case. The body is sent true either way, because it is dead.
            EXPECT_THAT(game.Console(),
                        UnorderedElementsAre(Candidates(npc, entry.allInCell), Candidates(body, true)))
                << entry.what;
            EXPECT_THAT(CandidateMap, UnorderedElementsAre(Key(npc), Key(body))) << entry.what;
        } else {
            EXPECT_THAT(game.Console(), IsEmpty()) << entry.what;
            EXPECT_THAT(CandidateMap, IsEmpty()) << entry.what;
        }
        // Only a press that was accepted arms the cooldown. Requests started by the debug switch
        // leave it at 0, and so does a press behind the menu.
        EXPECT_EQ(ToggleCooldown, entry.keyDown && !entry.menu ? 10 : 0) << entry.what;
        EXPECT_EQ(world.Clock() - before, 7u) << entry.what << ": the frame's second wait";
        EXPECT_THAT(log.Lines(), Contains("in ProcessByKey:")) << entry.what;
        if (entry.menu) {
            world.CloseMenu(entry.menu);
        }
    }
}

TEST_F(KeyRouteInTheWorld, AnAnswerArrivingAfterThePressIsStillCollectedAndStripped) {
    RE::TESObjectREFR* npc = game.Character("Npc", room);
    RE::TESObjectARMO* jacket = Clothes("Jacket");
    game.Give(npc, jacket);
    CandidateMap[npc] = {CandidateAsk::kKey, 1};
    // The request is out but unanswered, so this frame does nothing to the character and keeps the
    // entry. The next frame finds the answer with the key up, and collects, strips and dresses
    // within the one call.
    State_StrippingByKey();
    EXPECT_THAT(game.Console(), IsEmpty());

    game.Tag(npc, "QVCandidateCheckReady");
    game.Tag(npc, "QVConditionOK");
    State_StrippingByKey();
    EXPECT_THAT(
        game.Console(),
        ElementsAre(RemoveCandidates(npc),
                    fmt::format("cgf \"zzQuorvane.DropObject2\" \"{}\" \"{}\" \"10\" \"false\"", npc->formID,
                                jacket->formID),
                    fmt::format("0x{:x}.EquipItem 0x{:x}", npc->formID, dummy->formID),
                    fmt::format("cgf \"zzQuorvane.PlayEffect\" \"{}\" \"0026319b\" \"0.5\"", npc->formID)));
    EXPECT_THAT(KeytappedMap, IsEmpty());
    ClearAnswer(npc);
    State_StrippingByKey();
    EXPECT_THAT(CandidateMap, IsEmpty());
}

struct GatedLine {
    std::string line;
    std::int32_t highestLevel; // 0 debug, 1 info, 2 error
};

TEST_F(KeyRoute, EveryLineOfAStripGoesThroughItsOwnGate) {
    // Each level strips the same characters as they were before any strip: the
    // first strip changes the world (the jacket dropped, the coat taken), so
    // every level plays in a game of its own.
    for (std::int32_t level = 0; level <= 3; ++level) {
        // Lives for one level only. The globals must let go of its characters before it is
        // destroyed, which is why the loop body ends by forgetting them.
        TestWorld levelGame{TestWorld::KeywordNaming::kEnterIntoKeywordMap};
        levelGame.LoadPlayer(levelGame.Cell());
        RE::TESObjectCELL* levelRoom = levelGame.Player()->parentCell;
        Furnish(levelGame);

        RE::TESObjectREFR* npc = levelGame.Character("Npc", levelRoom);
        RE::TESObjectARMO* jacket = levelGame.Armor("Jacket", {"ArmorTypeApparelOrNakedBody"});
        levelGame.Give(npc, jacket);
        RE::TESObjectREFR* body = levelGame.Character("Body", levelRoom);
        levelGame.Give(body, levelGame.Armor("Coat", {"ArmorTypeApparelOrNakedBody"}));
        levelGame.Kill(body);
        // Wears a marked dummy, so it is not stripped but takes the toggle route. No armor named
        // Dummy_Toggle_Clothes exists in this game, and that is what produces the one error line
        // in the list.
        RE::TESObjectREFR* dancer = levelGame.Character("Dancer", levelRoom);
        levelGame.Give(dancer, levelGame.Armor("Dummy_NormalAlt_Clothes",
                                               {"QVDontStripThis", "ArmorTypeApparelOrNakedBody"}));
        levelGame.Keyword("QVAltClothes");
        const std::string npcHex = fmt::format("0x{:x}", npc->formID);
        // Built before anything is stripped, and holding exact text with this game's form ids. The
        // lines cover the whole run below: collection, the living strip, the body's strip and the
        // toggle.
        const std::vector<GatedLine> lines{
            {"GetArmorClothCombination: result:2, clothOn:true, suitOn:false", 1},
            {"ShouldShowSpaceSuit: Npc(" + npcHex +
                 "): isReadyCandidate=true, isReadyCorpse=false, "
                 "ShouldShowSpaceSuitOK=false",
             0},
            {"in ProcessByKey:", 0},
            {"KeytappedMap:", 0},
            {"\tNpc(" + npcHex + ")", 0},
            {"Debug: in KeyPressed", 0},
            {"DropEquipItems: start: " + npcHex + ":Npc", 1},
            {fmt::format("  Equipped:0x{:x}: Jacket", jacket->formID), 1},
            {"EquipDummysuit: start: Npc", 1},
            {"StealEquipArmors: start", 1},
            {fmt::format("SetStage: member:Body(0x{:x}) from:1 to:4: debugMsg:ProcessByKey", body->formID),
             0},
            {fmt::format("ToggleArmorsByKey: member:Dancer(0x{:x})", dancer->formID), 0},
            {"ToggleBodyRoute: Dancer has DummySuit", 1},
            {"EquipToggleSuit: start: Dancer", 1},
            {"armor(Dummy_Toggle_Clothes) was not found.", 2},
            {"Debug:Dancer AddKeyword:QVAltClothes", 0},
        };

        ForgetEveryCharacter();
        RefreshPlayerRef();
        PluginLogLevel.store(level);
        // Cleared after the level is set, so the lines written while building the game cannot
        // satisfy the expectations.
        log.Clear();
        levelGame.Tag(npc, "QVCandidateCheckReady");
        levelGame.Tag(npc, "QVConditionOK");
        CandidateMap[npc] = {CandidateAsk::kKey, 1};
        CollectCheckedCandidates(false);
        ProcessByKey(false);
        KeytappedMap[body] = true;
        ProcessByKey(false);
        ToggleArmorsByKey();
        for (const GatedLine& gated : lines) {
            // A line must be present up to its own level and absent above it. An info line, 1,
            // shows at levels 0 and 1 and not at 2 or 3; at level 3 even the error line is gone.
            EXPECT_EQ(log.Contains(gated.line), level <= gated.highestLevel)
                << "level " << level << ": " << gated.line;
        }
        ForgetEveryCharacter(); // the level's characters go with its game
    }
}

// The key is up throughout, so the countdown needs no held key: two calls take the cooldown from 2
// to 0, and neither of them fires.
TEST_F(KeyRoute, TheCooldownIsCountedInTests) {
    ToggleCooldown = 2;
    EXPECT_FALSE(IsKeyPressed("test"));
    EXPECT_FALSE(IsKeyPressed("test"));
    EXPECT_EQ(ToggleCooldown, 0);
}

} // namespace

namespace {

// An upper bound for the loop over failing allocations. A strip is expected to run out of
// allocations long before it; reaching it fails the test instead of looping without end.
constexpr std::size_t kEnoughRuns = 20000;

// Whether any of the strip's commands reached the character: a drop, or an unequip for the dead.
bool StripBegan(const std::vector<std::string>& console, RE::TESObjectREFR* character) {
    const std::string dropped = fmt::format("\"zzQuorvane.DropObject2\" \"{}\"", character->formID);
    const std::string unequipped = fmt::format("0x{:x}.UnequipItem", character->formID);
    return std::any_of(console.begin(), console.end(), [&](const std::string& line) {
        return line.find(dropped) != std::string::npos || line.rfind(unequipped, 0) == 0;
    });
}

// Every allocation of a strip fails in turn, once or for good from there on, and the pass stops as the
// worker's would: the reset that follows empties the selection. The next pass with memory finishes what
// was owed: nobody is left bare. A character the strip reached wears its dummy suit, and the strip's
// last command is still the effect (for a body, after the loot route has it at kLooted); one it never
// reached still wears its own.
TEST_F(KeyRoute, AStripStoppedAnywhereIsFinishedByTheNextPass) {
    RE::TESObjectARMO* dummySuit = static_cast<RE::TESObjectARMO*>(world.FindForm("Dummy_Normal_Spacesuit"));
    const struct {
        const char* name;
        bool dead;
        bool spacesuit;
    } cases[] = {
        {"living, in clothes", false, false},
        {"living, in a spacesuit", false, true},
        {"dead, in clothes", true, false},
    };
    for (const auto& c : cases) {
        std::size_t reached = 0;
        for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
            ForgetEveryCharacter();
            RefreshPlayerRef();
            RE::TESObjectREFR* npc = game.Character("Npc", room);
            RE::TESObjectARMO* worn = c.spacesuit ? Spacesuit("Suit") : Clothes("Jacket");
            game.Give(npc, worn);
            if (c.dead) {
                game.Kill(npc);
            }
            KeytappedMap[npc] = true;
            // Decides which dummy the strip owes. Setting it here keeps the choice out of the
            // collection step, which this test does not run.
            ShowSpaceSuitCache[npc] = c.spacesuit;
            game.ClearConsole();
            // Fails allocation number nth of the pass. Once a pass finishes without getting that
            // far, each earlier allocation has had its turn and the loop can end.
            const FailedPass pass = RunPassWithFailedAllocation(nth, [&] { ProcessByKey(false); });
            if (pass == FailedPass::kNotReached) {
                break;
            }
            ++reached;
            if (pass == FailedPass::kStopped) {
                // Stands for the worker's reset after a stopped pass. With the selection gone,
                // OwedDressings is the only record that this character still has to be dressed.
                ResetParameter();
                ASSERT_THAT(KeytappedMap, IsEmpty());
            }
            FinishStoppedStrips();
            world.Boundary(false);
            const std::string where = std::string(c.name) + ", failed allocation " + std::to_string(nth);
            const std::vector<std::string> console = game.Console();
            ASSERT_TRUE(OwedDressings.empty()) << where;
            const bool dressed = world.Equipped(npc, dummy);
            // Either the dummy is on, or no strip command ever reached the character. A strip that
            // began and left the character without the dummy is the failure looked for here.
            ASSERT_TRUE(dressed || !StripBegan(console, npc)) << where;
            if (!dressed) {
                ASSERT_TRUE(world.Equipped(npc, worn)) << where;
                continue;
            }
            ASSERT_FALSE(world.Equipped(npc, worn)) << where;
            // The check for dressed already asked for the clothes dummy. After a spacesuit strip
            // both dummies must be worn; after a clothes strip the spacesuit dummy must not be.
            ASSERT_EQ(world.Equipped(npc, dummySuit), c.spacesuit) << where;
            ASSERT_EQ(console.back(),
                      fmt::format("cgf \"zzQuorvane.PlayEffect\" \"{}\" \"0026319b\" \"0.5\"", npc->formID))
                << where;
            if (c.dead) {
                ASSERT_TRUE(world.RefHasKeyword(npc, "QVStateLooted")) << where;
                ASSERT_EQ(MemberMap.at(npc), kLooted) << where;
            }
        }
        // Guards the loop itself: more than five failures shows that allocations really were hit,
        // and staying below the bound shows that the loop ended because a pass ran through.
        EXPECT_GT(reached, 5u) << c.name;
        EXPECT_LT(reached, kEnoughRuns) << c.name;
    }
}

// A living character owed its dummy that has died since and been taken into the loot route is dressed by
// that route's rules: the stopped strip sends nothing more. Until the route has it, the strip is finished.
TEST_F(KeyRoute, AnOwedCharacterTheLootRouteHasIsLeftToIt) {
    RE::TESObjectREFR* taken = Dressed("Taken");
    RE::TESObjectREFR* notYet = Dressed("NotYet");
    for (RE::TESObjectREFR* character : {taken, notYet}) {
        // Both characters get the same debt and both are then killed. The single difference is the
        // MemberMap entry given to Taken below, so that entry decides who gets the commands.
        OwedDressings[character] = OwedDressing{true, nullptr, true};
        ShowSpaceSuitCache[character] = false;
        game.Kill(character);
    }
    MemberMap[taken] = kDead;
    game.ClearConsole();

    FinishStoppedStrips();

    EXPECT_THAT(game.Console(),
                ElementsAre(fmt::format("0x{:x}.EquipItem 0x{:x}", notYet->formID, dummy->formID),
                            fmt::format("cgf \"zzQuorvane.PlayEffect\" \"{}\" \"0026319b\" \"0.5\"",
                                        notYet->formID)));
    // Taken's debt is dropped as well, though nothing was sent for it. Otherwise a later pass
    // would try to dress it again.
    EXPECT_TRUE(OwedDressings.empty());
}

} // namespace
