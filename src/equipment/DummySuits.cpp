#include "equipment/DummySuits.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "Utility/Pause.h"
#include "config/Settings.h"
#include "host/Operations.h"
#include "vocabulary/ArmorTypes.h"
#include "vocabulary/Keywords.h"

#include <fmt/format.h>

std::unordered_map<RE::TESObjectREFR*, std::int32_t> ArmorClothCombinationCache;
CharacterStore<bool> ShowSpaceSuitCache;

namespace {
constexpr std::string_view kAltClothes = "QVAltClothes";
constexpr std::string_view kCorpseFrozen = "QVCorpseFrozen";
constexpr std::string_view kCorpseDusty = "QVCorpseDusty";

void EquipArmorOn(RE::TESObjectREFR* character, RE::TESObjectARMO* armor) {
    if (!armor) {
        return;
    }
    EquipItemCommand(host::GetFormID(character), host::GetFormID(armor));
}

bool WearsArmorWithKeyword(RE::TESObjectREFR* character, std::string_view keyword) {
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (ArmorHasKeywordString(armor, keyword)) {
            return true;
        }
    }
    return false;
}

std::string Name(const RE::TESForm* form) {
    return std::string(host::GetEditorID(form));
}
} // namespace

void ForgetDummySuitCaches() {
    ArmorClothCombinationCache.clear();
    ShowSpaceSuitCache.clear();
}

void KeepDummySuitCachesAtLoadingScreen() {
    ArmorClothCombinationCache.clear();
    ShowSpaceSuitCache.KeepCharactersTheGameHolds();
}

std::int32_t GetArmorClothCombination(RE::TESObjectREFR* character) {
    if (const auto cached = ArmorClothCombinationCache.find(character);
        cached != ArmorClothCombinationCache.end()) {
        return cached->second;
    }
    bool clothOn = false;
    bool suitOn = false;
    for (RE::TESObjectARMO* armor : Utility::CollectEquipArmorsWithoutCount(character)) {
        const std::string type = GetArmorType(armor);
        if (type == "Cloth") {
            clothOn = true;
        } else if (type == "Spacesuit") {
            suitOn = true;
        }
    }
    const std::int32_t code = (suitOn ? 1 : 0) + 2 * (clothOn ? 1 : 0);
    LogInfo(fmt::format("GetArmorClothCombination: result:{}, clothOn:{}, suitOn:{}", code, clothOn, suitOn));
    return code;
}

void CacheArmorClothCombination(RE::TESObjectREFR* character) {
    if (ArmorClothCombinationCache.contains(character)) {
        return;
    }
    ArmorClothCombinationCache[character] = GetArmorClothCombination(character);
}

bool ShouldShowSpaceSuit(RE::TESObjectREFR* character) {
    if (!character) {
        return false;
    }
    if (GetArmorClothCombination(character) == 1) {
        return true;
    }
    const bool isReadyCandidate = HasMappedKeyword(character, "QVCandidateCheckReady");
    const bool isReadyCorpse = HasMappedKeyword(character, "QVCorpseCheckReady");
    const bool ok = HasMappedKeyword(character, "QVConditionShouldShowSuit");
    LogDebug(fmt::format(
        "ShouldShowSpaceSuit: {}({}): isReadyCandidate={}, isReadyCorpse={}, ShouldShowSpaceSuitOK={}",
        host::GetEditorID(character), ToHexFormID(host::GetFormID(character)), isReadyCandidate,
        isReadyCorpse, ok));
    return (isReadyCandidate || isReadyCorpse) ? ok : false;
}

void EquipDummysuit(RE::TESObjectREFR* character) {
    if (!character) {
        return;
    }
    LogInfo(fmt::format("EquipDummysuit: start: {}", Name(character)));
    const bool spacesuit = ShowSpaceSuitCache[character];
    const bool alternative = GetAlternativeClothOn();
    const std::string_view clothes = alternative ? "Dummy_NormalAlt_Clothes" : "Dummy_Normal_Clothes";
    const std::string_view suit = alternative ? "Dummy_NormalAlt_Spacesuit" : "Dummy_Normal_Spacesuit";
    RE::TESObjectARMO* main = LookupArmor(spacesuit ? suit : clothes);
    if (spacesuit) {
        EquipArmorOn(character, LookupArmor(clothes));
    }
    // Kept apart so the spacesuit dummy is put on after, and over, the clothes dummy.
    WaitMilliseconds(1);
    EquipArmorOn(character, main);
    LogInfo(fmt::format("EquipDummysuit: finish: {}", Name(character)));
}

void PlayStrippingEffect(RE::TESObjectREFR* character) {
    if (!BoolSettings("GeneralMajor")["EffectShaderForStrippingOn"]) {
        return;
    }
    CallPlayEffect(host::GetFormID(character),
                   StringSettings("GeneralMinor")["EffectShaderFormIDForStripping"]);
}

bool WearsDummySuit(RE::TESObjectREFR* character) {
    return WearsArmorWithKeyword(character, "QVDontStripThis");
}

bool WearsCorpseSuit(RE::TESObjectREFR* character) {
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (ArmorHasKeywordString(armor, kCorpseFrozen) || ArmorHasKeywordString(armor, kCorpseDusty)) {
            return true;
        }
    }
    return false;
}

bool IsWearingSpacesuitBody(RE::TESObjectREFR* character) {
    return WearsArmorWithKeyword(character, "ArmorTypeSpacesuitBody");
}

void EquipToggleSuit(RE::TESObjectREFR* character, bool spacesuit) {
    if (!character) {
        return;
    }
    LogInfo(fmt::format("EquipToggleSuit: start: {}", Name(character)));
    EquipArmorOn(character, LookupArmor(spacesuit ? "Dummy_Toggle_Spacesuit" : "Dummy_Toggle_Clothes"));
    LogInfo(fmt::format("EquipToggleSuit: finish: {}", Name(character)));
}

LookKeywords GetLookKeywordsFromSuit(RE::TESObjectREFR* character) {
    LookKeywords keywords;
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (!ArmorHasKeywordString(armor, "ArmorTypeSpacesuitBody") &&
            !ArmorHasKeywordString(armor, "ArmorTypeApparelOrNakedBody")) {
            continue;
        }
        const std::string_view editorID = host::GetEditorID(armor);
        if (editorID.find("Alt") != std::string_view::npos) {
            keywords.emplace(kAltClothes);
        }
        if (editorID.find("Frozen") != std::string_view::npos) {
            keywords.emplace(kCorpseFrozen);
        }
        if (editorID.find("Dusty") != std::string_view::npos) {
            keywords.emplace(kCorpseDusty);
        }
    }
    return keywords;
}

LookKeywords GetLookKeywordsFromCharacter(RE::TESObjectREFR* character) {
    LookKeywords keywords;
    for (std::string_view keyword : {kAltClothes, kCorpseFrozen, kCorpseDusty}) {
        if (HasKeywordByEditorID(character, keyword)) {
            keywords.emplace(keyword);
        }
    }
    return keywords;
}

RE::TESObjectARMO* GetDummySuitForLook(const LookKeywords& lookKeywords, bool spacesuit) {
    std::string editorID;
    if (lookKeywords.contains(std::string(kCorpseFrozen))) {
        editorID = "Dummy_CorpseFrozen";
    } else if (lookKeywords.contains(std::string(kCorpseDusty))) {
        editorID = "Dummy_CorpseDusty";
    } else {
        editorID = "Dummy_Normal";
    }
    if (lookKeywords.contains(std::string(kAltClothes))) {
        editorID += "Alt";
    }
    editorID += spacesuit ? "_Spacesuit" : "_Clothes";
    return LookupArmor(editorID);
}

void ToggleBodyRoute(RE::TESObjectREFR* character) {
    const std::string name = Name(character);
    if (WearsArmorWithKeyword(character, "QVThisIsForToggle")) {
        LogInfo(fmt::format("ToggleBodyRoute: {} has ToggleKeyword", name));
        const bool spacesuit = IsWearingSpacesuitBody(character);
        const LookKeywords keywords = GetLookKeywordsFromCharacter(character);
        EquipArmorOn(character, GetDummySuitForLook(keywords, spacesuit));
        for (const std::string& keyword : keywords) {
            LogDebug(fmt::format("Debug:{} RemoveKeyword:{}", name, keyword));
            QVRemoveKeywordFromSFSE(character, keyword);
        }
        return;
    }
    if (WearsDummySuit(character)) {
        LogInfo(fmt::format("ToggleBodyRoute: {} has DummySuit", name));
        const bool spacesuit = IsWearingSpacesuitBody(character);
        const LookKeywords keywords = GetLookKeywordsFromSuit(character);
        EquipToggleSuit(character, spacesuit);
        for (const std::string& keyword : keywords) {
            LogDebug(fmt::format("Debug:{} AddKeyword:{}", name, keyword));
            QVAddKeywordFromSFSE(character, keyword);
        }
        return;
    }
    LogInfo(fmt::format("ToggleBodyRoute: {} doesn't have keyword and suit", name));
}
