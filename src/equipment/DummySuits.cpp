/*
 * Chooses the dummy suit a character wears, by look, alternative clothes and clothes or spacesuit,
 * and puts it on by an equip command. DummySuitName turns those choices into an editor ID,
 * LookupArmor finds the armor, and EquipArmorOn issues the command. EquipDummysuit takes the suit
 * kind from ShowSpaceSuitCache and does not call ShouldShowSpaceSuit itself, so the decision has
 * to be stored before it runs. ToggleBodyRoute swaps between a dummy suit and a toggle suit,
 * keeping the look as keywords on the character in between.
 */
#include "equipment/DummySuits.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "Utility/Pause.h"
#include "config/Settings.h"
#include "host/Operations.h"
#include "vocabulary/ArmorTypes.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

// Keyed by bare pointer, so an entry says nothing about whether its character still exists; both
// functions that drop caches empty this map completely.
std::unordered_map<RE::TESObjectREFR*, std::int32_t> ArmorClothCombinationCache;
CharacterStore<bool> ShowSpaceSuitCache;
CharacterStore<OwedDressing> OwedDressings;

namespace {
// A null armor is skipped, so callers pass the result of LookupArmor on unchecked and a failed
// lookup sends no command.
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
    OwedDressings.clear();
}

// Unlike ForgetDummySuitCaches, this keeps suit decisions and owed dressings for characters the
// game still holds; only the combinations are all dropped.
void KeepDummySuitCachesAtLoadingScreen() {
    ArmorClothCombinationCache.clear();
    ShowSpaceSuitCache.KeepCharactersTheGameHolds();
    OwedDressings.KeepCharactersTheGameHolds();
}

// A cached code wins over what is worn now. Without one the equipment is read afresh, and the
// result is not stored here.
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
    // The suit adds 1 and cloth adds 2: nothing gives 0, a spacesuit alone 1, cloth alone 2, both
    // 1 + 2 = 3. ShouldShowSpaceSuit relies on 1 meaning a suit without cloth.
    const std::int32_t code = (suitOn ? 1 : 0) + 2 * (clothOn ? 1 : 0);
    LogInfo("GetArmorClothCombination: result:{}, clothOn:{}, suitOn:{}", code, clothOn, suitOn);
    return code;
}

// The first code stored stays until the map is cleared, so later changes of equipment do not alter
// what GetArmorClothCombination answers.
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
    // A spacesuit with no cloth under it is shown whatever the keywords say; codes 0, 2 and 3 are
    // left to them.
    if (GetArmorClothCombination(character) == 1) {
        return true;
    }
    const bool isReadyCandidate = HasMappedKeyword(character, keyword::kCandidateCheckReady);
    const bool isReadyCorpse = HasMappedKeyword(character, keyword::kCorpseCheckReady);
    const bool ok = HasMappedKeyword(character, keyword::kConditionShouldShowSuit);
    LogDebug("ShouldShowSpaceSuit: {}: isReadyCandidate={}, isReadyCorpse={}, ShouldShowSpaceSuitOK={}",
             FormLabel{character}, isReadyCandidate, isReadyCorpse, ok);
    // The show-suit keyword counts only once a candidate or corpse check is marked ready; until
    // then the answer is false.
    return (isReadyCandidate || isReadyCorpse) ? ok : false;
}

void EquipDummysuit(RE::TESObjectREFR* character) {
    if (!character) {
        return;
    }
    LogInfo("EquipDummysuit: start: {}", Name(character));
    const bool spacesuit = ShowSpaceSuitCache[character];
    const bool alternative = GetAlternativeClothOn();
    const std::string_view clothes = DummySuitName(SuitLook::kNormal, alternative, false);
    const std::string_view suit = DummySuitName(SuitLook::kNormal, alternative, true);
    RE::TESObjectARMO* main = LookupArmor(spacesuit ? suit : clothes);
    // A spacesuit needs two commands, clothes first and the suit after the wait. Without one, main
    // is already the clothes dummy and goes on alone.
    if (spacesuit) {
        EquipArmorOn(character, LookupArmor(clothes));
    }
    // Kept apart so the spacesuit dummy is put on after, and over, the clothes dummy.
    WaitMilliseconds(1);
    EquipArmorOn(character, main);
    LogInfo("EquipDummysuit: finish: {}", Name(character));
}

// TraditionalLootingOnly switches this flag off, so no effect is played under that override.
void PlayStrippingEffect(RE::TESObjectREFR* character) {
    if (!Get(kEffectShaderForStrippingOn)) {
        return;
    }
    CallPlayEffect(host::GetFormID(character), Get(kEffectShaderFormIDForStripping));
}

// Any worn armor that IsStrippable refuses counts as a dummy; no dummy keyword is looked for.
bool WearsDummySuit(RE::TESObjectREFR* character) {
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (!IsStrippable(armor)) {
            return true;
        }
    }
    return false;
}

bool WearsCorpseSuit(RE::TESObjectREFR* character) {
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (ArmorHasKeywordString(armor, keyword::kCorpseFrozen) ||
            ArmorHasKeywordString(armor, keyword::kCorpseDusty)) {
            return true;
        }
    }
    return false;
}

bool IsWearingSpacesuitBody(RE::TESObjectREFR* character) {
    return WearsArmorWithKeyword(character, armortype::kSpacesuitBody);
}

void EquipToggleSuit(RE::TESObjectREFR* character, bool spacesuit) {
    if (!character) {
        return;
    }
    LogInfo("EquipToggleSuit: start: {}", Name(character));
    EquipArmorOn(character, LookupArmor(spacesuit ? dummy::kToggleSpacesuit : dummy::kToggleClothes));
    LogInfo("EquipToggleSuit: finish: {}", Name(character));
}

// Reads the look from the editor IDs of worn body pieces. The body keyword test comes first so
// that other gear with "Alt" in its ID adds no look. The search is case-sensitive, and one ID may
// yield several keywords.
LookKeywords GetLookKeywordsFromSuit(RE::TESObjectREFR* character) {
    LookKeywords keywords;
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (!ArmorHasKeywordString(armor, armortype::kSpacesuitBody) &&
            !ArmorHasKeywordString(armor, armortype::kApparelOrNakedBody)) {
            continue;
        }
        const std::string_view editorID = host::GetEditorID(armor);
        if (editorID.find("Alt") != std::string_view::npos) {
            keywords.emplace(keyword::kAltClothes);
        }
        if (editorID.find("Frozen") != std::string_view::npos) {
            keywords.emplace(keyword::kCorpseFrozen);
        }
        if (editorID.find("Dusty") != std::string_view::npos) {
            keywords.emplace(keyword::kCorpseDusty);
        }
    }
    return keywords;
}

// The counterpart of GetLookKeywordsFromSuit: it finds on the character the keywords that
// ToggleBodyRoute added when the toggle suit went on.
LookKeywords GetLookKeywordsFromCharacter(RE::TESObjectREFR* character) {
    LookKeywords keywords;
    for (std::string_view look : {keyword::kAltClothes, keyword::kCorpseFrozen, keyword::kCorpseDusty}) {
        if (HasKeywordByEditorID(character, look)) {
            keywords.emplace(look);
        }
    }
    return keywords;
}

// Frozen wins if both corpse looks are present, and an empty set gives the normal look.
// Alternative clothes combine with any of the three.
RE::TESObjectARMO* GetDummySuitForLook(const LookKeywords& lookKeywords, bool spacesuit) {
    SuitLook look = SuitLook::kNormal;
    if (lookKeywords.contains(std::string(keyword::kCorpseFrozen))) {
        look = SuitLook::kCorpseFrozen;
    } else if (lookKeywords.contains(std::string(keyword::kCorpseDusty))) {
        look = SuitLook::kCorpseDusty;
    }
    const bool alternative = lookKeywords.contains(std::string(keyword::kAltClothes));
    return LookupArmor(DummySuitName(look, alternative, spacesuit));
}

// Each call goes one way. From a dummy whose ID contains "Frozen", the first call adds
// kCorpseFrozen to the character and puts on a toggle suit; the next reads that keyword, equips
// the frozen dummy and removes it again. The toggle test comes first because a toggle suit that
// IsStrippable refuses would pass WearsDummySuit too.
void ToggleBodyRoute(RE::TESObjectREFR* character) {
    const std::string name = Name(character);
    if (WearsArmorWithKeyword(character, keyword::kThisIsForToggle)) {
        LogInfo("ToggleBodyRoute: {} has ToggleKeyword", name);
        const bool spacesuit = IsWearingSpacesuitBody(character);
        const LookKeywords keywords = GetLookKeywordsFromCharacter(character);
        EquipArmorOn(character, GetDummySuitForLook(keywords, spacesuit));
        for (const std::string& keyword : keywords) {
            LogDebug("Debug:{} RemoveKeyword:{}", name, keyword);
            QVRemoveKeywordFromSFSE(character, keyword);
        }
        return;
    }
    if (WearsDummySuit(character)) {
        LogInfo("ToggleBodyRoute: {} has DummySuit", name);
        // The suit kind and the look must be read before EquipToggleSuit, because both come from
        // the armor being worn, which that call is about to change.
        const bool spacesuit = IsWearingSpacesuitBody(character);
        const LookKeywords keywords = GetLookKeywordsFromSuit(character);
        EquipToggleSuit(character, spacesuit);
        for (const std::string& keyword : keywords) {
            LogDebug("Debug:{} AddKeyword:{}", name, keyword);
            QVAddKeywordFromSFSE(character, keyword);
        }
        return;
    }
    LogInfo("ToggleBodyRoute: {} doesn't have keyword and suit", name);
}
