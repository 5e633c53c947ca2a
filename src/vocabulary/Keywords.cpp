#include "vocabulary/Keywords.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "host/Operations.h"

#include <fmt/format.h>

std::unordered_map<std::string, RE::BGSKeyword*> KeywordMap;

const std::vector<std::string>& KeywordList() {
    static const std::vector<std::string> list{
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
    };
    return list;
}

void MakeKeywordMapIfNeeded() {
    LogInfo(fmt::format("MakeKeywordMapIfNeeded: start: KeywordMap:{}", KeywordMap.size()));
    if (!KeywordMap.empty()) {
        return;
    }
    LogInfo(fmt::format("MakeKeywordMapIfNeeded: process: list:{}", KeywordList().size()));
    // Built aside and moved in whole: a build stopped half-way (no memory) leaves the map empty, so the
    // next loading screen builds it again instead of every frame missing the keywords not yet entered.
    std::unordered_map<std::string, RE::BGSKeyword*> built;
    for (const std::string& editorID : KeywordList()) {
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

bool HasMappedKeyword(RE::TESObjectREFR* reference, std::string_view editorID) {
    RE::BGSKeyword* keyword = FindMappedKeyword(std::string(editorID));
    return keyword && host::HasKeyword(reference, keyword);
}

// The script call needs a character; without one there is nothing to address.
void QVAddKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID) {
    if (!reference) {
        LogError(fmt::format("QVAddKeywordFromSFSE: no reference for {}", editorID));
        return;
    }
    CallQVAddKeywordFromSFSE(host::GetFormID(reference), editorID);
}

void QVRemoveKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID) {
    if (!reference) {
        LogError(fmt::format("QVRemoveKeywordFromSFSE: no reference for {}", editorID));
        return;
    }
    CallQVRemoveKeywordFromSFSE(host::GetFormID(reference), editorID);
}
