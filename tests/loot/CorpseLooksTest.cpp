// The temperature class of a checked corpse, its corpse suit and the script calls.

#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/LogCapture.h"
#include "config/SettingsState.h"
#include "equipment/CorpseLooks.h"
#include "equipment/DummySuits.h"
#include "loot/BodyWorld.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Puts one dead character in a simulated room, marks it with keywords and checks the temperature
// class read from them, the suit picked for that class and the console lines sent to the script.
// The suit name is built from three choices: the class keyword, the alternative cloth setting and
// the corpse's entry in ShowSpaceSuitCache. That cache and the settings are global, so the fixture
// resets both before each test. These eight names are the full product of Frozen or Dusty, plain
// or Alt, and Clothes or Spacesuit.
const std::vector<std::string> kCorpseSuits{
    "Dummy_CorpseFrozen_Clothes",    "Dummy_CorpseFrozen_Spacesuit",    "Dummy_CorpseFrozenAlt_Clothes",
    "Dummy_CorpseFrozenAlt_Spacesuit", "Dummy_CorpseDusty_Clothes",     "Dummy_CorpseDusty_Spacesuit",
    "Dummy_CorpseDustyAlt_Clothes",  "Dummy_CorpseDustyAlt_Spacesuit",
};

class CorpseLooksTest : public ::testing::Test {
protected:
    // The cell has to exist before the character can be placed in it. The corpse starts dead and
    // without keywords, so a test adds just what its rule needs.
    void SetUp() override {
        ResetSettingsToDefaults();
        ShowSpaceSuitCache.clear();
        cell = world.Cell("Room");
        corpse = world.Character("Corpse", true, cell);
    }
    // The cache is keyed by reference pointer, so it is emptied while this test's world still
    // exists. An entry left behind would carry a pointer into the next test.
    void TearDown() override { ShowSpaceSuitCache.clear(); }

    void Mark(const std::vector<std::string>& keywords) {
        for (const std::string& keyword : keywords) {
            world.AddKeyword(corpse, keyword);
        }
    }
    // The scoped string is a temporary that lives to the end of the full expression, so its
    // pointer is valid during the lookup. Register the armor in the world before asking for its
    // ID.
    std::uint32_t SuitFormID(const std::string& editorID) {
        return host::GetFormID(host::LookupFormByEditorID(host::ScopedGameString(editorID.c_str()).get()));
    }

    // Declared before the world, so it is capturing while the world is built and until after the
    // world is destroyed.
    LogCapture log;
    BodyWorld world;
    RE::TESObjectCELL* cell = nullptr;
    RE::TESObjectREFR* corpse = nullptr;
};

// The expected class is -1 for low, 1 for high and 0 when no class applies.
struct HighOrLowCase {
    const char* name;
    bool dead;
    std::vector<std::string> keywords;
    std::int32_t expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const HighOrLowCase& value, std::ostream* out) { *out << value.name; }


class HighOrLowTest : public CorpseLooksTest, public ::testing::WithParamInterface<HighOrLowCase> {};

TEST_P(HighOrLowTest, FirstMatchingRuleDecides) {
    // Overrides the dead state set by the fixture, which only the living case needs.
    world.SetDead(corpse, GetParam().dead);
    Mark(GetParam().keywords);
    EXPECT_EQ(GetCorpseHighOrLow(corpse), GetParam().expected);
}

// The cases fix the order of the rules. A living or unchecked body gives 0 whatever else it
// carries, then sealed gives 0 even with both temperatures, then low is asked before high, so a
// body with both gives -1.
INSTANTIATE_TEST_SUITE_P(
    Keywords, HighOrLowTest,
    ::testing::Values(
        HighOrLowCase{"NotChecked", true, {"QVTemparetureLow"}, 0},
        HighOrLowCase{"Low", true, {"QVCorpseCheckReady", "QVTemparetureLow"}, -1},
        HighOrLowCase{"High", true, {"QVCorpseCheckReady", "QVTemparetureHigh"}, 1},
        HighOrLowCase{"LowWinsOverHigh", true, {"QVCorpseCheckReady", "QVTemparetureHigh", "QVTemparetureLow"}, -1},
        HighOrLowCase{"SealedNeverChanges", true,
                      {"QVCorpseCheckReady", "QVConditionSealed", "QVTemparetureLow", "QVTemparetureHigh"}, 0},
        HighOrLowCase{"MildPlace", true, {"QVCorpseCheckReady"}, 0},
        HighOrLowCase{"Living", false, {"QVCorpseCheckReady", "QVTemparetureLow", "QVTemparetureHigh"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Changes one condition at a time: no reference, dead without the keyword, dead with it, and the
// keyword on a living body. Only the third is ready.
TEST_F(CorpseLooksTest, CheckReadyNeedsDeadBodyWithKeyword) {
    EXPECT_FALSE(IsCorpseCheckReady(nullptr));
    EXPECT_FALSE(IsCorpseCheckReady(corpse));
    world.AddKeyword(corpse, "QVCorpseCheckReady");
    EXPECT_TRUE(IsCorpseCheckReady(corpse));
    world.SetDead(corpse, false);
    EXPECT_FALSE(IsCorpseCheckReady(corpse));
}

// The alternative flag goes into the setting and the spacesuit flag into the cache entry of the
// corpse.
struct SuitCase {
    std::string temperature;
    bool alternative;
    bool spacesuit;
    std::string expected;
};

class CorpseSuitTest : public CorpseLooksTest, public ::testing::WithParamInterface<SuitCase> {};

TEST_P(CorpseSuitTest, ComposesEditorIDFromTemperatureSettingAndCache) {
    // All eight suits are registered, so a wrongly composed name finds another suit and shows up
    // as a wrong editor ID instead of a null result.
    for (const std::string& name : kCorpseSuits) {
        world.Armor(name, {"QVDontStripThis"});
    }
    BoolSettings("GeneralMinor")["AlternativeClothOn"] = GetParam().alternative;
    ShowSpaceSuitCache[corpse] = GetParam().spacesuit;
    Mark({"QVCorpseCheckReady", GetParam().temperature});

    RE::TESObjectARMO* suit = EquipCorpsesuit(corpse);

    ASSERT_NE(suit, nullptr);
    EXPECT_EQ(host::GetEditorID(suit), GetParam().expected);
    // Picking the suit only returns the form; no console line is sent for it.
    EXPECT_THAT(world.Lines(), IsEmpty());
}

// Low gives Frozen and high gives Dusty, the setting adds Alt, and the cache picks the ending. Low
// with both flags true becomes Dummy_CorpseFrozenAlt_Spacesuit.
INSTANTIATE_TEST_SUITE_P(Table, CorpseSuitTest,
                         ::testing::Values(SuitCase{"QVTemparetureLow", false, false, "Dummy_CorpseFrozen_Clothes"},
                                           SuitCase{"QVTemparetureLow", false, true, "Dummy_CorpseFrozen_Spacesuit"},
                                           SuitCase{"QVTemparetureLow", true, false, "Dummy_CorpseFrozenAlt_Clothes"},
                                           SuitCase{"QVTemparetureLow", true, true, "Dummy_CorpseFrozenAlt_Spacesuit"},
                                           SuitCase{"QVTemparetureHigh", false, false, "Dummy_CorpseDusty_Clothes"},
                                           SuitCase{"QVTemparetureHigh", false, true, "Dummy_CorpseDusty_Spacesuit"},
                                           SuitCase{"QVTemparetureHigh", true, false, "Dummy_CorpseDustyAlt_Clothes"},
                                           SuitCase{"QVTemparetureHigh", true, true,
                                                    "Dummy_CorpseDustyAlt_Spacesuit"}));

TEST_F(CorpseLooksTest, NoSuitWithoutTemperatureClassOrCharacter) {
    for (const std::string& name : kCorpseSuits) {
        world.Armor(name, {"QVDontStripThis"});
    }
    // The log is compared as a whole below, so this call must also leave no line behind.
    EXPECT_EQ(EquipCorpsesuit(nullptr), nullptr);
    Mark({"QVCorpseCheckReady"});
    EXPECT_EQ(EquipCorpsesuit(corpse), nullptr);
    // The class is worked out before the line is logged, and class 0 then ends the search although
    // all suits exist.
    EXPECT_THAT(log.Lines(), ElementsAre("EquipCorpsesuit: start: Corpse, altCloth:false, HighOrLow:0"));
}

TEST_F(CorpseLooksTest, MissingCacheEntryReadsAsClothes) {
    world.Armor("Dummy_CorpseDusty_Clothes", {"QVDontStripThis"});
    Mark({"QVCorpseCheckReady", "QVTemparetureHigh"});
    EXPECT_EQ(host::GetEditorID(EquipCorpsesuit(corpse)), "Dummy_CorpseDusty_Clothes");
    // Asked before the next line, because operator[] would itself insert a false entry. The lookup
    // of the suit is what has to have stored it.
    ASSERT_TRUE(ShowSpaceSuitCache.contains(corpse));
    EXPECT_FALSE(ShowSpaceSuitCache[corpse]);
}

// The frozen class is sent as -1 and the timer as it is set.
TEST_F(CorpseLooksTest, ChangingCorpseSendsFourQuotedNumbers) {
    // Only the spacesuit form exists, so the line below can be sent only if the cached true was
    // used.
    world.Armor("Dummy_CorpseFrozen_Spacesuit", {"QVDontStripThis"});
    IntSettings("CorpseVisualEffect")["CorpseTimer"] = 7;
    ShowSpaceSuitCache[corpse] = true;
    Mark({"QVCorpseCheckReady", "QVTemparetureLow"});

    ChangingCorpse(corpse, -1);

    // The arguments are the corpse's form ID, the suit's form ID, the class and the timer, each in
    // quotes. The IDs are printed in decimal.
    EXPECT_THAT(world.Lines(), ElementsAre(fmt::format("cgf \"zzQuorvane.ChangingCorpse\" \"{}\" \"{}\" \"-1\" \"7\"",
                                                       corpse->formID, SuitFormID("Dummy_CorpseFrozen_Spacesuit"))));
}

// No armor is registered here. The corpse has no cache entry either, so the name reported as not
// found is the Clothes one.
TEST_F(CorpseLooksTest, ChangingCorpseWithoutSuitFormSendsNothing) {
    Mark({"QVCorpseCheckReady", "QVTemparetureHigh"});
    ChangingCorpse(corpse, 1);
    EXPECT_THAT(world.Lines(), IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("armor(Dummy_CorpseDusty_Clothes) was not found."));
}

TEST_F(CorpseLooksTest, RemoveCorpseKeywordsSendsUnquotedIDAndForgetsCache) {
    ShowSpaceSuitCache[corpse] = true;
    RemoveCorpseKeywords(corpse);
    // The null call adds no second line to the single one expected below.
    RemoveCorpseKeywords(nullptr);
    EXPECT_THAT(world.Lines(),
                ElementsAre(fmt::format("cgf \"zzQuorvane.RemoveCorpseKeywords\" {}", corpse->formID)));
    EXPECT_FALSE(ShowSpaceSuitCache.contains(corpse));
}

}  // namespace
