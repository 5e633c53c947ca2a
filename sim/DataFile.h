#pragma once
// What the companion data file and the game's own data give the world by editor ID.

#include <string>
#include <vector>

namespace sim {

inline constexpr const char* kGameArmorKeywords[] = {"ArmorTypeApparelHead", "ArmorTypeApparelOrNakedBody",
                                                     "ArmorTypeSpacesuitBody", "ArmorTypeSpacesuitHelmet",
                                                     "ArmorTypeSpacesuitBackpack"};

// The 36 keywords of the plug-in's list, then the pickpocket dummies' own keyword.
inline constexpr const char* kDataFileKeywords[] = {
    "QVCandidateCheckReady",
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
    "QVIAMNOTSpeaker",
    "QVForPickpocket",
};

struct DataFileArmor {
    const char* editorID;
    std::vector<std::string> keywords;
};

// Normal and corpse suits carry QVDontStripThis, toggle suits QVThisIsForToggle,
// and each its body type, which is what toggling between looks relies on.
inline const std::vector<DataFileArmor> kDataFileArmors = {
    {"Dummy_Normal_Clothes", {"QVDontStripThis", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_Normal_Spacesuit", {"QVDontStripThis", "ArmorTypeSpacesuitBody"}},
    {"Dummy_NormalAlt_Clothes", {"QVDontStripThis", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_NormalAlt_Spacesuit", {"QVDontStripThis", "ArmorTypeSpacesuitBody"}},
    {"Dummy_CorpseFrozen_Clothes", {"QVDontStripThis", "QVCorpseFrozen", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_CorpseFrozen_Spacesuit", {"QVDontStripThis", "QVCorpseFrozen", "ArmorTypeSpacesuitBody"}},
    {"Dummy_CorpseFrozenAlt_Clothes", {"QVDontStripThis", "QVCorpseFrozen", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_CorpseFrozenAlt_Spacesuit", {"QVDontStripThis", "QVCorpseFrozen", "ArmorTypeSpacesuitBody"}},
    {"Dummy_CorpseDusty_Clothes", {"QVDontStripThis", "QVCorpseDusty", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_CorpseDusty_Spacesuit", {"QVDontStripThis", "QVCorpseDusty", "ArmorTypeSpacesuitBody"}},
    {"Dummy_CorpseDustyAlt_Clothes", {"QVDontStripThis", "QVCorpseDusty", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_CorpseDustyAlt_Spacesuit", {"QVDontStripThis", "QVCorpseDusty", "ArmorTypeSpacesuitBody"}},
    {"Dummy_Toggle_Clothes", {"QVThisIsForToggle", "ArmorTypeApparelOrNakedBody"}},
    {"Dummy_Toggle_Spacesuit", {"QVThisIsForToggle", "ArmorTypeSpacesuitBody"}},
};

inline constexpr const char* kPickpocketDummies[] = {
    "Dummy_Cloth_for_PickPocket", "Dummy_Hat_for_PickPocket", "Dummy_Spacesuit_for_PickPocket",
    "Dummy_Helmet_for_PickPocket", "Dummy_Backpack_for_PickPocket"};

} // namespace sim
