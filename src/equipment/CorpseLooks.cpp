/*
 * Turns the temperature keywords on a dead character into a frozen or dusty suit and hands that
 * suit to CallChangingCorpse. ChangingCorpse asks EquipCorpsesuit for the armor, which follows
 * GetCorpseHighOrLow, and that reads the temperature only once IsCorpseCheckReady holds. The
 * choice between clothes and spacesuit comes from ShowSpaceSuitCache, shared with the dummy suit
 * code.
 */
#include "equipment/CorpseLooks.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "config/Settings.h"
#include "equipment/DummySuits.h"
#include "host/Operations.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

bool IsCorpseCheckReady(RE::TESObjectREFR* character) {
    if (character == nullptr || !host::IsDead(character, true)) {
        return false;
    }
    return HasMappedKeyword(character, keyword::kCorpseCheckReady);
}

// A sealed corpse gives 0 whatever its temperature. Low is tested before high, so a corpse with
// both keywords gives -1.
std::int32_t GetCorpseHighOrLow(RE::TESObjectREFR* character) {
    if (!IsCorpseCheckReady(character) || HasMappedKeyword(character, keyword::kConditionSealed)) {
        return 0;
    }
    if (HasMappedKeyword(character, keyword::kTemparetureLow)) {
        return -1;
    }
    if (HasMappedKeyword(character, keyword::kTemparetureHigh)) {
        return 1;
    }
    return 0;
}

// Picks the armor and returns it without putting it on. A result of 0 from GetCorpseHighOrLow
// gives null, and ChangingCorpse then stops.
RE::TESObjectARMO* EquipCorpsesuit(RE::TESObjectREFR* character) {
    if (character == nullptr) {
        return nullptr;
    }
    const bool altCloth = GetAlternativeClothOn();
    const std::int32_t highOrLow = GetCorpseHighOrLow(character);
    LogInfo("EquipCorpsesuit: start: {}, altCloth:{}, HighOrLow:{}", host::GetEditorID(character), altCloth,
            highOrLow);
    if (highOrLow == 0) {
        return nullptr;
    }
    const SuitLook look = highOrLow == -1 ? SuitLook::kCorpseFrozen : SuitLook::kCorpseDusty;
    return LookupArmor(DummySuitName(look, altCloth, ShowSpaceSuitCache[character]));
}

// The suit follows the keywords as they stand now; highOrLow is only passed on to the call.
void ChangingCorpse(RE::TESObjectREFR* character, std::int32_t highOrLow) {
    const std::int32_t corpseTimer = Get(kCorpseTimer);
    RE::TESObjectARMO* suit = EquipCorpsesuit(character);
    if (suit == nullptr) {
        return;
    }
    CallChangingCorpse(host::GetFormID(character), host::GetFormID(suit), highOrLow, corpseTimer);
}

void RemoveCorpseKeywords(RE::TESObjectREFR* character) {
    if (character == nullptr) {
        return;
    }
    CallRemoveCorpseKeywords(host::GetFormID(character));
    // The next corpse check of this character decides the suit kind afresh.
    ShowSpaceSuitCache.erase(character);
}
