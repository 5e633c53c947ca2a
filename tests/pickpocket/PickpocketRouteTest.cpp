/*
 * Exercises the pickpocket route against a simulated world: worn armor is offered as dummy weapons
 * placed on a character, and a type keyword whose dummy has left that character counts as a theft
 * that moves the armor to the player. Tests set up characters, items and keywords, run a pass,
 * then compare the console commands sent and the log lines written. The script that would answer
 * those commands does not run, so a test adds its keywords by hand with Tag. Settings, the target
 * list and PlayerRef are globals that outlive a test, so the fixture resets them on both sides of
 * each one.
 */
#include "pickpocket/PickpocketRoute.h"

#include "support/AllocationFailure.h"
#include "support/LogCapture.h"
#include "support/SettingsState.h"
#include "support/TestWorld.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"

#include <algorithm>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Console commands name a form in lower-case hex without padding, so form ID 20 becomes "0x14".
// Script call arguments use Dec instead, which gives "20" for the same form.
std::string Hex(const RE::TESForm* form) {
    return fmt::format("0x{:x}", form->formID);
}
std::string Dec(const RE::TESForm* form) {
    return std::to_string(form->formID);
}

// Expected text of the script call that puts a keyword on a character. The ID is decimal and both
// arguments are quoted; the comparisons are exact, so spacing and quotes matter.
std::string AddKeyword(const RE::TESForm* who, const std::string& keyword) {
    return fmt::format("cgf \"zzQuorvane.QVAddKeywordFromSFSE\" \"{}\" \"{}\"", who->formID, keyword);
}
std::string RemoveKeyword(const RE::TESForm* who, const std::string& keyword) {
    return fmt::format("cgf \"zzQuorvane.QVRemoveKeywordFromSFSE\" \"{}\" \"{}\"", who->formID, keyword);
}

// Googletest builds a new fixture for each test, so the world, the log and the forms below start
// fresh, while the route's own globals do not and need the resets in SetUp and TearDown.
class PickpocketRoute : public ::testing::Test {
  protected:
    PickpocketRoute() {
        world.LoadPlayer(world.Cell("PickpocketRoom"));
        world.AddTheftRanks();
    }
    // Leaves one character, the guard, near the player with nothing worn. The five armors exist
    // but belong to nobody until a test gives them out.
    void SetUp() override {
        ResetSettingsToDefaults();
        ForgetPickpocketTargets();
        PlayerRef = nullptr;
        // LeftOutDummies is virtual, so this call belongs in SetUp: from the constructor it would
        // reach this class's version and a derived fixture's answer would be ignored.
        world.AddPickpocketDummies(LeftOutDummies());
        // Rank 4 equals the highest default level, the spacesuit's, so all five types are allowed
        // unless a test changes the rank or the levels.
        world.SetTheftRank(4);
        npc = world.Nearby("Guard");
        cloth = world.Armor("Shirt", {"ArmorTypeApparelOrNakedBody"});
        hat = world.Armor("Cap", {"ArmorTypeApparelHead"});
        suit = world.Armor("Suit", {"ArmorTypeSpacesuitBody"});
        helmet = world.Armor("Visor", {"ArmorTypeSpacesuitHelmet"});
        pack = world.Armor("Pack", {"ArmorTypeSpacesuitBackpack"});
    }
    // Runs after each test, so a lock still held or a violation recorded by the world fails that
    // test even when its own expectations passed.
    void TearDown() override {
        ResetSettingsToDefaults();
        ForgetPickpocketTargets();
        PlayerRef = nullptr;
        EXPECT_EQ(world.OpenLocks(), 0u);
        world.World().Boundary(false); // the game's own checks: game strings released, locks given back
        EXPECT_THAT(world.World().Violations(), IsEmpty());
    }
    // The data file's pickpocket dummies this test's game lacks.
    virtual std::set<std::string> LeftOutDummies() const { return {}; }

    // Sets the theft level each type requires. The parameters hide the fixture's armor pointers of
    // the same names here, and five plain ints are easy to swap: the order is cloth, hat, suit,
    // helmet, pack.
    void SetLevels(int cloth, int hat, int suit, int helmet, int pack) {
        Stored(kPickpocketLevelCloth) = cloth;
        Stored(kPickpocketLevelHat) = hat;
        Stored(kPickpocketLevelSpacesuit) = suit;
        Stored(kPickpocketLevelHelmet) = helmet;
        Stored(kPickpocketLevelBackpack) = pack;
    }
    // The two commands expected for one offered type, in order: the dummy goes to the character
    // first, then the type's keyword. The closing QVPickpocketStart is not included, because it is
    // sent once per character rather than once per type.
    std::vector<std::string> Offer(RE::TESObjectREFR* who, const std::string& type) {
        return {fmt::format("{}.additem {} 1", Hex(who), Hex(world.Dummy(type))),
                AddKeyword(who, "QVPickpocket" + type)};
    }

    TestWorld world;
    LogCapture log;
    RE::TESObjectREFR* npc = nullptr;
    RE::TESObjectARMO* cloth = nullptr;
    RE::TESObjectARMO* hat = nullptr;
    RE::TESObjectARMO* suit = nullptr;
    RE::TESObjectARMO* helmet = nullptr;
    RE::TESObjectARMO* pack = nullptr;
};

// --- What is offered -------------------------------------------------------

struct LevelCase {
    // Compared as a signed number, so -1 lies below the levels of all five types.
    std::int8_t theftLevel;
    std::vector<std::string> offered; // in the order the armor is worn
};

// Googletest finds this by argument-dependent lookup when it prints a parameter. The cast to int
// matters because streaming an int8_t writes a character, not a number.
void PrintTo(const LevelCase& row, std::ostream* out) {
    *out << "theft level " << int(row.theftLevel);
}

class OfferByLevel : public PickpocketRoute, public ::testing::WithParamInterface<LevelCase> {};

// The armor is given in a fixed order and the offers must come out in that order. At theft level
// 2, Cloth (2), Hat (1) and Helmet (1) pass while Spacesuit (4) and Backpack (3) do not, which
// makes three pairs of lines plus the closing keyword: seven in all.
TEST_P(OfferByLevel, TheftLevelAgainstTheDefaultLevelsOfTheFiveTypes) {
    world.SetTheftRank(GetParam().theftLevel);
    for (RE::TESObjectARMO* armor : {cloth, hat, suit, helmet, pack}) {
        world.Give(npc, armor);
    }
    AddPickpocketItems(npc);

    std::vector<std::string> expected;
    for (const std::string& type : GetParam().offered) {
        const auto lines = Offer(npc, type);
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    // Expected even when no type was allowed, as at levels -1 and 0, where it is the only line.
    expected.push_back(AddKeyword(npc, "QVPickpocketStart"));
    EXPECT_THAT(world.Console(), ElementsAreArray(expected));
}

// Defaults: Hat 1, Helmet 1, Cloth 2, Backpack 3, Spacesuit 4.
INSTANTIATE_TEST_SUITE_P(
    Levels, OfferByLevel,
    ::testing::Values(LevelCase{-1, {}}, LevelCase{0, {}}, LevelCase{1, {"Hat", "Helmet"}},
                      LevelCase{2, {"Cloth", "Hat", "Helmet"}},
                      LevelCase{3, {"Cloth", "Hat", "Helmet", "Backpack"}},
                      LevelCase{4, {"Cloth", "Hat", "Spacesuit", "Helmet", "Backpack"}},
                      LevelCase{100, {"Cloth", "Hat", "Spacesuit", "Helmet", "Backpack"}}));

// With rank 2, Cloth needs 1 and is offered, while Spacesuit needs 3 and is refused, leaving three
// console lines.
TEST_F(PickpocketRoute, OffersOnlyWhatTheLevelAllowsAndLogsEachStep) {
    world.SetTheftRank(2);
    SetLevels(1, 1, 3, 1, 3);
    world.Give(npc, cloth);
    world.Give(npc, suit);
    AddPickpocketItems(npc);

    const std::string clothDummy = "Dummy_Cloth_for_PickPocket";
    EXPECT_THAT(world.Console(),
                ElementsAre(fmt::format("{}.additem {} 1", Hex(npc), Hex(world.Dummy("Cloth"))),
                            AddKeyword(npc, "QVPickpocketCloth"), AddKeyword(npc, "QVPickpocketStart")));
    // The exact log order shows the steps: both armors are given a type before the first level is
    // checked, and the dummy is looked up only for the allowed type. The refused Spacesuit leaves
    // just its level line before the start keyword is sent.
    EXPECT_THAT(log.Lines(), ElementsAre("debug: GetTraditionalLootingOn():true",
                                         "debug: GetTraditionalLootingOn():true", "AddPickpocketItems: Guard",
                                         "GetArmorType: Shirt is Cloth", "GetArmorType: Suit is Spacesuit",
                                         "AllowTypeByTheftLevel: type:Cloth, level:2, PPLevel:1",
                                         "GetArmorType: " + clothDummy + " is " + clothDummy,
                                         "  ConsoleCommand: " + world.Console()[0],
                                         "  ConsoleCommand: " + world.Console()[1],
                                         "AllowTypeByTheftLevel: type:Spacesuit, level:2, PPLevel:3",
                                         "  ConsoleCommand: " + world.Console()[2]));
}

// Both pieces carry the same body keyword, so Cloth comes up twice among the worn armor, yet one
// dummy and one keyword are expected.
TEST_F(PickpocketRoute, SharedTypeIsOfferedOnceAndDummySuitsCountAsWorn) {
    RE::TESObjectARMO* dummySuit =
        world.Armor("Dummy_Suit", {"ArmorTypeApparelOrNakedBody", "QVDontStripThis"});
    world.Give(npc, dummySuit);
    world.Give(npc, cloth);
    AddPickpocketItems(npc);

    std::vector<std::string> expected = Offer(npc, "Cloth");
    expected.push_back(AddKeyword(npc, "QVPickpocketStart"));
    EXPECT_THAT(world.Console(), ElementsAreArray(expected));
}

// Armor without a type keyword gets the type name ERROR, and the dummy's name is built from it, so
// the lookup fails. Neither an item nor a type keyword is sent, but the character is still marked
// as started.
TEST_F(PickpocketRoute, UntypedArmorOrMissingDummyOffersNothing) {
    world.Give(npc, world.Armor("Ring", {}));
    AddPickpocketItems(npc);
    EXPECT_TRUE(log.Contains("GetArmorType: Ring is ERROR"));
    EXPECT_TRUE(log.Contains("weapon(Dummy_ERROR_for_PickPocket) was not found."));
    EXPECT_THAT(world.Console(), ElementsAre(AddKeyword(npc, "QVPickpocketStart")));
}

// The last argument of Give is whether the item is worn; a carried cap must not lead to an offer.
TEST_F(PickpocketRoute, UnwornArmorIsNotOffered) {
    world.Give(npc, hat, 1, false);
    AddPickpocketItems(npc);
    EXPECT_THAT(world.Console(), ElementsAre(AddKeyword(npc, "QVPickpocketStart")));
}

// --- Theft level -----------------------------------------------------------

TEST_F(PickpocketRoute, TheftLevelIsTheSignedRankOfTheTheftForm) {
    world.SetTheftRank(3);
    EXPECT_EQ(GetPlayerTheftLevel(), 3);
    // A negative rank has to survive the read: taken as an unsigned byte, -2 would come back as
    // 254 and unlock every type.
    world.SetTheftRank(-2);
    EXPECT_EQ(GetPlayerTheftLevel(), -2);
    // Without a player the level is 0, not the rank that was last set.
    world.RemovePlayer();
    EXPECT_EQ(GetPlayerTheftLevel(), 0);
}

// The missing player counts as level 0. Hat is set to need 0 and passes, while Cloth needs 1 and
// is held back.
TEST_F(PickpocketRoute, WithoutAPlayerOnlyLevelZeroTypesAreOffered) {
    SetLevels(1, 0, 4, 1, 3);
    world.RemovePlayer();
    world.Give(npc, cloth);
    world.Give(npc, hat);
    AddPickpocketItems(npc);
    std::vector<std::string> expected = Offer(npc, "Hat");
    expected.push_back(AddKeyword(npc, "QVPickpocketStart"));
    EXPECT_THAT(world.Console(), ElementsAreArray(expected));
}

// --- Resolving thefts ------------------------------------------------------

TEST_F(PickpocketRoute, StolenDummyMovesTheWornArmorAndTakesTheDummyBack) {
    // The cap starts as not playable, so the Playable check below can only hold if resolving the
    // theft sets the flag.
    world.SetPlayableFlag(hat, false);
    world.Give(npc, hat);
    // The type keyword on the guard without the matching dummy in his inventory is what marks the
    // type as stolen.
    world.Tag(npc, "QVPickpocketHat");
    world.Give(world.Player(), world.Dummy("Hat"), 1, false);

    ResolvePickpocketTheft(npc);

    EXPECT_TRUE(world.Playable(hat));
    // Order matters: the armor is unequipped before it is moved, and the keyword goes only after
    // the move has been asked for. Then the stolen dummy is removed from the player, and the guard
    // is marked done since no other type is pending.
    EXPECT_THAT(world.Console(),
                ElementsAre(fmt::format("{}.UnequipItem {}", Hex(npc), Hex(hat)),
                            fmt::format("cgf \"zzQuorvane.StealItemFromOtherInventory\" \"{}\" \"{}\"",
                                        Dec(npc), Dec(hat)),
                            RemoveKeyword(npc, "QVPickpocketHat"),
                            fmt::format("0x14.RemoveItem {} 99", Hex(world.Dummy("Hat"))),
                            AddKeyword(npc, "QVPickpocketDone")));
    EXPECT_TRUE(log.Contains("debug: part:Hat, sKeyword:QVPickpocketHat, flg:false"));
    EXPECT_TRUE(log.Contains("part:Hat, name:Dummy_Hat_for_PickPocket"));
    EXPECT_TRUE(log.Contains("flagItem:Dummy_Hat_for_PickPocket, num:1"));
}

// Cloth still has its dummy on the guard, so it is pending; Spacesuit has a keyword but no dummy,
// so it is stolen. The guard must not be marked done while Cloth is open. The player holds no
// dummy here (num:0), so no RemoveItem line is expected either.
TEST_F(PickpocketRoute, OnlyTheStolenTypeIsResolvedWhileAnotherIsPending) {
    world.Give(npc, cloth);
    world.Give(npc, suit);
    world.Give(npc, world.Dummy("Cloth"), 1, false);
    world.Tag(npc, "QVPickpocketCloth");
    world.Tag(npc, "QVPickpocketSpacesuit");

    ResolvePickpocketTheft(npc);

    EXPECT_THAT(world.Console(),
                ElementsAre(fmt::format("{}.UnequipItem {}", Hex(npc), Hex(suit)),
                            fmt::format("cgf \"zzQuorvane.StealItemFromOtherInventory\" \"{}\" \"{}\"",
                                        Dec(npc), Dec(suit)),
                            RemoveKeyword(npc, "QVPickpocketSpacesuit")));
    EXPECT_TRUE(log.Contains("flagItem:Dummy_Spacesuit_for_PickPocket, num:0"));
}

// The script drops the type's keyword some frames after it is asked to; until then the
// route sees the keyword, no dummy, and armor of that type still worn.
struct LateKeywordCase {
    const char* name;
    bool secondPieceOfType; // false: the stolen armor itself is still worn
};

// The instances are numbered, as no name generator is given, so this text is what tells the two
// cases apart in a failure message.
void PrintTo(const LateKeywordCase& row, std::ostream* out) {
    *out << row.name;
}

class LateKeywordRemoval : public PickpocketRoute, public ::testing::WithParamInterface<LateKeywordCase> {};

TEST_P(LateKeywordRemoval, OneStolenDummyMovesOneArmorPerMenuSession) {
    RE::TESObjectARMO* spare = world.Armor("Beret", {"ArmorTypeApparelHead"});
    world.Give(npc, hat);
    // No frame passes here, so the first theft's lines land only after the second session's
    // theft: a second cap keeps that one's unequip from finding none.
    world.Give(npc, hat, 1, false);
    world.Tag(npc, "QVPickpocketStart");
    world.Tag(npc, "QVPickpocketHat");
    // Listing the guard beforehand makes the first State_Pickpocket call resolve. With an empty
    // list that call would only list and offer.
    PickpocketTargetList[npc] = true;
    const std::string steal = "cgf \"zzQuorvane.StealItemFromOtherInventory\"";
    // Counts the console lines that begin with the steal call; it reads the console anew each
    // time, so ClearConsole restarts the count.
    const auto steals = [&] {
        const std::vector<std::string> lines = world.Console();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(steal, 0) == 0; });
    };

    State_Pickpocket();
    ASSERT_EQ(steals(), 1);
    if (GetParam().secondPieceOfType) {
        // The beret takes the caps' slot, so they are no longer worn.
        world.Give(npc, spare);
    }
    world.ClearConsole();
    // Two later frames in which the guard still has the hat keyword, no dummy and a worn piece of
    // that type: the very signs of a theft, which must not be honoured twice.
    State_Pickpocket();
    State_Pickpocket();
    EXPECT_EQ(steals(), 0);
    // Each also holds for an empty console, so this allows repeated done lines without requiring
    // them.
    EXPECT_THAT(world.Console(), ::testing::Each(AddKeyword(npc, "QVPickpocketDone")));

    // The next menu session is a new offer, and a new theft is honoured.
    HouseKeepPickpocket();
    // A character that already has the start keyword is listed without an offer, so it has to go
    // before the next call can offer again.
    world.Untag(npc, "QVPickpocketStart");
    State_Pickpocket();
    world.Tag(npc, "QVPickpocketStart");
    world.Tag(npc, "QVPickpocketHat");
    world.ClearConsole();
    State_Pickpocket();
    EXPECT_EQ(steals(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lag, LateKeywordRemoval,
                         ::testing::Values(LateKeywordCase{"StolenArmorStillWorn", false},
                                           LateKeywordCase{"AnotherArmorOfTheType", true}));

// Nothing of the type can be moved, but the stolen dummy is the plug-in's token all the same.
TEST_F(PickpocketRoute, StolenDummyWithoutStrippableArmorDropsTheKeywordAndTakesTheDummyBack) {
    // This suit is worn and typed as Cloth, but QVDontStripThis keeps it out of the stealable
    // armor, so the theft finds nothing to move.
    world.Give(npc, world.Armor("Dummy_Suit", {"ArmorTypeApparelOrNakedBody", "QVDontStripThis"}));
    world.Tag(npc, "QVPickpocketCloth");
    world.Give(world.Player(), world.Dummy("Cloth"), 1, false);

    ResolvePickpocketTheft(npc);

    EXPECT_TRUE(
        log.Contains("flagItem(Dummy_Cloth_for_PickPocket) exists, but, armor doesn't exist. skip and delete "
                     "keyword(QVPickpocketCloth)"));
    EXPECT_TRUE(log.Contains("part:Cloth, name:Dummy_Cloth_for_PickPocket"));
    EXPECT_TRUE(log.Contains("flagItem:Dummy_Cloth_for_PickPocket, num:1"));
    EXPECT_THAT(world.Console(), ElementsAre(RemoveKeyword(npc, "QVPickpocketCloth"),
                                             fmt::format("0x14.RemoveItem {} 99", Hex(world.Dummy("Cloth"))),
                                             AddKeyword(npc, "QVPickpocketDone")));

    // A second pass before the script has dropped the keyword resolves nothing again.
    world.ClearConsole();
    // The guard still has the keyword and the player still has the dummy, since the commands have
    // not taken effect. Only the done keyword is sent again.
    ResolvePickpocketTheft(npc);
    EXPECT_THAT(world.Console(), ElementsAre(AddKeyword(npc, "QVPickpocketDone")));
}

// A data file left out the hat's dummy: the game does not know it.
class PickpocketRouteWithoutTheHatDummy : public PickpocketRoute {
  protected:
    std::set<std::string> LeftOutDummies() const override { return {"Dummy_Hat_for_PickPocket"}; }
};

// A dummy the game does not know cannot be on the guard, so the keyword alone counts as a theft.
// The armor still moves; the one command absent, compared with an ordinary theft, is the removal
// of the dummy from the player.
TEST_F(PickpocketRouteWithoutTheHatDummy, MissingDummyFormStillMovesTheArmor) {
    world.Give(npc, hat);
    world.Tag(npc, "QVPickpocketHat");

    ResolvePickpocketTheft(npc);

    EXPECT_TRUE(log.Contains("weapon(Dummy_Hat_for_PickPocket) was not found."));
    EXPECT_TRUE(log.Contains("weapon is null"));
    EXPECT_THAT(world.Console(),
                ElementsAre(fmt::format("{}.UnequipItem {}", Hex(npc), Hex(hat)),
                            fmt::format("cgf \"zzQuorvane.StealItemFromOtherInventory\" \"{}\" \"{}\"",
                                        Dec(npc), Dec(hat)),
                            RemoveKeyword(npc, "QVPickpocketHat"), AddKeyword(npc, "QVPickpocketDone")));
}

// Three ways to have nothing to resolve: a null character sends nothing, a character without type
// keywords is marked done at once, and one already marked done is left alone even though its hat
// keyword looks like a theft.
TEST_F(PickpocketRoute, FinishedOrUnofferedCharacters) {
    ResolvePickpocketTheft(nullptr);
    EXPECT_THAT(world.Console(), IsEmpty());

    ResolvePickpocketTheft(npc); // offered nothing: finished at once
    EXPECT_THAT(world.Console(), ElementsAre(AddKeyword(npc, "QVPickpocketDone")));

    world.ClearConsole();
    world.Give(npc, hat);
    world.Tag(npc, "QVPickpocketHat");
    world.Tag(npc, "QVPickpocketDone");
    ResolvePickpocketTheft(npc);
    EXPECT_THAT(world.Console(), IsEmpty());
}

TEST_F(PickpocketRoute, CollectorsGoByTableNamesAndSkipDummySuits) {
    RE::TESObjectARMO* dummySuit = world.Armor("Dummy_Suit", {"ArmorTypeSpacesuitBody", "QVDontStripThis"});
    world.Give(npc, dummySuit);
    world.Give(npc, hat);
    world.Give(npc, cloth, 1, false);
    world.Give(npc, world.Dummy("Helmet"), 1, false);
    // Near misses for the dummy collector: this one has the keyword and the name pattern but a
    // type outside the five, the next has a suffix after a valid name, and the last has neither
    // name nor keyword.
    world.Give(npc, world.Weapon("Dummy_Rifle_for_PickPocket", {"QVForPickpocket"}), 1, false);
    world.Give(npc, world.Weapon("Dummy_Cloth_for_PickPocket_Copy", {"QVForPickpocket"}), 1, false);
    world.Give(npc, world.Weapon("Rifle", std::vector<std::string>{}), 1, false);

    // Of the three armors only the cap qualifies: the dummy suit is worn but must not be stripped,
    // and the shirt is carried, not worn.
    const auto stealable = CollectStealableArmorsByType(npc);
    EXPECT_EQ(stealable.size(), 1u);
    EXPECT_EQ(stealable.at("Hat"), hat);

    const auto carried = CollectPickpocketItems(npc);
    EXPECT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried.at("Helmet"), world.Dummy("Helmet"));

    // The done keyword hides the helmet dummy the guard still carries. Clean-up shows the same
    // effect on a character that is done.
    world.Tag(npc, "QVPickpocketDone");
    EXPECT_THAT(CollectPickpocketItems(npc), IsEmpty());
}

// --- Clean-up after the menu -----------------------------------------------

TEST_F(PickpocketRoute, HouseKeepingTakesLeftoverDummiesBackAndEmptiesTheList) {
    RE::TESObjectREFR* done = world.Nearby("Trader");
    world.Give(npc, world.Dummy("Cloth"), 1, false);
    world.Give(npc, world.Dummy("Hat"), 2, false);
    world.Give(done, world.Dummy("Helmet"), 1, false);
    world.Tag(done, "QVPickpocketDone");
    PickpocketTargetList[npc] = true;
    PickpocketTargetList[done] = true;

    HouseKeepPickpocket();

    // Picks out one character's lines, by hex ID at the start or by an unquoted decimal ID after a
    // space, as the clean-up call writes it. Filtering keeps the test independent of the order in
    // which the two characters are handled.
    const auto linesFor = [this](const RE::TESForm* who) {
        std::vector<std::string> mine;
        for (const std::string& line : world.Console()) {
            if (line.rfind(Hex(who) + ".", 0) == 0 || line.find(" " + Dec(who)) != std::string::npos) {
                mine.push_back(line);
            }
        }
        return mine;
    };
    const std::string cleanNpc = fmt::format("cgf \"zzQuorvane.RemovePickpocketKeywords\" {}", Dec(npc));
    const std::vector<std::string> npcLines = linesFor(npc);
    // Two dummy types give two removals, whose order is left open, and the keyword clean-up has to
    // come last. The two hat dummies need a single command, as its count of 99 covers both.
    ASSERT_EQ(npcLines.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(npcLines.begin(), npcLines.begin() + 2),
                UnorderedElementsAre(fmt::format("{}.RemoveItem {} 99", Hex(npc), Hex(world.Dummy("Cloth"))),
                                     fmt::format("{}.RemoveItem {} 99", Hex(npc), Hex(world.Dummy("Hat")))));
    EXPECT_EQ(npcLines.back(), cleanNpc);
    EXPECT_THAT(linesFor(done),
                ElementsAre(fmt::format("cgf \"zzQuorvane.RemovePickpocketKeywords\" {}", Dec(done))));
    // Three lines for the guard and one for the trader, whose leftover helmet dummy is not removed
    // because he is done. The total rules out lines that linesFor would not match.
    EXPECT_EQ(world.Console().size(), 4u);
    EXPECT_TRUE(log.Contains(fmt::format("HouseKeepPickpocket: member:Guard({})", Hex(npc))));
    EXPECT_EQ(log.Lines().back(), "ClearListForPickpocketTarget");
    EXPECT_THAT(PickpocketTargetList, IsEmpty());
}

// --- The route, frame by frame ---------------------------------------------

TEST_F(PickpocketRoute, FirstFrameOffersAndListsNearbyCharactersLaterFramesResolve) {
    RE::TESObjectREFR* holder = world.Nearby("Holder"); // already carries a dummy
    RE::TESObjectREFR* started = world.Nearby("Started");
    // Stands 50 away and is expected to be neither listed nor offered anything, although he wears
    // a cap.
    RE::TESObjectREFR* far = world.Nearby("Far", 50.0f);
    world.Give(npc, hat);
    world.Give(holder, hat);
    world.Give(holder, world.Dummy("Cloth"), 1, false);
    world.Give(started, hat);
    world.Tag(started, "QVPickpocketStart");
    world.Give(far, hat);

    State_Pickpocket();

    // Being listed and being offered are separate: the holder already carries a dummy and the
    // other has the start keyword, so both are listed, but only the guard gets an offer.
    EXPECT_THAT(PickpocketTargetList,
                UnorderedElementsAre(::testing::Key(npc), ::testing::Key(holder), ::testing::Key(started)));
    std::vector<std::string> offered = Offer(npc, "Hat");
    offered.push_back(AddKeyword(npc, "QVPickpocketStart"));
    EXPECT_THAT(world.Console(), ElementsAreArray(offered));

    // The script has answered; the player took the hat dummy from the guard.
    world.ClearConsole();
    world.Tag(npc, "QVPickpocketStart");
    world.Tag(npc, "QVPickpocketHat");
    State_Pickpocket();

    // The holder and the started character have no type keywords, so they are done at once. The
    // order between characters is left open.
    EXPECT_THAT(
        world.Console(),
        UnorderedElementsAre(
            fmt::format("{}.UnequipItem {}", Hex(npc), Hex(hat)),
            fmt::format("cgf \"zzQuorvane.StealItemFromOtherInventory\" \"{}\" \"{}\"", Dec(npc), Dec(hat)),
            RemoveKeyword(npc, "QVPickpocketHat"), AddKeyword(npc, "QVPickpocketDone"),
            AddKeyword(holder, "QVPickpocketDone"), AddKeyword(started, "QVPickpocketDone")));
}

// The script carries the keyword calls out late but in order: until QVPickpocketStart, asked for last,
// is on the character, its type keywords may still be on their way. Judged earlier, it would be marked
// done with its dummy unresolved; a character offered nothing is done at once all the same.
TEST_F(PickpocketRoute, GivenCharacterIsJudgedOnlyOnceItsStartKeywordIsThere) {
    RE::TESObjectREFR* bare = world.Nearby("Bare"); // wears nothing, so is offered nothing
    world.Give(npc, hat);
    State_Pickpocket();
    world.ClearConsole();

    State_Pickpocket();
    State_Pickpocket();
    // One done line per pass: the keyword is asked for again because it has not reached the
    // character. The guard gets no line at all while his start keyword is absent.
    EXPECT_THAT(world.Console(),
                ElementsAre(AddKeyword(bare, "QVPickpocketDone"), AddKeyword(bare, "QVPickpocketDone")));

    world.ClearConsole();
    // The type keyword goes on before the start keyword, the order in which the route asks for
    // them.
    world.Tag(npc, "QVPickpocketHat");
    world.Tag(npc, "QVPickpocketStart");
    State_Pickpocket();
    EXPECT_THAT(world.Console(), ::testing::Contains(RemoveKeyword(npc, "QVPickpocketHat")));
    EXPECT_THAT(world.Console(), ::testing::Contains(AddKeyword(npc, "QVPickpocketDone")));
}

// The setting stops the whole first frame: no offer is sent and nobody is listed, so later frames
// have nothing to resolve.
TEST_F(PickpocketRoute, PerfectTouchOffLeavesTheMenuAlone) {
    Stored(kPerfectTouch) = false;
    world.Give(npc, hat);
    State_Pickpocket();
    EXPECT_THAT(world.Console(), IsEmpty());
    EXPECT_THAT(PickpocketTargetList, IsEmpty());
}

// --- A theft stopped part-way ------------------------------------------------

constexpr std::size_t kEnoughRuns = 20000;

// Every allocation of a theft's resolution fails in turn, once or for good, and the pass stops as the
// worker's would, with its reset. The next pass with memory sends what the theft still owed: once its
// first command went out, the player ends with the armor and without the dummy, and the type's keyword is
// gone; before that, nothing changed and the theft is still to be resolved.
TEST_F(PickpocketRoute, ATheftStoppedAnywhereIsFinishedByTheNextPass) {
    sim::World& game = world.World();
    RE::TESObjectWEAP* dummy = world.Dummy("Hat");
    RE::TESObjectREFR* player = world.Player();
    std::size_t reached = 0;
    // Each round fails a later allocation than the one before, so the stopping point moves through
    // the whole resolution until a round no longer reaches it.
    for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
        ForgetPickpocketTargets();
        // A new guard and cap for each round keep keywords and items left by an earlier round out
        // of this one's checks.
        RE::TESObjectREFR* guard = world.Nearby("Guard" + std::to_string(nth));
        RE::TESObjectARMO* cap = world.Armor("Cap" + std::to_string(nth), {"ArmorTypeApparelHead"});
        world.Give(guard, cap);
        world.Tag(guard, "QVPickpocketHat");
        // Taking all and giving one back leaves the player with exactly one dummy, whether or not
        // the last round removed it.
        world.Take(player, dummy);
        world.Give(player, dummy, 1, false);
        world.ClearConsole();
        const FailedPass pass = RunPassWithFailedAllocation(nth, [&] { ResolvePickpocketTheft(guard); });
        // The pass made too few allocations to hit the failing one, so every earlier point has
        // been tried and the loop can end.
        if (pass == FailedPass::kNotReached) {
            break;
        }
        ++reached;
        if (pass == FailedPass::kStopped) {
            ClearListForPickpocketTarget();
        }
        FinishStoppedTheft();
        // Comes before the checks below, which read the state of the world and not just the
        // commands sent.
        game.Boundary(false);
        const std::string where = "failed allocation " + std::to_string(nth);
        ASSERT_EQ(StoppedTheft.character, nullptr) << where;
        const std::vector<std::string> lines = world.Console();
        // Unequipping is the theft's first command, so its line decides which of the two permitted
        // outcomes this round must show.
        const bool began = std::find(lines.begin(), lines.end(),
                                     fmt::format("{}.UnequipItem {}", Hex(guard), Hex(cap))) != lines.end();
        if (!began) {
            ASSERT_TRUE(game.Equipped(guard, cap)) << where;
            ASSERT_TRUE(game.RefHasKeyword(guard, "QVPickpocketHat")) << where;
            ASSERT_EQ(game.ItemCount(player, dummy), 1u) << where;
            continue;
        }
        ASSERT_EQ(game.ItemCount(guard, cap), 0u) << where;
        ASSERT_EQ(game.ItemCount(player, cap), 1u) << where;
        ASSERT_FALSE(game.RefHasKeyword(guard, "QVPickpocketHat")) << where;
        ASSERT_EQ(game.ItemCount(player, dummy), 0u) << where;
    }
    // Guards the loop itself. A pass that hardly allocated would end it early with little tested,
    // and reaching the cap would mean it ran out of rounds instead of stopping at a pass without a
    // failure.
    EXPECT_GT(reached, 5u);
    EXPECT_LT(reached, kEnoughRuns);
}

} // namespace
