#include "Utility/Log.h"
#include "config/LogCapture.h"
#include "schedule/MenuGame.h"
#include "vocabulary/ArmorTypes.h"
#include "vocabulary/DataFileCheck.h"
#include "vocabulary/Keywords.h"

#include <deque>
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
        savedMap_ = KeywordMap;
        KeywordMap.clear();
        savedLevel_ = PluginLogLevel.load();
        PluginLogLevel.store(0);
    }
    void TearDown() override {
        KeywordMap = savedMap_;
        PluginLogLevel.store(savedLevel_);
    }

    // An armor whose keyword component holds keywords of these editor IDs.
    RE::TESObjectARMO* Armor(const std::vector<std::string>& keywordIDs) {
        Parts& parts = armors_.emplace_back();
        for (const std::string& id : keywordIDs) {
            parts.keywords.push_back(game_.AddKeyword(id));
        }
        parts.form.keywords = parts.keywords.data();
        parts.form.keywordCount = static_cast<std::uint32_t>(parts.keywords.size());
        parts.armor.formType = RE::FormType::kArmor;
        parts.armor.keywordForm = &parts.form;
        return &parts.armor;
    }

    MenuGame game_;
    LogCapture log_;

  private:
    struct Parts {
        std::vector<RE::BGSKeyword*> keywords;
        RE::BGSKeywordForm form{};
        RE::TESObjectARMO armor{};
    };
    std::deque<Parts> armors_;
    std::unordered_map<std::string, RE::BGSKeyword*> savedMap_;
    std::int32_t savedLevel_ = 0;
};

TEST_F(Vocabulary, ListHoldsTheThirtySixEditorIDsInOrder) {
    EXPECT_EQ(KeywordList(), kListedKeywords);
}

// A missing data file must not fill the map, and the whole build is tried again at the next loading screen.
TEST_F(Vocabulary, MapBuildWithoutDataFileLogsEveryMissingKeywordEachTime) {
    std::vector<std::string> expected{"MakeKeywordMapIfNeeded: start: KeywordMap:0",
                                      "MakeKeywordMapIfNeeded: process: list:36"};
    for (const std::string& id : kListedKeywords) {
        expected.push_back("keyword(" + id + ") was not found.");
    }
    expected.push_back("MakeKeywordMapIfNeeded: process end:");

    MakeKeywordMapIfNeeded();
    EXPECT_EQ(log_.Lines(), expected);
    EXPECT_TRUE(KeywordMap.empty());

    log_.Clear();
    MakeKeywordMapIfNeeded();
    EXPECT_EQ(log_.Lines(), expected);
    EXPECT_EQ(game_.StringsOutstanding(), 0);
}

TEST_F(Vocabulary, MapHoldsOnlyListedKeywordsTheGameKnowsAndIsFinalOnceFilled) {
    RE::BGSKeyword* looted = game_.AddKeyword("QVStateLooted");
    RE::BGSKeyword* speaker = game_.AddKeyword("QVIAMSpeaker");
    game_.AddKeyword("QVForPickpocket");                    // not in the list
    game_.AddForm("QVDontStripThis", RE::FormType::kArmor); // not a keyword form

    MakeKeywordMapIfNeeded();
    EXPECT_EQ(KeywordMap.size(), 2u);
    EXPECT_EQ(FindMappedKeyword("QVStateLooted"), looted);
    EXPECT_EQ(FindMappedKeyword("QVIAMSpeaker"), speaker);
    EXPECT_EQ(FindMappedKeyword("QVForPickpocket"), nullptr);
    EXPECT_EQ(FindMappedKeyword("QVDontStripThis"), nullptr);

    game_.AddKeyword("QVConditionOK");
    log_.Clear();
    MakeKeywordMapIfNeeded();
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{"MakeKeywordMapIfNeeded: start: KeywordMap:2"});
    EXPECT_EQ(FindMappedKeyword("QVConditionOK"), nullptr);
}

TEST_F(Vocabulary, KeywordTestByNameAsksTheGameOnlyForMappedKeywords) {
    RE::TESObjectREFR* npc = game_.NewReference(0x100001);
    RE::BGSKeyword* ok = game_.AddKeyword("QVConditionOK");
    RE::BGSKeyword* unlisted = game_.AddKeyword("QVForPickpocket");
    game_.Tag(npc, ok);
    game_.Tag(npc, unlisted);

    EXPECT_FALSE(HasMappedKeyword(npc, "QVConditionOK")) << "before the first loading screen";
    EXPECT_EQ(game_.KeywordQueries(), 0);

    MakeKeywordMapIfNeeded();
    EXPECT_TRUE(HasMappedKeyword(npc, "QVConditionOK"));
    EXPECT_FALSE(HasMappedKeyword(npc, "QVConditionNG"));
    EXPECT_EQ(game_.KeywordQueries(), 1) << "an unmapped keyword is answered without the game";
    EXPECT_FALSE(HasMappedKeyword(npc, "QVForPickpocket"));
    EXPECT_FALSE(HasMappedKeyword(npc, "qvconditionok")) << "editor IDs are case-sensitive here";
    EXPECT_EQ(KeywordMap.size(), 1u) << "a lookup never inserts";
}

TEST_F(Vocabulary, KeywordScriptCallsWriteTheFormIDInDecimal) {
    struct Case {
        RE::FormID formID;
        bool add;
        const char* keyword;
        const char* line;
    };
    const std::vector<Case> cases{
        {0x14, true, "QVStateLooted", R"(cgf "zzQuorvane.QVAddKeywordFromSFSE" "20" "QVStateLooted")"},
        {0xFF000801, false, "QVAltClothes",
         R"(cgf "zzQuorvane.QVRemoveKeywordFromSFSE" "4278192129" "QVAltClothes")"},
        {0x100001, true, "NotAKeywordAtAll",
         R"(cgf "zzQuorvane.QVAddKeywordFromSFSE" "1048577" "NotAKeywordAtAll")"},
    };
    for (const Case& c : cases) {
        game_.ClearConsole();
        RE::TESObjectREFR* reference = game_.NewReference(c.formID);
        c.add ? QVAddKeywordFromSFSE(reference, c.keyword) : QVRemoveKeywordFromSFSE(reference, c.keyword);
        EXPECT_EQ(game_.Console(), std::vector<std::string>{c.line});
    }
}

TEST_F(Vocabulary, KeywordScriptCallsWithoutCharacterSendNothing) {
    QVAddKeywordFromSFSE(nullptr, "QVStateLooted");
    QVRemoveKeywordFromSFSE(nullptr, "QVStateLooted");
    EXPECT_TRUE(game_.Console().empty());
}

TEST_F(Vocabulary, ArmorTypeComesFromTheFirstMatchingGameKeyword) {
    struct Case {
        std::vector<std::string> keywords;
        const char* type;
    };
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
    RE::TESObjectARMO bare{};
    EXPECT_EQ(GetArmorType(&bare), "ERROR");
}

TEST_F(Vocabulary, TypeNamesAndPickpocketDummyTablesMirrorEachOther) {
    const std::vector<std::string> types{"Cloth", "Hat", "Spacesuit", "Helmet", "Backpack"};
    EXPECT_EQ(ArmorTypeNames(), types);
    ASSERT_EQ(PickpocketDummyTypes().size(), 5u);
    ASSERT_EQ(PickpocketDummyNames().size(), 5u);
    for (const std::string& type : types) {
        const std::string editorID = "Dummy_" + type + "_for_PickPocket";
        EXPECT_EQ(PickpocketDummyTypes().at(editorID), type);
        EXPECT_EQ(PickpocketDummyNames().at(type), editorID);
    }
}

TEST_F(Vocabulary, DataFileCheckShowsTheMessageBoxOnlyWithoutTheMarker) {
    CheckCompanionDataFile();
    EXPECT_EQ(
        game_.Console(),
        std::vector<std::string>{
            R"(cgf "debug.messagebox" "ERROR::There is an error about the Quorvane._ Quorvane.esm cannot be )"
            R"(found._ Perhaps you have failed to install the Plugin.txt Enabler or have made a mistake in its )"
            R"(configuration._ Please review the Plugin.txt Enabler and its settings.")"});
    EXPECT_EQ(game_.StringsOutstanding(), 0);

    game_.ClearConsole();
    log_.Clear();
    game_.AddForm("QVHasDummySuit", RE::FormType::kMisc); // any form type counts
    CheckCompanionDataFile();
    EXPECT_TRUE(game_.Console().empty());
    EXPECT_TRUE(log_.Lines().empty());
}

} // namespace
