/*
 * Ties the editor IDs shared with the companion data file to the game's keyword forms.
 * MakeKeywordMapIfNeeded looks each listed ID up and fills KeywordMap; FindMappedKeyword and
 * HasMappedKeyword then answer from that map, so they find nothing until it is built. Adding and
 * removing keywords does not touch the map: those calls send the character's form ID and the
 * keyword's name to the companion script.
 */
#include "vocabulary/Keywords.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "host/Operations.h"
#include "vocabulary/EditorIDs.h"

#include <array>
#include <fmt/format.h>

std::unordered_map<std::string, RE::BGSKeyword*> KeywordMap;

const std::vector<std::string>& KeywordList() {
    // A constant missing from this array is never entered in KeywordMap, so HasMappedKeyword
    // answers false for it on every character. A new keyword that is to be tested that way needs a
    // line here as well as in EditorIDs.h.
    static constexpr std::array kMapped{
        keyword::kCandidateCheckReady,
        keyword::kCorpseCheckReady,
        keyword::kDontStripThis,
        keyword::kNeedDummysuit,
        keyword::kConditionNG,
        keyword::kConditionOK,
        keyword::kDetailSleeping,
        keyword::kDetailUnconscious,
        keyword::kDetailBleedingOut,
        keyword::kDetailCommanded,
        keyword::kDetailEtc,
        keyword::kTemparetureNormal,
        keyword::kTemparetureLow,
        keyword::kTemparetureHigh,
        keyword::kCorpseNormal,
        keyword::kCorpseFrozen,
        keyword::kCorpseDusty,
        keyword::kBreathableNG,
        keyword::kBreathableOK,
        keyword::kCandidateCheckByKey,
        keyword::kCandidateCheckByLoot,
        keyword::kConditionSealed,
        keyword::kConditionShouldShowSuit,
        keyword::kPickpocketCloth,
        keyword::kPickpocketHat,
        keyword::kPickpocketSpacesuit,
        keyword::kPickpocketHelmet,
        keyword::kPickpocketBackpack,
        keyword::kPickpocketDone,
        keyword::kPickpocketStart,
        keyword::kThisIsForToggle,
        keyword::kAltClothes,
        keyword::kStateLooted,
        keyword::kStateCorpsed,
        keyword::kIAMSpeaker,
        keyword::kIAMNOTSpeaker,
    };
    static const std::vector<std::string> list(kMapped.begin(), kMapped.end());
    return list;
}

void MakeKeywordMapIfNeeded() {
    LogInfo("MakeKeywordMapIfNeeded: start: KeywordMap:{}", KeywordMap.size());
    if (!KeywordMap.empty()) {
        return;
    }
    LogInfo("MakeKeywordMapIfNeeded: process: list:{}", KeywordList().size());
    // Built aside and moved in whole: a build stopped half-way (no memory) leaves the map empty, so the
    // next loading screen builds it again instead of every frame missing the keywords not yet entered.
    std::unordered_map<std::string, RE::BGSKeyword*> built;
    for (const std::string& editorID : KeywordList()) {
        // An ID the game does not know is left out, not stored as null. If no ID is found the map
        // stays empty, and the next call tries the whole list again.
        if (RE::BGSKeyword* keyword = LookupKeyword(editorID)) {
            built.emplace(editorID, keyword);
        }
    }
    KeywordMap = std::move(built);
    LogInfo("MakeKeywordMapIfNeeded: process end:");
}

RE::BGSKeyword* FindMappedKeyword(std::string editorID) {
    const auto found = KeywordMap.find(editorID);
    return found == KeywordMap.end() ? nullptr : found->second;
}

// False has two meanings: the character lacks the keyword, or the keyword is not in the map. The
// null test comes first so that the game is not asked about a keyword that was not found.
bool HasMappedKeyword(RE::TESObjectREFR* reference, std::string_view editorID) {
    RE::BGSKeyword* keyword = FindMappedKeyword(std::string(editorID));
    return keyword && host::HasKeyword(reference, keyword);
}

// The script call needs a character; without one there is nothing to address.
void QVAddKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID) {
    if (!reference) {
        LogError("QVAddKeywordFromSFSE: no reference for {}", editorID);
        return;
    }
    CallQVAddKeywordFromSFSE(host::GetFormID(reference), editorID);
}

void QVRemoveKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID) {
    if (!reference) {
        LogError("QVRemoveKeywordFromSFSE: no reference for {}", editorID);
        return;
    }
    CallQVRemoveKeywordFromSFSE(host::GetFormID(reference), editorID);
}

bool IsStrippable(const RE::TESForm* armor) {
    // Either keyword alone is enough to keep the armor on.
    return !ArmorHasKeywordString(armor, keyword::kDontStripThis) &&
           !ArmorHasKeywordString(armor, keyword::kThisIsForToggle);
}

// "Hat" gives "QVPickpocketHat", which is in KeywordList. A type without a dummy still gives a
// string, such as "QVPickpocketERROR", but that one has no entry in KeywordMap.
std::string PickpocketTypeKeyword(std::string_view type) {
    return fmt::format("QVPickpocket{}", type);
}
