// Lookups by editor ID with their type check, the reference tests, keyword text
// tests and the collectors, against the simulated game.
#include "Utility/Lookups.h"

#include "BoundWorld.h"
#include "Utility/Collectors.h"
#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

// Each test builds a small simulated game in SetUp and then asks the lookup, reference-check,
// keyword-text and collector functions about it. Results are compared with the pointers kept in
// the fixture, and failures are read back from the captured log. The log is declared before the
// world, so it exists first and is destroyed last. Tests that check the boundary between plug-in
// and game call Boundary and then expect no violations.
class Lookups : public ::testing::Test {
  protected:
    // Level 0 lets error, info and debug lines through, which the log checks depend on. The cell
    // comes before the player, who is placed in it. The fixed form IDs matter too: the label test
    // expects 0x300001 for the suit.
    void SetUp() override {
        PluginLogLevel = 0;
        cell = world->AddCell("Bar");
        player = world->CreatePlayer(cell, {0, 0, 0});
        world->AddKeyword("QVDontStripThis");
        suit = world->AddArmor("Spacesuit_A", {"ArmorTypeSpacesuitBody"}, 0x300001);
        dummy = world->AddArmor("Dummy_Normal_Clothes", {"QVDontStripThis", "ArmorTypeApparelOrNakedBody"});
        rifle = world->AddWeapon("Rifle", {}, 0x300002);
        credits = world->AddMisc("Credits", 0x300003);
    }

    // The default spot is 100 units from the player at the origin. The race word decides what
    // IsValidNPC says: "human" passes, while the tests use "other" and "none" for references that
    // must be turned down.
    RE::TESObjectREFR* Character(const std::string& id, RE::NiPoint3 at = {100, 0, 0},
                                 std::string race = "human") {
        sim::CharacterDescription traits;
        traits.editorID = id;
        traits.position = at;
        traits.race = std::move(race);
        return world->AddCharacter(traits);
    }

    LogCapture log;
    sim::BoundWorld world;
    RE::TESObjectCELL* cell = nullptr;
    RE::PlayerCharacter* player = nullptr;
    RE::TESObjectARMO* suit = nullptr;
    RE::TESObjectARMO* dummy = nullptr;
    RE::TESObjectWEAP* rifle = nullptr;
    RE::TESBoundObject* credits = nullptr;
};

// An ID that exists under another form type counts as missing. "Rifle" is a weapon, so LookupArmor
// returns null for it and logs the same "was not found" line as for an unknown ID, with the wanted
// type as its first word.
TEST_F(Lookups, FindByEditorIDOnlyWithTheWantedType) {
    EXPECT_EQ(LookupArmor("Spacesuit_A"), suit);
    EXPECT_EQ(LookupWeapon("Rifle"), rifle);
    EXPECT_NE(LookupKeyword("QVDontStripThis"), nullptr);
    EXPECT_EQ(LookupArmor("Rifle"), nullptr);
    EXPECT_TRUE(log.Contains("armor(Rifle) was not found."));
    EXPECT_EQ(LookupWeapon("Spacesuit_A"), nullptr);
    EXPECT_TRUE(log.Contains("weapon(Spacesuit_A) was not found."));
    EXPECT_EQ(LookupKeyword("Missing"), nullptr);
    EXPECT_TRUE(log.Contains("keyword(Missing) was not found."));
    world->Boundary(false);
    EXPECT_TRUE(world->Violations().empty()) << "every game string is released";
}

// The label every route's log lines give a form; the form ID is lower-case hexadecimal.
TEST_F(Lookups, FormLabelIsTheEditorIDWithTheHexadecimalFormIDInBrackets) {
    // An explicit ID with letters in it shows the lower-case digits: 0xFF00ABCD becomes
    // 0xff00abcd. A null form still gives a label, with nothing before the bracket and 0x0 inside
    // it.
    sim::CharacterDescription traits;
    traits.editorID = "Npc_Guard";
    traits.formID = 0xFF00ABCD;
    RE::TESObjectREFR* guard = world->AddCharacter(traits);
    EXPECT_EQ(fmt::format("{}", FormLabel{guard}), "Npc_Guard(0xff00abcd)");
    EXPECT_EQ(fmt::format("{}", FormLabel{suit}), "Spacesuit_A(0x300001)");
    EXPECT_EQ(fmt::format("{}", FormLabel{nullptr}), "(0x0)");
    LogDebug("member:{} is {}", FormLabel{guard}, "here");
    EXPECT_EQ(log.Lines().back(), "member:Npc_Guard(0xff00abcd) is here");
    world->Boundary(false);
    EXPECT_TRUE(world->Violations().empty()) << "every game string is released";
}

TEST_F(Lookups, PlayerForm) {
    EXPECT_EQ(GetPlayerForm(), player);
    world->SetPlayerPresent(false);
    EXPECT_EQ(GetPlayerForm(), nullptr);
    EXPECT_TRUE(log.Contains("Can't get player form."));
}

// Besides null, a reference whose form ID is 0 is refused, with an error line of its own. The
// player is refused as well, although a valid reference.
TEST_F(Lookups, ValidNPC) {
    EXPECT_TRUE(IsValidNPC(Character("Guard")));
    EXPECT_FALSE(IsValidNPC(player));
    EXPECT_FALSE(IsValidNPC(Character("Robot", {}, "other")));
    EXPECT_FALSE(IsValidNPC(Character("Ghost", {}, "none")));
    EXPECT_FALSE(IsValidNPC(nullptr));
    EXPECT_TRUE(log.Contains("  ERROR!! IsValidNPC: member is null"));
    RE::TESObjectREFR* zero = Character("Zero");
    zero->formID = 0;
    EXPECT_FALSE(IsValidNPC(zero));
    EXPECT_TRUE(log.Contains("  ERROR!! IsValidNPC: member is 0x0"));
}

// Containment goes one way: the searched text may be shorter than the keyword, as
// "armortypespacesuit" is, but one extra letter at its end makes the match fail. A null form
// answers false whatever the text.
TEST_F(Lookups, KeywordTextIgnoresCaseAndMatchesInside) {
    RE::TESObjectARMO* odd = world->AddArmor("Odd", {"xxARMORTYPESPACESUITBODYxx"});
    const struct {
        RE::TESForm* armor;
        const char* text;
        bool expected;
    } cases[] = {
        {suit, "ArmorTypeSpacesuitBody", true},
        {odd, "ArmorTypeSpacesuitBody", true},
        {suit, "armortypespacesuit", true},
        {suit, "", true},
        {suit, "ArmorTypeSpacesuitBodyX", false},
        {dummy, "QVDontStripThis", true},
        {rifle, "ArmorType", false},
        {nullptr, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArmorHasKeywordString(c.armor, c.text), c.expected)
            << host::GetEditorID(c.armor) << " " << c.text;
    }
}

// An unknown keyword must stop the check before the game is asked, because the simulated game
// records a question without a keyword as a violation.
TEST_F(Lookups, KeywordByEditorIDOnReferences) {
    RE::TESObjectREFR* guard = Character("Guard");
    world->AddRefKeyword(guard, world->KeywordNamed("QVDontStripThis"));
    EXPECT_TRUE(HasKeywordByEditorID(guard, "QVDontStripThis"));
    EXPECT_FALSE(HasKeywordByEditorID(guard, "QVNoSuchKeyword"));
    EXPECT_TRUE(log.Contains("keyword(QVNoSuchKeyword) was not found."));
    EXPECT_TRUE(world->Violations().empty()) << "the host is never asked with no keyword";
}

// One suit plus two stacks of one make a count of 3 under a single map key. The list without
// counts holds the suit twice, one entry for each time it was added and not one for each copy. The
// dummy is carried but not worn, so it appears among the inventory armors alone.
TEST_F(Lookups, CollectEquipArmorsCountsCopiesOfOneArmor) {
    RE::TESObjectREFR* guard = Character("Guard");
    world->AddItem(guard, suit, 1, true);
    world->AddStacks(guard, suit, {1, 1}, true);
    world->AddItem(guard, dummy, 1, false);
    const auto equipped = Utility::CollectEquipArmors(guard);
    ASSERT_EQ(equipped.size(), 1u);
    EXPECT_EQ(equipped.at(suit), 3);
    EXPECT_EQ(Utility::CollectInventoryArmors(guard).at(dummy), 1);
    EXPECT_EQ(Utility::CollectEquipArmorsWithoutCount(guard), (std::vector<RE::TESObjectARMO*>{suit, suit}));
}

// Type words match exactly, in capitals: "armor" and "ARMORS" collect nothing. Stacks are summed,
// so rifles in stacks of 2 and 3 count 5. Credits are collected but with a count of 0, even though
// 500 were added.
TEST_F(Lookups, CollectInventoryItemsByTypeWord) {
    world->AddItem(player, suit, 1, false);
    world->AddStacks(player, rifle, {2, 3}, false);
    world->AddItem(player, credits, 500, false);
    const struct {
        const char* word;
        std::size_t size;
        RE::TESBoundObject* object;
        std::int32_t count;
    } cases[] = {
        {"ALL", 3, rifle, 5},           {"ARMOR", 1, suit, 1},
        {"WEAPON", 1, rifle, 5},        {"MISC", 1, credits, 0},
        {"BOUNDOBJECT", 3, credits, 0}, {"armor", 0, nullptr, 0},
        {"ARMORS", 0, nullptr, 0},      {"", 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto items = Utility::CollectInventoryItems(player, c.word);
        EXPECT_EQ(items.size(), c.size) << c.word;
        if (c.object) {
            EXPECT_EQ(items.at(c.object), c.count) << c.word;
        }
    }
    EXPECT_EQ(Utility::CollectInventoryWeapons(player).at(rifle), 5);
    EXPECT_EQ(GetPlayerItemCount(rifle->formID, "WEAPON"), 5);
    EXPECT_EQ(GetPlayerItemCount(dummy->formID, "ARMOR"), 0);
    world->SetPlayerPresent(false);
    // Earlier lines are dropped first, so that the check for an empty log covers just the call
    // made without a player.
    log.Clear();
    EXPECT_EQ(GetPlayerItemCount(rifle->formID, "WEAPON"), 0);
    EXPECT_TRUE(log.Lines().empty()) << "no player answers 0 silently";
}

// An inventory object that does not lead back to an armor by its own editor ID
// is left out rather than counted under another form.
TEST_F(Lookups, CollectorsLeaveOutObjectsThatDoNotResolve) {
    RE::TESObjectREFR* guard = Character("Guard");
    RE::TESObjectARMO* nameless = world->AddArmor("", {});
    world->AddItem(guard, nameless, 1, true);
    world->AddItem(guard, suit, 1, true);
    const auto equipped = Utility::CollectEquipArmors(guard);
    EXPECT_EQ(equipped.size(), 1u);
    EXPECT_EQ(equipped.count(suit), 1u);
}

// The distance test includes its limit: (300, 400, 0) lies sqrt(90000 + 160000) = 500 away and is
// found, while half a unit of height gives about 500.00025 and is not. The robot is well within
// range but has the wrong race, and the player, at distance 0, is left out too.
TEST_F(Lookups, RefsInRangeIncludeTheBoundary) {
    RE::TESObjectREFR* atEdge = Character("AtEdge", {300, 400, 0});    // exactly 500 away
    RE::TESObjectREFR* beyond = Character("Beyond", {300, 400, 0.5f}); // slightly beyond
    RE::TESObjectREFR* robot = Character("Robot", {10, 0, 0}, "other");
    const auto found = Utility::CollectRefsInCellInRange(cell, player, 500.0f);
    EXPECT_EQ(found.count(atEdge), 1u);
    EXPECT_EQ(found.count(beyond), 0u);
    EXPECT_EQ(found.count(robot), 0u);
    EXPECT_EQ(found.count(player), 0u);
    world->Boundary(true);
    EXPECT_TRUE(world->Violations().empty());
}

} // namespace
