/*
 * Checks the settings store from each side it can be reached: tables picked by category, typed
 * keys and dedicated readers. They all work on one store shared by the process, and the tables are
 * handed out by reference, so a test's writes would show in later tests without the resets around
 * it. Expected contents are compared as snapshots keyed by category, type and name, as in
 * "Debug/int/loglevel". The default checks use a snapshot taken during static initialisation.
 */
#include "config/Settings.h"
#include "support/SettingsState.h"

#include <gtest/gtest.h>

namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override { ResetSettingsToDefaults(); }
};

// The store as static construction left it: checked before any test resets it.
const StoreSnapshot kStoreAtLoad = SnapshotStore();

TEST(SettingsDefaults, StaticConstructionEntersEveryDefaultAndNothingElse) {
    EXPECT_EQ(kStoreAtLoad, DefaultSnapshot());
    EXPECT_EQ(kStoreAtLoad.size(), 33u);
    EXPECT_EQ(SettingsCategories(), ExpectedCategories());
}

// A typed key is built from a type and a name without a category, so a name found in two tables
// would be ambiguous. The part after the last slash is counted: 33 entries must give 33 different
// names.
TEST(SettingsDefaults, EachNameSitsInExactlyOneTable) {
    std::map<std::string, int> seen;
    for (const auto& [key, value] : kStoreAtLoad) {
        ++seen[key.substr(key.rfind('/') + 1)];
    }
    EXPECT_EQ(seen.size(), 33u);
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name;
    }
}

TEST_F(SettingsStoreTest, UnknownCategoryAnswersAnEmptyTableEveryTime) {
    for (const char* category : {"generalmajor", "", "Misc"}) {
        BoolSettings(category)["Stray"] = true;
        StringSettings(category)["Stray"] = "x";
        IntSettings(category)["Stray"] = 5;
        EXPECT_TRUE(BoolSettings(category).empty()) << category;
        EXPECT_TRUE(StringSettings(category).empty()) << category;
        EXPECT_TRUE(IntSettings(category).empty()) << category;
    }
    // A stray entry would show here if "generalmajor" were matched to the real category without
    // regard to case.
    EXPECT_EQ(SnapshotStore(), DefaultSnapshot());
}

// operator[] inserts, so a misspelled name leaves a new false, empty or 0 entry instead of
// failing. "StripingKeyOn" ends up beside "StrippingKeyOn", which keeps its value.
TEST_F(SettingsStoreTest, ReadingAnAbsentNameInsertsTheTypeDefault) {
    EXPECT_FALSE(BoolSettings("GeneralMajor")["StripingKeyOn"]);
    EXPECT_EQ(StringSettings("Theft")["Nothing"], "");
    EXPECT_EQ(IntSettings("Debug")["loglevel"], 0);
    StoreSnapshot expected = DefaultSnapshot();
    expected["GeneralMajor/bool/StripingKeyOn"] = "false";
    expected["Theft/string/Nothing"] = "";
    expected["Debug/int/loglevel"] = "0";
    EXPECT_EQ(SnapshotStore(), expected);
}

TEST_F(SettingsStoreTest, DedicatedReadersFollowTheirTables) {
    BoolSettings("GeneralMajor")["TraditionalLootingOnly"] = false;
    BoolSettings("GeneralMajor")["StrippingKeyOn"] = false;
    BoolSettings("GeneralMajor")["ToggleNormalOrOthers"] = true;
    BoolSettings("GeneralMinor")["AlternativeClothOn"] = true;
    BoolSettings("Debug")["DebugExecuteToAllActorsInSameCell"] = true;
    IntSettings("GeneralMinor")["TimePerFrame"] = 17;
    EXPECT_FALSE(GetTraditionalLootingOn());
    EXPECT_FALSE(GetStrippingKeyOn());
    EXPECT_TRUE(GetToggleNormalOrOthers());
    EXPECT_TRUE(GetAlternativeClothOn());
    EXPECT_TRUE(GetDebugExecuteToAllActorsInSameCell());
    EXPECT_EQ(GetTimePerFrame(), 17);
}

// Each key reaches the entry its category and name select, whatever the table's row order.
TEST_F(SettingsStoreTest, TypedKeysReachTheEntryOfTheirCategoryAndName) {
    // Addresses are compared, since two different flags that both hold false would pass a
    // comparison of values.
    const std::vector<std::pair<const bool*, const bool*>> flags{
        {&Stored(kTraditionalLootingOnly), &BoolSettings("GeneralMajor")["TraditionalLootingOnly"]},
        {&Stored(kEnableDroppingItems), &BoolSettings("GeneralMajor")["EnableDroppingItems"]},
        {&Stored(kAlternativeClothOn), &BoolSettings("GeneralMinor")["AlternativeClothOn"]},
        {&Stored(kChangingAppearanceOfCorpse),
         &BoolSettings("CorpseVisualEffect")["ChangingAppearanceOfCorpse"]},
        {&Stored(kPerfectTouch), &BoolSettings("Theft")["PerfectTouch"]},
        {&Stored(kDebugExecuteToCrossRefActorForced),
         &BoolSettings("Debug")["DebugExecuteToCrossRefActorForced"]},
    };
    for (const auto& [byKey, byName] : flags) {
        EXPECT_EQ(byKey, byName);
    }
    EXPECT_EQ(&Stored(kToggleKey), &StringSettings("GeneralMajor")["ToggleKey"]);
    EXPECT_EQ(&Stored(kEffectShaderFormIDForStripping),
              &StringSettings("GeneralMinor")["EffectShaderFormIDForStripping"]);
    EXPECT_EQ(&Stored(kCellSearchRadius), &IntSettings("GeneralMinor")["CellSearchRadius"]);
    EXPECT_EQ(&Stored(kCorpseTimer), &IntSettings("CorpseVisualEffect")["CorpseTimer"]);
    EXPECT_EQ(&Stored(kPickpocketLevelSpacesuit), &IntSettings("Theft")["PickpocketLevelSpacesuit"]);
    EXPECT_EQ(&Stored(kLogLevel), &IntSettings("Debug")["LogLevel"]);
    // operator[] enters a misspelled name, so an unchanged snapshot shows that the names above all
    // hit existing entries.
    EXPECT_EQ(SnapshotStore(), DefaultSnapshot());
}

// Get enters a missing name with the type's default, while Peek returns that default and leaves
// the table alone. Writing through Stored puts the erased entry back, and Peek then sees it.
TEST_F(SettingsStoreTest, ReadingByKeyEntersALostNameButPeekingDoesNot) {
    BoolSettings("Theft").erase("PerfectTouch");
    EXPECT_FALSE(Peek(kPerfectTouch));
    EXPECT_FALSE(BoolSettings("Theft").contains("PerfectTouch"));
    BoolSettings("GeneralMajor").erase("CanStealDroppedItem");
    EXPECT_FALSE(Get(kCanStealDroppedItem));
    EXPECT_TRUE(BoolSettings("GeneralMajor").contains("CanStealDroppedItem"));
    Stored(kPerfectTouch) = true;
    EXPECT_TRUE(Peek(kPerfectTouch));
}

TEST_F(SettingsStoreTest, PickpocketLevelByArmorTypeName) {
    IntTable& theft = IntSettings("Theft");
    theft["PickpocketLevelHat"] = 11;
    theft["PickpocketLevelCloth"] = 12;
    theft["PickpocketLevelHelmet"] = 13;
    theft["PickpocketLevelBackpack"] = 14;
    theft["PickpocketLevelSpacesuit"] = 15;
    // The type name must match exactly, case and spaces included, or the level is 99. The levels
    // 11 to 15 all differ, so a mix-up between two types shows.
    const std::vector<std::pair<std::string, std::int32_t>> cases{
        {"Hat", 11},   {"Cloth", 12}, {"Helmet", 13}, {"Backpack", 14}, {"Spacesuit", 15},
        {"ERROR", 99}, {"hat", 99},   {"", 99},       {"Hat ", 99},     {"PickpocketLevelHat", 99},
    };
    for (const auto& [typeName, level] : cases) {
        EXPECT_EQ(GetPickpocketLevel(typeName), level) << typeName;
    }
    EXPECT_EQ(theft.size(), 5u) << "an unknown type name must not insert into the table";
}

// The byte is widened as a signed char, so 0xe9, which is 233, becomes 233 - 256 = -23. Empty text
// gives 0, and bytes after the first are ignored.
TEST(SettingsKeyText, FirstByteAsSignedCharIsTheKeyCode) {
    const std::vector<std::pair<std::string, int>> cases{
        {"T", 0x54}, {"t", 0x74}, {"O", 0x4f}, {"7", 0x37}, {"", 0}, {"Tx", 0x54}, {"\xe9", -23},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(KeyCodeFromText(text), code) << text;
    }
}

} // namespace
