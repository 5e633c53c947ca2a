/*
 * Checks how worn body armor, settings, caches and look keywords decide which dummy suit a
 * character is given. What the functions do is read from the console lines they send, either an
 * EquipItem command or a script call, and from the log. The combination and spacesuit caches are
 * shared state keyed by character, so an entry from an earlier call changes what a later one does.
 * Toggling runs in a circle: the look is taken from the worn dummy suit, kept on the character as
 * keywords while the toggle suit is worn, and turned back into a suit by the next toggle.
 */
#include "equipment/DummySuits.h"

#include "World.h"
#include "support/TestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Holds dummy suits marked QVDontStripThis and a toggle pair marked QVThisIsForToggle, each as
// clothes or spacesuit by its body keyword. The armors carry no look keyword; the look stands only
// in the editor ID.
class DummySuits : public StrippingWorld {
  protected:
    void SetUp() override {
        StrippingWorld::SetUp();
        for (const char* name : {"Dummy_Normal_Clothes", "Dummy_NormalAlt_Clothes",
                                 "Dummy_CorpseFrozenAlt_Clothes", "Dummy_CorpseFrozen_Clothes"}) {
            suits[name] = game.Armor(name, {"QVDontStripThis", "ArmorTypeApparelOrNakedBody"});
        }
        for (const char* name :
             {"Dummy_Normal_Spacesuit", "Dummy_NormalAlt_Spacesuit", "Dummy_CorpseFrozenAlt_Spacesuit",
              "Dummy_CorpseFrozenDusty_Spacesuit", "Dummy_CorpseFrozen_Spacesuit"}) {
            suits[name] = game.Armor(name, {"QVDontStripThis", "ArmorTypeSpacesuitBody"});
        }
        suits["Dummy_Toggle_Spacesuit"] =
            game.Armor("Dummy_Toggle_Spacesuit", {"QVThisIsForToggle", "ArmorTypeSpacesuitBody"});
        suits["Dummy_Toggle_Clothes"] =
            game.Armor("Dummy_Toggle_Clothes", {"QVThisIsForToggle", "ArmorTypeApparelOrNakedBody"});
        // No armor above brings these three keywords into the world, so they are added on their
        // own.
        for (const char* keyword : {"QVAltClothes", "QVCorpseFrozen", "QVCorpseDusty"}) {
            game.Keyword(keyword);
        }
        npc = game.Character("Npc", room);
    }
    // The console line expected for putting on a suit, with both form IDs in hexadecimal. A null
    // character means npc, and at() throws on a misspelled suit name where operator[] would insert
    // a null pointer.
    std::string Equip(const std::string& suit, RE::TESObjectREFR* who = nullptr) {
        return fmt::format("0x{:x}.EquipItem 0x{:x}", (who ? who : npc)->formID, suits.at(suit)->formID);
    }
    // Unlike the EquipItem line, script calls carry the form ID in decimal and in quotes.
    std::string Script(const char* function, const char* keyword, RE::TESObjectREFR* who = nullptr) {
        return fmt::format("cgf \"zzQuorvane.{}\" \"{}\" \"{}\"", function, (who ? who : npc)->formID,
                           keyword);
    }

    std::unordered_map<std::string, RE::TESObjectARMO*> suits;
    RE::TESObjectREFR* npc = nullptr;
};

// No dummy suit of the data file: each test adds the few it has.
class DummySuitsWithoutTheDataFile : public StrippingWorld {
  protected:
    std::string Script(const char* function, const char* keyword, RE::TESObjectREFR* who) {
        return fmt::format("cgf \"zzQuorvane.{}\" \"{}\" \"{}\"", function, who->formID, keyword);
    }
};

struct CombinationCase {
    std::vector<std::vector<std::string>> worn; // keywords of each worn armor
    std::int32_t code;
};

// The code is a sum: 1 for a body spacesuit plus 2 for body clothes, so wearing one of each gives
// 3. Helmets, backpacks and headwear add nothing.
TEST_F(DummySuits, CombinationCodeCountsBodyGarmentsOnly) {
    const std::vector<CombinationCase> cases{
        {{}, 0},
        {{{"ArmorTypeSpacesuitBody"}}, 1},
        {{{"ArmorTypeApparelOrNakedBody"}}, 2},
        {{{"ArmorTypeApparelOrNakedBody"}, {"ArmorTypeSpacesuitBody"}}, 3},
        {{{"ArmorTypeApparelOrNakedBody", "ArmorTypeSpacesuitBody"}}, 2}, // both keywords: clothes only
        {{{"ArmorTypeApparelHead"}}, 0},
        {{{"ArmorTypeSpacesuitHelmet"}, {"ArmorTypeSpacesuitBackpack"}, {"ArmorTypeSpacesuitBody"}}, 1},
    };
    int pieces = 0; // the collectors find an armor again by its editor ID, so each is named apart
    for (const CombinationCase& entry : cases) {
        // Each row needs a new wearer, since garments of earlier rows would add up and a cached
        // code would be returned in place of a count.
        RE::TESObjectREFR* character = game.Character("Wearer", room);
        for (const std::vector<std::string>& keywords : entry.worn) {
            game.Give(character, game.Armor("Piece" + std::to_string(++pieces), keywords));
        }
        EXPECT_EQ(GetArmorClothCombination(character), entry.code) << entry.worn.size();
    }
}

TEST_F(DummySuits, TheFirstCachedCombinationSurvivesStripping) {
    game.Give(npc, Clothes("Jacket"));
    CacheArmorClothCombination(npc);
    EXPECT_TRUE(log.Contains("GetArmorClothCombination: result:2, clothOn:true, suitOn:false"));
    log.Clear();
    game.Give(npc, Spacesuit("Suit"));
    CacheArmorClothCombination(npc);
    // Jacket and suit together would count as 3, so 2 can only be the cached code. The empty log
    // confirms it, because a real count writes the result line seen above.
    EXPECT_EQ(ArmorClothCombinationCache.at(npc), 2);
    EXPECT_EQ(GetArmorClothCombination(npc), 2);
    EXPECT_THAT(log.Lines(), IsEmpty());
}

// A row leaves out the jacket when suitOnly is set; logged tells whether the line with the three
// keyword answers is expected.
struct ShowSuitCase {
    bool suitOnly;
    bool readyCandidate;
    bool readyCorpse;
    bool shouldShow;
    bool expected;
    bool logged;
};

// A spacesuit without clothes is shown at once, before the keywords are logged. With clothes as
// well, QVConditionShouldShowSuit counts only together with one of the two ready keywords: the
// second row has it alone and gives false, while the third and fourth add a ready keyword and give
// true.
TEST_F(DummySuits, ShouldShowSpaceSuitFollowsTheScriptsAnswerUnlessOnlyASuitIsWorn) {
    const std::vector<ShowSuitCase> cases{
        {true, false, false, false, true, false}, {false, false, false, true, false, true},
        {false, true, false, true, true, true},   {false, false, true, true, true, true},
        {false, true, true, false, false, true},
    };
    for (const ShowSuitCase& entry : cases) {
        log.Clear();
        RE::TESObjectREFR* character = game.Character("Wearer", room);
        game.Give(character, Spacesuit("Suit"));
        if (!entry.suitOnly) {
            game.Give(character, Clothes("Jacket"));
        }
        for (const auto& [on, keyword] : {std::pair{entry.readyCandidate, "QVCandidateCheckReady"},
                                          std::pair{entry.readyCorpse, "QVCorpseCheckReady"},
                                          std::pair{entry.shouldShow, "QVConditionShouldShowSuit"}}) {
            game.Keyword(keyword);
            if (on) {
                game.Tag(character, keyword);
            }
        }
        EXPECT_EQ(ShouldShowSpaceSuit(character), entry.expected);
        // "Wearer(0x...)", the editor ID told apart from the earlier cases' wearers
        const std::string line =
            fmt::format("ShouldShowSpaceSuit: {}: isReadyCandidate={}, isReadyCorpse={}, "
                        "ShouldShowSpaceSuitOK={}",
                        world.Describe(character), entry.readyCandidate, entry.readyCorpse, entry.shouldShow);
        EXPECT_EQ(log.Contains(line), entry.logged);
    }
    EXPECT_FALSE(ShouldShowSpaceSuit(nullptr));
}

// An empty cached value means that the character has no cache entry, which is not the same as an
// entry of false. The suits are listed in the order they must be put on.
struct DressCase {
    std::optional<bool> cached;
    bool alternative;
    std::vector<std::string> suits;
};

TEST_F(DummySuits, EquipDummysuitPutsTheSpacesuitOverTheClothes) {
    const std::vector<DressCase> cases{
        {true, false, {"Dummy_Normal_Clothes", "Dummy_Normal_Spacesuit"}},
        {true, true, {"Dummy_NormalAlt_Clothes", "Dummy_NormalAlt_Spacesuit"}},
        {false, false, {"Dummy_Normal_Clothes"}},
        {false, true, {"Dummy_NormalAlt_Clothes"}},
        {std::nullopt, false, {"Dummy_Normal_Clothes"}},
    };
    sim::World& clock = world; // the process's Sleep advances its clock
    for (const DressCase& entry : cases) {
        game.ClearConsole();
        ShowSpaceSuitCache.clear();
        if (entry.cached) {
            ShowSpaceSuitCache[npc] = *entry.cached;
        }
        Stored(kAlternativeClothOn) = entry.alternative;
        const std::uint64_t before = clock.Clock();
        EquipDummysuit(npc);
        // The pause is taken even when no spacesuit follows: the rows with one suit advance the
        // clock by 1 too.
        EXPECT_EQ(clock.Clock() - before, 1u) << "the pause between the two suits";
        std::vector<std::string> expected;
        for (const std::string& suit : entry.suits) {
            expected.push_back(Equip(suit));
        }
        EXPECT_EQ(game.Console(), expected);
        // Holds for the last row as well, where no entry was set: EquipDummysuit makes one itself,
        // and that row's single suit shows it was read as clothes only.
        EXPECT_TRUE(ShowSpaceSuitCache.contains(npc));
    }
    EXPECT_TRUE(log.Contains("EquipDummysuit: start: Npc"));
    EXPECT_TRUE(log.Contains("EquipDummysuit: finish: Npc"));
}

// The two suits are looked up independently, so a failed lookup of the clothes logs an error and
// the spacesuit still follows. A null character adds no console line, which keeps the count at 1.
TEST_F(DummySuitsWithoutTheDataFile, AMissingDummyIsReportedAndTheOtherIsStillPutOn) {
    // a data file without the clothes dummy
    RE::TESObjectREFR* character = game.Character("Npc", nullptr);
    RE::TESObjectARMO* suit = game.Armor("Dummy_Normal_Spacesuit", {"QVDontStripThis"});
    ShowSpaceSuitCache[character] = true;
    EquipDummysuit(character);
    EXPECT_THAT(game.Console(),
                ElementsAre(fmt::format("0x{:x}.EquipItem 0x{:x}", character->formID, suit->formID)));
    EXPECT_TRUE(log.Contains("armor(Dummy_Normal_Clothes) was not found."));
    EXPECT_TRUE(log.Contains("EquipDummysuit: finish: Npc"));
    EquipDummysuit(nullptr);
    EXPECT_EQ(game.Console().size(), 1u);
}

// The shader ID is sent as text, so its leading zeros survive. With the effect switched off the
// second call sends nothing, and the count stays at 1.
TEST_F(DummySuits, TheEffectIsPlayedWithTheSettingAsWritten) {
    PlayStrippingEffect(npc);
    EXPECT_THAT(
        game.Console(),
        ElementsAre(fmt::format("cgf \"zzQuorvane.PlayEffect\" \"{}\" \"0026319b\" \"0.5\"", npc->formID)));
    Stored(kEffectShaderForStrippingOn) = false;
    PlayStrippingEffect(npc);
    EXPECT_EQ(game.Console().size(), 1u);
}

// The first toggle puts on the toggle suit of the same kind, here a spacesuit, and saves the look:
// "FrozenAlt" in the worn suit's ID becomes QVAltClothes and QVCorpseFrozen on the character. The
// second toggle builds "Dummy_CorpseFrozenAlt_Spacesuit" from those keywords and then removes
// them, so that no old look is left for the next round.
TEST_F(DummySuits, ToggleSwitchesTheLookAndBack) {
    game.Give(npc, suits.at("Dummy_CorpseFrozenAlt_Spacesuit"));
    ToggleBodyRoute(npc);
    EXPECT_THAT(game.Console(),
                ElementsAre(Equip("Dummy_Toggle_Spacesuit"), Script("QVAddKeywordFromSFSE", "QVAltClothes"),
                            Script("QVAddKeywordFromSFSE", "QVCorpseFrozen")));
    EXPECT_TRUE(log.Contains("ToggleBodyRoute: Npc has DummySuit"));
    EXPECT_TRUE(log.Contains("Debug:Npc AddKeyword:QVAltClothes"));

    // The same character as the game and the script leave it after those lines.
    world.Boundary(false);
    game.ClearConsole();
    RE::TESObjectREFR* toggled = npc;
    // The second toggle chooses its route and suit by this state, so the test stops here if the
    // console lines did not bring it about.
    ASSERT_TRUE(world.Equipped(toggled, suits.at("Dummy_Toggle_Spacesuit")));
    ASSERT_TRUE(world.RefHasKeyword(toggled, "QVAltClothes"));
    ASSERT_TRUE(world.RefHasKeyword(toggled, "QVCorpseFrozen"));
    ToggleBodyRoute(toggled);
    EXPECT_THAT(game.Console(), ElementsAre(Equip("Dummy_CorpseFrozenAlt_Spacesuit", toggled),
                                            Script("QVRemoveKeywordFromSFSE", "QVAltClothes", toggled),
                                            Script("QVRemoveKeywordFromSFSE", "QVCorpseFrozen", toggled)));
    EXPECT_TRUE(log.Contains("ToggleBodyRoute: Npc has ToggleKeyword"));
    EXPECT_TRUE(log.Contains("Debug:Npc RemoveKeyword:QVCorpseFrozen"));
}

// The look words are read from the editor ID of body armor, which is why "Helmet_Alt" adds no
// QVAltClothes. "FrozenDusty" gives both corpse words, but only one can name the suit on the way
// back, and frozen wins. The flag selects the spacesuit when true and the clothes when false; no
// look words at all give the normal suit.
TEST_F(DummySuits, ToggleKeepsEveryLookWordOfTheSuitAndPrefersFrozenOnTheWayBack) {
    game.Give(npc, suits.at("Dummy_CorpseFrozenDusty_Spacesuit"));
    game.Give(npc, game.Armor("Helmet_Alt", {"ArmorTypeSpacesuitHelmet"})); // not a body armor: not read
    EXPECT_EQ(GetLookKeywordsFromSuit(npc), (LookKeywords{"QVCorpseFrozen", "QVCorpseDusty"}));
    EXPECT_EQ(GetDummySuitForLook({"QVCorpseFrozen", "QVCorpseDusty"}, true),
              suits.at("Dummy_CorpseFrozen_Spacesuit"));
    EXPECT_EQ(GetDummySuitForLook({}, false), suits.at("Dummy_Normal_Clothes"));
    EXPECT_EQ(GetDummySuitForLook({"QVAltClothes"}, true), suits.at("Dummy_NormalAlt_Spacesuit"));
}

// Keyword changes do not depend on the suit being found. The stripped character gets QVAltClothes
// although the toggle spacesuit is missing, and the toggled one loses both keywords although
// "Dummy_CorpseDustyAlt_Clothes" is missing. In both directions the only console lines are script
// calls.
TEST_F(DummySuitsWithoutTheDataFile, AMissingSuitIsReportedAndTheLookKeywordsStillChange) {
    // a data file without the spacesuit toggle and the dusty corpse suits
    for (const char* keyword : {"QVAltClothes", "QVCorpseFrozen", "QVCorpseDusty"}) {
        game.Keyword(keyword);
    }
    RE::TESObjectREFR* stripped = game.Character("Stripped", nullptr);
    game.Give(stripped,
              game.Armor("Dummy_NormalAlt_Spacesuit", {"QVDontStripThis", "ArmorTypeSpacesuitBody"}));
    RE::TESObjectREFR* toggled = game.Character("Toggled", nullptr);
    game.Give(toggled,
              game.Armor("Dummy_Toggle_Clothes", {"QVThisIsForToggle", "ArmorTypeApparelOrNakedBody"}));
    game.Tag(toggled, "QVAltClothes");
    game.Tag(toggled, "QVCorpseDusty");

    ToggleBodyRoute(stripped);
    EXPECT_THAT(game.Console(), ElementsAre(Script("QVAddKeywordFromSFSE", "QVAltClothes", stripped)));
    EXPECT_TRUE(log.Contains("armor(Dummy_Toggle_Spacesuit) was not found."));
    EXPECT_TRUE(log.Contains("EquipToggleSuit: finish: Stripped"));

    game.ClearConsole();
    ToggleBodyRoute(toggled);
    EXPECT_THAT(game.Console(), ElementsAre(Script("QVRemoveKeywordFromSFSE", "QVAltClothes", toggled),
                                            Script("QVRemoveKeywordFromSFSE", "QVCorpseDusty", toggled)));
    EXPECT_TRUE(log.Contains("armor(Dummy_CorpseDustyAlt_Clothes) was not found."));
}

// With both kinds worn the character counts as toggled and goes back to its dummy suit. It has no
// look keywords, so the normal clothes are chosen and no removal call is sent.
TEST_F(DummySuits, AToggleSuitWinsOverADummySuit) {
    game.Give(npc, suits.at("Dummy_Normal_Clothes"));
    game.Give(npc, suits.at("Dummy_Toggle_Clothes"));
    ToggleBodyRoute(npc);
    EXPECT_TRUE(log.Contains("ToggleBodyRoute: Npc has ToggleKeyword"));
    EXPECT_THAT(game.Console(), ElementsAre(Equip("Dummy_Normal_Clothes")));
}

// An ordinary garment has neither the toggle nor the dummy keyword, so the route ends after a
// single log line.
TEST_F(DummySuits, ToggleLeavesACharacterWithoutSuitsAlone) {
    game.Give(npc, Clothes("Jacket"));
    ToggleBodyRoute(npc);
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre("ToggleBodyRoute: Npc doesn't have keyword and suit"));
}

} // namespace
