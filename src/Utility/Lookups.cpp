/*
 * Finds forms by editor ID or form ID and answers questions about references and their keywords.
 * Lookups by editor ID pass through LookupTyped, which gives null unless the form has the wanted
 * type; the casts to keyword, armor and weapon rest on that test. LookupOrLog reports a miss as an
 * error, while AsArmor and AsWeapon return null silently. An exact keyword is looked up as a form
 * first, whereas a search by part of an editor ID walks the keywords of the form itself.
 */
#include "Utility/Lookups.h"

#include "Utility/CaseInsensitive.h"
#include "Utility/Collectors.h"
#include "Utility/Log.h"
#include "host/Operations.h"
#include "host/Walks.h"

#include <string>

namespace {

// Runs on the worker only (the keyword map build, which the sink posts, runs there too).
RE::TESForm* LookupTyped(std::string_view editorID, std::uint8_t formType) {
    const std::string text(editorID);
    const host::ScopedGameString name(text.c_str());
    RE::TESForm* form = host::LookupFormByEditorID(name.get());
    // A form of another type counts as not found: an armor's editor ID asked for as a keyword
    // gives null.
    return host::GetFormType(form) == formType && form ? form : nullptr;
}

// T and formType must name the same type, since the cast below is unchecked; kind is used for the
// log line alone.
template <class T> T* LookupOrLog(std::string_view editorID, std::uint8_t formType, const char* kind) {
    RE::TESForm* form = LookupTyped(editorID, formType);
    if (!form) {
        LogError("{}({}) was not found.", kind, editorID);
    }
    return static_cast<T*>(form);
}

// The form found again by the object's own editor ID, when it has the wanted type.
RE::TESForm* FindAgain(RE::TESBoundObject* object, std::uint8_t formType) {
    // Testing the type first spares objects of other types the lookup by editor ID.
    if (host::GetFormType(object) != formType) {
        return nullptr;
    }
    const std::string_view editorID = host::GetEditorID(object);
    if (editorID.empty()) {
        return nullptr;
    }
    // The result is whatever form the editor ID leads to, which this code does not compare with
    // the object passed in.
    return LookupTyped(editorID, formType);
}

} // namespace

RE::BGSKeyword* LookupKeyword(std::string_view editorID) {
    return LookupOrLog<RE::BGSKeyword>(editorID, RE::FormType::kKeyword, "keyword");
}

RE::TESObjectARMO* LookupArmor(std::string_view editorID) {
    return LookupOrLog<RE::TESObjectARMO>(editorID, RE::FormType::kArmor, "armor");
}

RE::TESObjectWEAP* LookupWeapon(std::string_view editorID) {
    return LookupOrLog<RE::TESObjectWEAP>(editorID, RE::FormType::kWeapon, "weapon");
}

RE::TESObjectREFR* GetPlayerForm() {
    RE::TESForm* form = host::LookupFormByID(RE::kPlayerFormID);
    if (!form) {
        LogError("Can't get player form.");
    }
    return static_cast<RE::TESObjectREFR*>(form);
}

RE::TESObjectARMO* AsArmor(RE::TESBoundObject* object) {
    return static_cast<RE::TESObjectARMO*>(FindAgain(object, RE::FormType::kArmor));
}

RE::TESObjectWEAP* AsWeapon(RE::TESBoundObject* object) {
    return static_cast<RE::TESObjectWEAP*>(FindAgain(object, RE::FormType::kWeapon));
}

bool IsInvalidMember(const RE::TESObjectREFR* reference, std::string_view label) {
    // Null must be ruled out before the form ID is read. Both failures are logged here, so callers
    // need not report them.
    if (!reference) {
        LogError("  ERROR!! {}: member is null", label);
        return true;
    }
    if (host::GetFormID(reference) == 0) {
        LogError("  ERROR!! {}: member is 0x0", label);
        return true;
    }
    return false;
}

bool IsValidNPC(const RE::TESObjectREFR* reference) {
    if (IsInvalidMember(reference, "IsValidNPC")) {
        return false;
    }
    // The player is refused even though its reference may pass the other tests.
    if (host::GetFormType(reference) != RE::FormType::kCharacter ||
        host::GetFormID(reference) == RE::kPlayerFormID) {
        return false;
    }
    const RE::TESForm* race = host::GetRace(reference);
    // A reference without a race is no valid NPC, and neither is one of any race but
    // kHumanRaceFormID.
    return race && host::GetFormID(race) == RE::kHumanRaceFormID;
}

bool HasKeywordByEditorID(RE::TESObjectREFR* reference, std::string_view editorID) {
    // An unknown keyword is logged by LookupKeyword and gives false, the same answer as a keyword
    // the reference lacks.
    RE::BGSKeyword* keyword = LookupKeyword(editorID);
    return keyword && host::HasKeyword(reference, keyword);
}

bool ContainsKeywordString(const RE::BGSKeywordForm* keywordForm, std::string_view text) {
    bool found = false;
    host::ForEachKeyword(keywordForm, [&](RE::BGSKeyword* keyword) {
        const std::string_view editorID = host::GetEditorID(keyword);
        // An empty text matches only keywords that have an editor ID at all.
        if (!editorID.empty() && ContainsIgnoringCase(editorID, text)) {
            // The visitor's return value only steers the walk, so the answer leaves through found;
            // one match is enough to stop.
            found = true;
            return host::ForEachResult::kStop;
        }
        return host::ForEachResult::kContinue;
    });
    return found;
}

bool ArmorHasKeywordString(const RE::TESForm* armor, std::string_view text) {
    return ContainsKeywordString(host::GetKeywordForm(armor), text);
}

std::int32_t GetPlayerItemCount(std::uint32_t formID, std::string_view typeWord) {
    // Looked up directly instead of through GetPlayerForm, so a missing player gives 0 without an
    // error line.
    auto* player = static_cast<RE::TESObjectREFR*>(host::LookupFormByID(RE::kPlayerFormID));
    if (!player) {
        return 0;
    }
    // Counts of the same object are already added up in the map, so the first match is the whole
    // answer. The type word filters first: a weapon's form ID with "ARMOR" gives 0 even if the
    // player carries it.
    for (const auto& [object, count] : Utility::CollectInventoryItems(player, typeWord)) {
        if (host::GetFormID(object) == formID) {
            return count;
        }
    }
    return 0;
}
