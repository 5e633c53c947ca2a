#pragma once
// What the companion data file and the game's own data give the world by editor ID.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace sim {

inline constexpr const char* kGameArmorKeywords[] = {"ArmorTypeApparelHead", "ArmorTypeApparelOrNakedBody",
                                                     "ArmorTypeSpacesuitBody", "ArmorTypeSpacesuitHelmet",
                                                     "ArmorTypeSpacesuitBackpack"};

// The equipment slot each of the game's armor-type keywords gives an armor. An
// armor takes every slot its keywords give, one without such a keyword none;
// two armors that share a slot are never worn together.
struct ArmorTypeSlot {
    const char* keyword;
    const char* slot;
};
inline constexpr ArmorTypeSlot kArmorTypeSlots[] = {
    {"ArmorTypeApparelOrNakedBody", "body clothing"}, {"ArmorTypeApparelHead", "hat"},
    {"ArmorTypeSpacesuitBody", "spacesuit"},          {"ArmorTypeSpacesuitHelmet", "helmet"},
    {"ArmorTypeSpacesuitBackpack", "backpack"},
};

// One bit per row of kArmorTypeSlots.
inline std::uint32_t ArmorSlots(const std::vector<std::string>& keywordEditorIDs) {
    std::uint32_t slots = 0;
    for (std::uint32_t i = 0; i < std::size(kArmorTypeSlots); ++i) {
        for (const std::string& keyword : keywordEditorIDs) {
            slots |= keyword == kArmorTypeSlots[i].keyword ? 1u << i : 0u;
        }
    }
    return slots;
}

// The name of the lowest slot of a non-empty set.
inline const char* SlotName(std::uint32_t slots) {
    for (std::uint32_t i = 0; i < std::size(kArmorTypeSlots); ++i) {
        if (slots & (1u << i)) {
            return kArmorTypeSlots[i].slot;
        }
    }
    return "no";
}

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
// and each its body type, which is what toggling between looks relies on. The
// type is also the one slot a suit covers: the _Clothes suits body clothing,
// the _Spacesuit suits the spacesuit. So a spacesuit dummy goes on over the
// clothes dummy, and a toggle suit takes the place of the suit of its kind.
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
