/*
 * Checks the keyword map, armor typing, dummy names, script calls and companion data file check
 * against a simulated game world. Each test adds forms to its own world, calls the code under
 * test, then compares returned values, captured log lines or console commands with literals
 * spelled out here. The keyword map and the log level are globals shared with the code under test,
 * so the fixture saves, resets and restores them around each test. Tests that look a keyword up by
 * name must first add it to the world and then build the map, because the lookup consults only the
 * map.
 */
#include "BoundWorld.h"
#include "Utility/Log.h"
#include "support/LogCapture.h"
#include "vocabulary/ArmorTypes.h"
#include "vocabulary/DataFileCheck.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Written out from the companion data file's list, not from the code.
const std::vector<std::string> kListedKeywords{"QVCandidateCheckReady",
                                               "QVCorpseCheckReady",
                                               "QVDontStripThis",
                                               "QVNeedDummysuit",
                                               "QVConditionNG",
                                               "QVConditionOK",
                                               "QVDetailSleeping",
                                               "QVDetailUnconscious",
                                               "QVDetailBleedingOut",
                                               "QVDetailCommanded",
                                               "QVDetailEtc",
                                               "QVTemparetureNormal",
                                               "QVTemparetureLow",
                                               "QVTemparetureHigh",
                                               "QVCorpseNormal",
                                               "QVCorpseFrozen",
                                               "QVCorpseDusty",
                                               "QVBreathableNG",
                                               "QVBreathableOK",
                                               "QVCandidateCheckByKey",
                                               "QVCandidateCheckByLoot",
                                               "QVConditionSealed",
                                               "QVConditionShouldShowSuit",
                                               "QVPickpocketCloth",
                                               "QVPickpocketHat",
                                               "QVPickpocketSpacesuit",
                                               "QVPickpocketHelmet",
                                               "QVPickpocketBackpack",
                                               "QVPickpocketDone",
                                               "QVPickpocketStart",
                                               "QVThisIsForToggle",
                                               "QVAltClothes",
                                               "QVStateLooted",
                                               "QVStateCorpsed",
                                               "QVIAMSpeaker",
                                               "QVIAMNOTSpeaker"};

class Vocabulary : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copy before clearing, as TearDown puts this copy back. The test must start from an empty
        // map because MakeKeywordMapIfNeeded stops after its start line once the map holds
        // anything, so leftovers from earlier code would suppress the build.
        savedMap_ = KeywordMap;
        KeywordMap.clear();
        savedLevel_ = PluginLogLevel.load();
        // Pinned because several tests compare the whole captured log line by line; a level left
        // over from elsewhere could change which lines appear.
        PluginLogLevel.store(0);
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so keyword pointers mapped
        // during the test leave the global map while world_ still exists.
        KeywordMap = savedMap_;
        PluginLogLevel.store(savedLevel_);
    }

    // An armor whose keyword component holds keywords of these editor IDs.
    RE::TESObjectARMO* Armor(const std::vector<std::string>& keywordIDs) {
        // The counter is raised before use, so the first armor is VocabularyArmor1 and no two
        // armors from this helper share an editor ID within a test.
        return world_->AddArmor("VocabularyArmor" + std::to_string(++armors_), keywordIDs);
    }
    // A character of this form ID; the player's ID is the player.
    RE::TESObjectREFR* Reference(RE::FormID formID) {
        if (formID == RE::kPlayerFormID) {
            return world_->CreatePlayer(world_->AddCell("VocabularyRoom"));
        }
        sim::CharacterDescription wanted;
        // The ID is written in lowercase hex without a prefix: 0x100001 gives "Character100001".
        wanted.editorID = fmt::format("Character{:x}", formID);
        wanted.formID = formID;
        return world_->AddCharacter(wanted);
    }
    // The console lines since the last ClearConsole.
    std::vector<std::string> Console() const {
        const std::vector<std::string> lines = world_->ConsoleLines();
        // Skips the lines that were present at the last mark. The local copy matters: both
        // iterators must come from the same vector. The mark can't lie past the end as long as the
        // console record only grows.
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(consoleMark_),
                                        lines.end());
    }
    void ClearConsole() { consoleMark_ = world_->ConsoleLines().size(); }
    // Game strings made minus those released, for the whole life of the world. Zero means that the
    // code under test gave back as many as it created.
    std::int64_t StringsOutstanding() const {
        return static_cast<std::int64_t>(world_->GameStringsMade() - world_->GameStringsReleased());
    }

    // Mutable so that the const helpers Console and StringsOutstanding can go through it.
    mutable sim::BoundWorld world_;
    LogCapture log_;

  private:
    int armors_ = 0;
    // Index of the first line that Console returns. It starts at 0, so without a ClearConsole call
    // a test sees everything since the world was made.
    std::size_t consoleMark_ = 0;
    std::unordered_map<std::string, RE::BGSKeyword*> savedMap_;
    std::int32_t savedLevel_ = 0;
};

// The comparison covers spelling, order and length, so a change to the list in the code must be
// repeated in kListedKeywords, which other tests also use for their expectations.
TEST_F(Vocabulary, ListHoldsTheThirtySixEditorIDsInOrder) {
    EXPECT_EQ(KeywordList(), kListedKeywords);
}

// A missing data file must not fill the map, and the whole build is tried again at the next loading screen.
TEST_F(Vocabulary, MapBuildWithoutDataFileLogsEveryMissingKeywordEachTime) {
    // One start line, one line with the list size, 36 "not found" lines in list order and one end
    // line make 39 in total.
    std::vector<std::string> expected{"MakeKeywordMapIfNeeded: start: KeywordMap:0",
                                      "MakeKeywordMapIfNeeded: process: list:36"};
    for (const std::string& id : kListedKeywords) {
        expected.push_back("keyword(" + id + ") was not found.");
    }
    expected.push_back("MakeKeywordMapIfNeeded: process end:");

    MakeKeywordMapIfNeeded();
    EXPECT_EQ(log_.Lines(), expected);
    EXPECT_TRUE(KeywordMap.empty());

    // The second run must give the same 39 lines, again starting from KeywordMap:0. That shows an
    // empty result does not count as a finished build.
    log_.Clear();
    MakeKeywordMapIfNeeded();
    EXPECT_EQ(log_.Lines(), expected);
    EXPECT_EQ(StringsOutstanding(), 0);
}

TEST_F(Vocabulary, MapHoldsOnlyListedKeywordsTheGameKnowsAndIsFinalOnceFilled) {
    RE::BGSKeyword* looted = world_->AddKeyword("QVStateLooted");
    RE::BGSKeyword* speaker = world_->AddKeyword("QVIAMSpeaker");
    world_->AddKeyword("QVForPickpocket");   // not in the list
    world_->AddArmor("QVDontStripThis", {}); // not a keyword form

    MakeKeywordMapIfNeeded();
    EXPECT_EQ(KeywordMap.size(), 2u);
    EXPECT_EQ(FindMappedKeyword("QVStateLooted"), looted);
    EXPECT_EQ(FindMappedKeyword("QVIAMSpeaker"), speaker);
    EXPECT_EQ(FindMappedKeyword("QVForPickpocket"), nullptr);
    EXPECT_EQ(FindMappedKeyword("QVDontStripThis"), nullptr);

    // This keyword is in the list but arrives after the map was filled. The second call logs only
    // its start line with the size 2 and leaves the map alone, so even a partly filled map is
    // never completed.
    world_->AddKeyword("QVConditionOK");
    log_.Clear();
    MakeKeywordMapIfNeeded();
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{"MakeKeywordMapIfNeeded: start: KeywordMap:2"});
    EXPECT_EQ(FindMappedKeyword("QVConditionOK"), nullptr);
}

TEST_F(Vocabulary, KeywordTestByNameAsksTheGameOnlyForMappedKeywords) {
    RE::TESObjectREFR* npc = Reference(0x100001);
    RE::BGSKeyword* ok = world_->AddKeyword("QVConditionOK");
    RE::BGSKeyword* unlisted = world_->AddKeyword("QVForPickpocket");
    world_->AddRefKeyword(npc, ok);
    world_->AddRefKeyword(npc, unlisted);

    // The character already carries the keyword, yet the answer is false because the map is still
    // empty; the query count of 0 shows the game was not asked.
    EXPECT_FALSE(HasMappedKeyword(npc, "QVConditionOK")) << "before the first loading screen";
    EXPECT_EQ(world_->KeywordQueries(), 0u);

    MakeKeywordMapIfNeeded();
    EXPECT_TRUE(HasMappedKeyword(npc, "QVConditionOK"));
    EXPECT_FALSE(HasMappedKeyword(npc, "QVConditionNG"));
    // Only the QVConditionOK lookup reached the game. QVConditionNG was never added to the world,
    // so it has no map entry to ask about.
    EXPECT_EQ(world_->KeywordQueries(), 1u) << "an unmapped keyword is answered without the game";
    // The character does carry this keyword, but it is not in the list and so never entered the
    // map.
    EXPECT_FALSE(HasMappedKeyword(npc, "QVForPickpocket"));
    EXPECT_FALSE(HasMappedKeyword(npc, "qvconditionok")) << "editor IDs are case-sensitive here";
    // Guards against a lookup through operator[], which would add a null entry for each missed
    // name and make the map look filled.
    EXPECT_EQ(KeywordMap.size(), 1u) << "a lookup never inserts";
}

TEST_F(Vocabulary, KeywordScriptCallsWriteTheFormIDInDecimal) {
    struct Case {
        RE::FormID formID;
        bool add;
        const char* keyword;
        const char* line;
    };
    // The second ID is above the signed 32-bit maximum: 0xFF000801 is 4278190080 + 2049 =
    // 4278192129, and a signed conversion would print a negative number. The third row shows that
    // the keyword text is passed on without being checked against the list or the map.
    const std::vector<Case> cases{
        {0x14, true, "QVStateLooted", R"(cgf "zzQuorvane.QVAddKeywordFromSFSE" "20" "QVStateLooted")"},
        {0xFF000801, false, "QVAltClothes",
         R"(cgf "zzQuorvane.QVRemoveKeywordFromSFSE" "4278192129" "QVAltClothes")"},
        {0x100001, true, "NotAKeywordAtAll",
         R"(cgf "zzQuorvane.QVAddKeywordFromSFSE" "1048577" "NotAKeywordAtAll")"},
    };
    for (const Case& c : cases) {
        // Each case must see only its own command, since the comparison expects exactly one line.
        ClearConsole();
        RE::TESObjectREFR* reference = Reference(c.formID);
        c.add ? QVAddKeywordFromSFSE(reference, c.keyword) : QVRemoveKeywordFromSFSE(reference, c.keyword);
        EXPECT_EQ(Console(), std::vector<std::string>{c.line});
    }
}

TEST_F(Vocabulary, KeywordScriptCallsWithoutCharacterSendNothing) {
    QVAddKeywordFromSFSE(nullptr, "QVStateLooted");
    QVRemoveKeywordFromSFSE(nullptr, "QVStateLooted");
    EXPECT_TRUE(Console().empty());
}

TEST_F(Vocabulary, ArmorTypeComesFromTheFirstMatchingGameKeyword) {
    struct Case {
        std::vector<std::string> keywords;
        const char* type;
    };
    // The two-keyword rows fix the precedence: Hat wins over Cloth and Cloth over Spacesuit, even
    // though the winner stands second on the armor. "First" therefore means the order in which the
    // function tests types, not the armor's own order. The last two rows show that a match may sit
    // inside a longer editor ID and ignores case.
    const std::vector<Case> cases{
        {{}, "ERROR"},
        {{"SomethingElse"}, "ERROR"},
        {{"ArmorTypeApparelHead"}, "Hat"},
        {{"ArmorTypeApparelOrNakedBody"}, "Cloth"},
        {{"ArmorTypeSpacesuitBody"}, "Spacesuit"},
        {{"ArmorTypeSpacesuitHelmet"}, "Helmet"},
        {{"ArmorTypeSpacesuitBackpack"}, "Backpack"},
        {{"ArmorTypeApparelOrNakedBody", "ArmorTypeApparelHead"}, "Hat"},
        {{"ArmorTypeSpacesuitBody", "ArmorTypeApparelOrNakedBody"}, "Cloth"},
        {{"QV_ArmorTypeSpacesuitHelmet_Variant"}, "Helmet"},
        {{"armortypespacesuitbackpack"}, "Backpack"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetArmorType(Armor(c.keywords)), c.type) << ::testing::PrintToString(c.keywords);
    }
    EXPECT_EQ(GetArmorType(nullptr), "ERROR");
    // Built directly instead of through AddArmor, so nothing has given it keywords.
    RE::TESObjectARMO bare{};
    EXPECT_EQ(GetArmorType(&bare), "ERROR");
}

TEST_F(Vocabulary, TypeNamesAndPickpocketDummyTablesMirrorEachOther) {
    const std::vector<std::string> types{"Cloth", "Hat", "Spacesuit", "Helmet", "Backpack"};
    EXPECT_EQ(ArmorTypeNames(), types);
    // With five entries in each table and all five types found below, neither table can hold an
    // extra one. Assertions are used so the test stops here if a size is wrong, before at() can
    // throw on a missing key.
    ASSERT_EQ(PickpocketDummyTypes().size(), 5u);
    ASSERT_EQ(PickpocketDummyNames().size(), 5u);
    for (const std::string& type : types) {
        // Mind the capital P inside "PickPocket": the type Hat gives "Dummy_Hat_for_PickPocket",
        // while its keyword is spelled "QVPickpocketHat".
        const std::string editorID = "Dummy_" + type + "_for_PickPocket";
        EXPECT_EQ(PickpocketDummyTypes().at(editorID), type);
        EXPECT_EQ(PickpocketDummyNames().at(type), editorID);
    }
}

// Every route asks this one test before it takes a piece off or hands it out; it answers as the
// keyword test by text does, so a dummy whose keyword carries a suffix or another case is kept too.
// A toggle suit is the plug-in's own as much as a dummy is.
TEST_F(Vocabulary, OnlyArmorWithoutThePluginsOwnKeywordsIsStrippable) {
    struct Case {
        std::vector<std::string> keywords;
        bool strippable;
    };
    // The armor's editor ID must contain the plug-in's whole keyword, not the reverse.
    // "QVDontStripThis_Toggle" therefore blocks stripping, while the shorter "QVDontStrip" and
    // "QVThisIsFor" do not.
    const std::vector<Case> cases{
        {{}, true},
        {{"ArmorTypeApparelOrNakedBody"}, true},
        {{"QVDontStrip"}, true},
        {{"QVDontStripThis"}, false},
        {{"ArmorTypeSpacesuitBody", "QVDontStripThis"}, false},
        {{"qvdontstripthis"}, false},
        {{"QVDontStripThis_Toggle"}, false},
        {{"QVThisIsForToggle", "ArmorTypeSpacesuitBody"}, false},
        {{"QVThisIsFor"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStrippable(Armor(c.keywords)), c.strippable) << ::testing::PrintToString(c.keywords);
    }
    RE::TESObjectARMO bare{};
    // No keywords means strippable, although GetArmorType answers "ERROR" for the same kind of
    // armor.
    EXPECT_TRUE(IsStrippable(&bare));
}

// Written out from the data file's list of dummies, not from the code.
TEST_F(Vocabulary, DummyNamesAreTheDataFilesForEveryLookAndOutfit) {
    struct Case {
        SuitLook look;
        bool alternative;
        bool spacesuit;
        const char* name;
    };
    // Three looks, with and without the alternative, for two outfits give 12 rows. "Alt" follows
    // the look without an underscore: kCorpseFrozen, true, true becomes
    // "Dummy_CorpseFrozenAlt_Spacesuit".
    const std::vector<Case> cases{
        {SuitLook::kNormal, false, false, "Dummy_Normal_Clothes"},
        {SuitLook::kNormal, false, true, "Dummy_Normal_Spacesuit"},
        {SuitLook::kNormal, true, false, "Dummy_NormalAlt_Clothes"},
        {SuitLook::kNormal, true, true, "Dummy_NormalAlt_Spacesuit"},
        {SuitLook::kCorpseFrozen, false, false, "Dummy_CorpseFrozen_Clothes"},
        {SuitLook::kCorpseFrozen, false, true, "Dummy_CorpseFrozen_Spacesuit"},
        {SuitLook::kCorpseFrozen, true, false, "Dummy_CorpseFrozenAlt_Clothes"},
        {SuitLook::kCorpseFrozen, true, true, "Dummy_CorpseFrozenAlt_Spacesuit"},
        {SuitLook::kCorpseDusty, false, false, "Dummy_CorpseDusty_Clothes"},
        {SuitLook::kCorpseDusty, false, true, "Dummy_CorpseDusty_Spacesuit"},
        {SuitLook::kCorpseDusty, true, false, "Dummy_CorpseDustyAlt_Clothes"},
        {SuitLook::kCorpseDusty, true, true, "Dummy_CorpseDustyAlt_Spacesuit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DummySuitName(c.look, c.alternative, c.spacesuit), c.name);
    }
    EXPECT_EQ(dummy::kToggleClothes, "Dummy_Toggle_Clothes");
    EXPECT_EQ(dummy::kToggleSpacesuit, "Dummy_Toggle_Spacesuit");
}

TEST_F(Vocabulary, PickpocketNamesAreSpelledForEveryTypeAlsoOneWithoutADummy) {
    for (const std::string& type : ArmorTypeNames()) {
        EXPECT_EQ(PickpocketDummyNameFor(type), PickpocketDummyNames().at(type));
        EXPECT_EQ(PickpocketTypeKeyword(type), "QVPickpocket" + type);
        // A type keyword outside the list would never be mapped, and HasMappedKeyword would then
        // answer false for it on every character.
        EXPECT_NE(std::find(kListedKeywords.begin(), kListedKeywords.end(), PickpocketTypeKeyword(type)),
                  kListedKeywords.end());
    }
    // "ERROR" is what GetArmorType returns for an armor without a known type. The names are still
    // spelled out for it, though the result matches no entry in the dummy tables.
    EXPECT_EQ(PickpocketDummyNameFor("ERROR"), "Dummy_ERROR_for_PickPocket");
    EXPECT_EQ(PickpocketTypeKeyword("ERROR"), "QVPickpocketERROR");
}

TEST_F(Vocabulary, DataFileCheckShowsTheMessageBoxOnlyWithoutTheMarker) {
    CheckCompanionDataFile();
    // The adjacent literals join into a single console line, so the spaces at the ends of the
    // pieces are part of the expected text.
    EXPECT_EQ(
        Console(),
        std::vector<std::string>{
            R"(cgf "debug.messagebox" "ERROR::There is an error about the Quorvane._ Quorvane.esm cannot be )"
            R"(found._ Perhaps you have failed to install the Plugin.txt Enabler or have made a mistake in its )"
            R"(configuration._ Please review the Plugin.txt Enabler and its settings.")"});
    EXPECT_EQ(StringsOutstanding(), 0);

    // Both records still hold output from the failing check; without clearing them the emptiness
    // tests below would fail.
    ClearConsole();
    log_.Clear();
    world_->AddMisc("QVHasDummySuit"); // any form type counts
    CheckCompanionDataFile();
    EXPECT_TRUE(Console().empty());
    EXPECT_TRUE(log_.Lines().empty());
}

} // namespace
