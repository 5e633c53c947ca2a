/*
 * Holds what the plug-in remembers of characters and keeps the followed bodies' stages in step
 * with the marks on the bodies themselves. A stage is read from MemberMap first; for a body not
 * yet in the map it is worked out from keywords, worn suits and death, then stored. Stage changes
 * go through SetStage, which also puts a keyword on the character for the looted and corpsed
 * stages, so these can be recovered after the map is emptied. The selection maps are separate from
 * the stages and are emptied on their own paths.
 */
#include "tracking/StageModel.h"

#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "equipment/DummySuits.h"
#include "host/Operations.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

std::unordered_map<RE::TESObjectREFR*, Stage> MemberMap;
CharacterStore<CandidateRequest> CandidateMap;
CharacterSet DialogMap;
CharacterSet KeytappedMap;
RE::TESObjectREFR* CurrentSpeaker = nullptr;

namespace {
// Recovers what the game still remembers of a character met for the first time
// since the last reset: its stage keywords, its worn suits, or that it is dead.
Stage WorkOutStage(RE::TESObjectREFR* member) {
    if (IsInvalidMember(member, "GetStageFromDetails")) {
        return kNone;
    }
    // Death is the weakest evidence and comes last: a dead body that carries the looted keyword
    // must come back as kLooted, since kDead would start it through the stages again.
    Stage stage = GetStageFromKeyword(member);
    if (stage == kNone) {
        stage = GetStageFromArmor(member);
    }
    if (stage == kNone && host::IsDead(member, true)) {
        stage = kDead;
    }
    return stage;
}
} // namespace

Stage GetStageFromKeyword(RE::TESObjectREFR* member) {
    if (IsInvalidMember(member, "GetStageFromKeyword")) {
        return kNone;
    }
    // The furthest stage is tested first. SetStage adds keywords without taking earlier ones off,
    // so a body that went from looted to corpsed can carry both and has to read as kCorpsed.
    if (HasMappedKeyword(member, keyword::kStateCorpsed)) {
        return kCorpsed;
    }
    if (HasMappedKeyword(member, keyword::kStateLooted)) {
        return kLooted;
    }
    if (HasMappedKeyword(member, keyword::kCandidateCheckReady)) {
        return kLootCandidate;
    }
    return kNone;
}

Stage GetStageFromArmor(RE::TESObjectREFR* member) {
    if (IsInvalidMember(member, "GetStageFromArmor")) {
        return kNone;
    }
    if (WearsCorpseSuit(member)) {
        return kCorpsed;
    }
    if (WearsDummySuit(member)) {
        return kLooted;
    }
    return kNone;
}

// Not a plain getter: asking about an unknown member adds it to MemberMap, an invalid one too,
// with kNone. GetTargetBodiesAll drops the invalid entries later.
Stage GetStageFromDetails(RE::TESObjectREFR* member) {
    if (const auto found = MemberMap.find(member); found != MemberMap.end()) {
        return found->second;
    }
    // The entry exists before the work starts, so a lookup made meanwhile finds kNone instead of
    // working the stage out again.
    MemberMap[member] = kNone;
    const Stage stage = WorkOutStage(member);
    MemberMap[member] = stage;
    return stage;
}

void SetStage(RE::TESObjectREFR* member, Stage stage, std::string_view debugMsg) {
    if (IsInvalidMember(member, "SetStage")) {
        return;
    }
    // Must be read before the map is written below, or the log would show the new stage as the old
    // one.
    const Stage from = GetStageFromDetails(member);
    LogDebug("SetStage: member:{} from:{} to:{}: debugMsg:{}", FormLabel{member},
             static_cast<std::int32_t>(from), static_cast<std::int32_t>(stage), debugMsg);
    // Only these two stages leave a keyword. Others live in MemberMap alone: a body at kCompleted
    // that carries the corpsed keyword comes back as kCorpsed once the map has been cleared.
    if (stage == kLooted) {
        QVAddKeywordFromSFSE(member, keyword::kStateLooted);
    } else if (stage == kCorpsed) {
        QVAddKeywordFromSFSE(member, keyword::kStateCorpsed);
    }
    MemberMap[member] = stage;
    LogDebug("SetStage: Done. member:{} from:{} to:{}", FormLabel{member},
             static_cast<std::int32_t>(GetStageFromDetails(member)), static_cast<std::int32_t>(stage));
}

std::vector<RE::TESObjectREFR*> GetTargetBodiesAll() {
    std::vector<RE::TESObjectREFR*> result;
    std::vector<RE::TESObjectREFR*> invalid;
    for (const auto& [member, stage] : MemberMap) {
        if (IsInvalidMember(member, "GetTargetBodiesAll")) {
            invalid.push_back(member);
        } else {
            result.push_back(member);
        }
    }
    // Erased after the loop, because erasing the entry a range-for stands on invalidates its
    // iterator. RemoveUnnecessaryMember collects first for the same reason.
    for (RE::TESObjectREFR* member : invalid) {
        RemoveMember(member);
    }
    return result;
}

void RemoveMember(RE::TESObjectREFR* member) {
    MemberMap.erase(member);
}

void RemoveUnnecessaryMember() {
    std::vector<RE::TESObjectREFR*> leaving;
    for (const auto& [member, stage] : MemberMap) {
        if (stage == kReadyForHouseKeep) {
            leaving.push_back(member);
        }
    }
    for (RE::TESObjectREFR* member : leaving) {
        RemoveMember(member);
    }
}

void RemoveFromSelection(RE::TESObjectREFR* character) {
    if (!character) {
        return;
    }
    // The keyword picks the map, not membership, so it must still be on the character when this is
    // called; without it the entry is looked for in KeytappedMap.
    if (HasMappedKeyword(character, keyword::kIAMSpeaker)) {
        DialogMap.erase(character);
    } else {
        KeytappedMap.erase(character);
    }
}

void DumpSelectionMap(bool dialogue) {
    const CharacterSet& selection = dialogue ? DialogMap : KeytappedMap;
    std::vector<RE::TESObjectREFR*> members;
    members.reserve(selection.size());
    for (const auto& [character, selected] : selection) {
        members.push_back(character);
    }
    LogDebug(dialogue ? "DialogMap:" : "KeytappedMap:");
    for (RE::TESObjectREFR* character : members) {
        LogDebug("\t{}", FormLabel{character});
    }
}

void ForgetTrackedCharacters() {
    MemberMap.clear();
    CandidateMap.clear();
    DialogMap.clear();
    KeytappedMap.clear();
    CurrentSpeaker = nullptr;
}

void KeepTrackedCharactersAtLoadingScreen() {
    MemberMap.clear();
    LogDebug("ClearListForForKeytap Dialog");
    DialogMap.clear();
    KeytappedMap.clear();
    // A check asked before the loading screen is still answered on a character the game kept.
    CandidateMap.KeepCharactersTheGameHolds();
    CurrentSpeaker = nullptr;
}
