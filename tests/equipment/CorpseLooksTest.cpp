// The temperature class of a checked corpse, its corpse suit and the script calls.

#include "equipment/CorpseLooks.h"

#include "support/TestWorld.h"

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

// Gives each test its own dead body without keywords. The form ID 0x100001 is 1048577 in decimal,
// the number that the expected script calls below contain.
class CorpseLooksTest : public LootWorld {
  protected:
    void SetUp() override {
        LootWorld::SetUp();
        corpse = Body("Corpse", 0x100001);
    }

    RE::TESObjectREFR* corpse = nullptr;
};

struct HighOrLowCase {
    const char* name;
    bool dead;
    std::vector<std::string> keywords;
    std::int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failure would show the parameter as raw bytes.
void PrintTo(const HighOrLowCase& value, std::ostream* out) {
    *out << value.name;
}

class HighOrLowTest : public CorpseLooksTest, public ::testing::WithParamInterface<HighOrLowCase> {};

// The body must be dead, carry QVCorpseCheckReady and not be sealed, or the class is 0. Only then
// do the temperature keywords count, low before high: a body with both gives -1, one with only
// high gives 1 and one with neither gives 0.
TEST_P(HighOrLowTest, FirstMatchingRuleDecides) {
    world.SetDead(corpse, GetParam().dead);
    Mark(corpse, GetParam().keywords);
    EXPECT_EQ(GetCorpseHighOrLow(corpse), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, HighOrLowTest,
    ::testing::Values(
        HighOrLowCase{"NotChecked", true, {"QVTemparetureLow"}, 0},
        HighOrLowCase{"Low", true, {"QVCorpseCheckReady", "QVTemparetureLow"}, -1},
        HighOrLowCase{"High", true, {"QVCorpseCheckReady", "QVTemparetureHigh"}, 1},
        HighOrLowCase{
            "LowWinsOverHigh", true, {"QVCorpseCheckReady", "QVTemparetureHigh", "QVTemparetureLow"}, -1},
        HighOrLowCase{"SealedNeverChanges",
                      true,
                      {"QVCorpseCheckReady", "QVConditionSealed", "QVTemparetureLow", "QVTemparetureHigh"},
                      0},
        HighOrLowCase{"MildPlace", true, {"QVCorpseCheckReady"}, 0},
        HighOrLowCase{"Living", false, {"QVCorpseCheckReady", "QVTemparetureLow", "QVTemparetureHigh"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorpseLooksTest, CheckReadyNeedsDeadBodyWithKeyword) {
    EXPECT_FALSE(IsCorpseCheckReady(nullptr));
    EXPECT_FALSE(IsCorpseCheckReady(corpse));
    Mark(corpse, {"QVCorpseCheckReady"});
    EXPECT_TRUE(IsCorpseCheckReady(corpse));
    world.SetDead(corpse, false);
    EXPECT_FALSE(IsCorpseCheckReady(corpse));
}

struct SuitCase {
    std::string temperature;
    bool alternative;
    bool spacesuit;
    std::string expected;
};

void PrintTo(const SuitCase& value, std::ostream* out) {
    *out << value.expected;
}

class CorpseSuitTest : public CorpseLooksTest, public ::testing::WithParamInterface<SuitCase> {};

// The ID is put together from "Dummy_Corpse", then "Frozen" for low or "Dusty" for high, then
// "Alt" when the setting is on, then "_Clothes" or "_Spacesuit" by the cache. Low with both flags
// true gives "Dummy_CorpseFrozenAlt_Spacesuit".
TEST_P(CorpseSuitTest, ComposesEditorIDFromTemperatureSettingAndCache) {
    Stored(kAlternativeClothOn) = GetParam().alternative;
    ShowSpaceSuitCache[corpse] = GetParam().spacesuit;
    Mark(corpse, {"QVCorpseCheckReady", GetParam().temperature});

    RE::TESObjectARMO* suit = EquipCorpsesuit(corpse);

    ASSERT_NE(suit, nullptr);
    EXPECT_EQ(host::GetEditorID(suit), GetParam().expected);
    // EquipCorpsesuit only picks and returns the armor; the console call comes from
    // ChangingCorpse.
    EXPECT_THAT(world.ConsoleLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorpseSuitTest,
    ::testing::Values(SuitCase{"QVTemparetureLow", false, false, "Dummy_CorpseFrozen_Clothes"},
                      SuitCase{"QVTemparetureLow", false, true, "Dummy_CorpseFrozen_Spacesuit"},
                      SuitCase{"QVTemparetureLow", true, false, "Dummy_CorpseFrozenAlt_Clothes"},
                      SuitCase{"QVTemparetureLow", true, true, "Dummy_CorpseFrozenAlt_Spacesuit"},
                      SuitCase{"QVTemparetureHigh", false, false, "Dummy_CorpseDusty_Clothes"},
                      SuitCase{"QVTemparetureHigh", false, true, "Dummy_CorpseDusty_Spacesuit"},
                      SuitCase{"QVTemparetureHigh", true, false, "Dummy_CorpseDustyAlt_Clothes"},
                      SuitCase{"QVTemparetureHigh", true, true, "Dummy_CorpseDustyAlt_Spacesuit"}));

TEST_F(CorpseLooksTest, NoSuitWithoutTemperatureClassOrCharacter) {
    EXPECT_EQ(EquipCorpsesuit(nullptr), nullptr);
    Mark(corpse, {"QVCorpseCheckReady"});
    EXPECT_EQ(EquipCorpsesuit(corpse), nullptr);
    // The exact match on one line shows that the null call logs nothing, and that class 0 returns
    // null without the error line of a failed lookup.
    EXPECT_THAT(log.Lines(), ElementsAre("EquipCorpsesuit: start: Corpse, altCloth:false, HighOrLow:0"));
}

TEST_F(CorpseLooksTest, MissingCacheEntryReadsAsClothes) {
    Mark(corpse, {"QVCorpseCheckReady", "QVTemparetureHigh"});
    EXPECT_EQ(host::GetEditorID(EquipCorpsesuit(corpse)), "Dummy_CorpseDusty_Clothes");
    // Checked before the read below, because operator[] would insert a missing entry itself and
    // hide that EquipCorpsesuit had not made one.
    ASSERT_TRUE(ShowSpaceSuitCache.contains(corpse));
    EXPECT_FALSE(ShowSpaceSuitCache[corpse]);
}

// The frozen class is sent as -1 and the timer as it is set.
TEST_F(CorpseLooksTest, ChangingCorpseSendsFourQuotedNumbers) {
    Stored(kCorpseTimer) = 7;
    ShowSpaceSuitCache[corpse] = true;
    Mark(corpse, {"QVCorpseCheckReady", "QVTemparetureLow"});

    ChangingCorpse(corpse, -1);

    // The numbers are the corpse's form ID, the suit's form ID, the class and the timer, the IDs
    // in decimal. The true cache entry selects the spacesuit.
    EXPECT_THAT(world.ConsoleLines(),
                ElementsAre(fmt::format("cgf \"zzQuorvane.ChangingCorpse\" \"1048577\" \"{}\" \"-1\" \"7\"",
                                        DataFileArmor("Dummy_CorpseFrozen_Spacesuit")->formID)));
    EXPECT_THAT(world.Violations(), IsEmpty());
}

TEST_F(CorpseLooksTest, RemoveCorpseKeywordsSendsUnquotedIDAndForgetsCache) {
    ShowSpaceSuitCache[corpse] = true;
    RemoveCorpseKeywords(corpse);
    RemoveCorpseKeywords(nullptr);
    EXPECT_THAT(world.ConsoleLines(), ElementsAre("cgf \"zzQuorvane.RemoveCorpseKeywords\" 1048577"));
    EXPECT_FALSE(ShowSpaceSuitCache.contains(corpse));
}

// Without the companion data file's suits the lookup's error line is all: no call.
class CorpseWithoutSuitsTest : public CorpseLooksTest {
  protected:
    // Set in the constructor because SetUp runs later, and the base SetUp has to find the flag
    // already false.
    CorpseWithoutSuitsTest() { dataFile = false; }
    void SetUp() override {
        CorpseLooksTest::SetUp();
        // The keywords are added by hand and the map is emptied before the call, so that it is
        // built anew with both in it. The log is cleared last, which leaves only the lines of the
        // test itself.
        for (const char* keyword : {"QVCorpseCheckReady", "QVTemparetureHigh"}) {
            world.KeywordNamed(keyword);
        }
        KeywordMap.clear();
        MakeKeywordMapIfNeeded();
        log.Clear();
    }
};

TEST_F(CorpseWithoutSuitsTest, ChangingCorpseSendsNothing) {
    Mark(corpse, {"QVCorpseCheckReady", "QVTemparetureHigh"});
    // The class is high, the alternative setting is off and the cache has no entry, so the ID
    // looked for is "Dummy_CorpseDusty_Clothes". With no armor found there is no form ID to send,
    // and the whole call is dropped.
    ChangingCorpse(corpse, 1);
    EXPECT_THAT(world.ConsoleLines(), IsEmpty());
    EXPECT_THAT(log.Lines(), Contains("armor(Dummy_CorpseDusty_Clothes) was not found."));
}

} // namespace
