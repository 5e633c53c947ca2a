#include "tracking/LootRoute.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "Utility/Pause.h"
#include "config/Settings.h"
#include "equipment/CorpseLooks.h"
#include "equipment/DummySuits.h"
#include "equipment/Looting.h"
#include "host/Operations.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

#include <fmt/format.h>
#include <string>

namespace {

// A player in no cell shares it with nobody, also not with a body in no cell.
bool InPlayerCell(RE::TESObjectREFR* member) {
    RE::TESObjectCELL* playerCell = host::GetParentCell(PlayerRef);
    return playerCell != nullptr && host::GetParentCell(member) == playerCell;
}

void ProcessForStageLootWaiting(RE::TESObjectREFR* body) {
    // Made before the first command; armed once the spacesuit is being taken, from when the body is owed
    // its dummy until it has it.
    OwedDressing& owed = OwedDressings[body];
    owed = OwedDressing{false, "ProcessForStageLootWaiting", false};
    if (!Looted(body, &owed)) {
        OwedDressings.erase(body);
        return;
    }
    const bool twinsWorn = WearsTwinOfSpare(body);
    EquipDummysuit(body);
    if (twinsWorn) {
        // The dummy may have taken a piece off whose spare lies beside it: seen once the equip is done.
        WaitMilliseconds(1);
        TakeBackSparesOfDisplacedTwins(body);
    }
    SetStage(body, kLooted, "ProcessForStageLootWaiting");
    OwedDressings.erase(body);
}

void ProcessForStageLooted(RE::TESObjectREFR* body) {
    Looted(body);
    CallAddKeywordForCorpses(host::GetFormID(body));
    SetStage(body, kCorpseCandidate, "ProcessForStageLooted");
}

void RememberShowSpaceSuit(RE::TESObjectREFR* body) {
    if (!ShowSpaceSuitCache.contains(body)) {
        ShowSpaceSuitCache[body] = ShouldShowSpaceSuit(body);
    }
}

void ProcessOneStep(RE::TESObjectREFR* member) {
    switch (GetStageFromDetails(member)) {
    case kDead:
        ProcessForStageDead(member);
        break;
    case kLootCandidate:
        ProcessForStageLootCandidate(member);
        break;
    case kLootWaiting:
        ProcessForStageLootWaiting(member);
        break;
    case kLooted:
        ProcessForStageLooted(member);
        break;
    case kCorpseCandidate:
        ProcessForStageCorpseCandidate(member);
        break;
    case kCorpsed:
        ProcessForStageCorpsed(member);
        break;
    default:
        break;
    }
}

} // namespace

void SearchBodies() {
    // Every reference of the walk passed IsValidNPC in it, a moment ago on
    // this thread: checking it again would find the same.
    const Utility::ReferenceMap nearby = GetTargetBodies();
    for (const auto& [reference, unused] : nearby) {
        LogDebug("member: formID:{}", HexFormID{host::GetFormID(reference)});
        LogDebug("member:{}", FormLabel{reference});
        if (!MemberMap.contains(reference) && host::IsDead(reference, true)) {
            SelectStatusForLoot(reference);
        }
    }

    LogDebug("SearchBodies: before: readyForHouseKeep");
    bool retired = false;
    for (RE::TESObjectREFR* member : GetTargetBodiesAll()) {
        if (nearby.contains(member) || InPlayerCell(member)) {
            continue;
        }
        LogDebug("SearchBodies: member:{} is NOT in same cell", FormLabel{member});
        SetStage(member, kReadyForHouseKeep, "SearchBodies");
        retired = true;
    }
    LogDebug("SearchBodies: after: readyForHouseKeep");

    if (retired) {
        LogDebug("RemoveUnnecessaryMember: start:");
        RemoveUnnecessaryMember();
        LogDebug("RemoveUnnecessaryMember: finish:");
    }
}

void SelectStatusForLoot(RE::TESObjectREFR* body) {
    if (body == nullptr || !host::IsDead(body, true)) {
        return;
    }
    LogDebug("member: {}: IsDead", FormLabel{body});

    Stage stage = GetStageFromKeyword(body);
    if (stage == kLootCandidate && ClearKeyRouteAnswer(body)) {
        // The check answer was the key's or the dialogue's: the loot route has not asked yet.
        stage = kNone;
    }
    if (stage == kNone) {
        stage = GetStageFromArmor(body);
    }
    if (stage == kNone) {
        // The outfit is remembered before the spares change what the body holds.
        CacheArmorClothCombination(body);
        ReadyForLoot(body);
        WaitMilliseconds(GetTimePerFrame());
        stage = kDead;
    }
    LogDebug("member: {}: stage:{}", FormLabel{body}, static_cast<std::int32_t>(stage));
    SetStage(body, stage, "SelectStatusForLoot");
}

void MonitoringBodiesForLoot() {
    bool retired = false;
    for (RE::TESObjectREFR* member : GetTargetBodiesAll()) {
        if (!InPlayerCell(member)) {
            LogDebug("MonitoringBodiesForLoot: member:{} is NOT in same cell", FormLabel{member});
            SetStage(member, kReadyForHouseKeep, "MonitoringBodiesForLoot");
            retired = true;
            continue;
        }
        ProcessOneStep(member);
    }
    if (retired) {
        RemoveUnnecessaryMember();
    }
}

void ProcessForStageDead(RE::TESObjectREFR* body) {
    if (!ArmorClothCombinationCache.contains(body)) {
        LogError("MonitoringBodiesForLoot: Unknown Error. {} is not memorizedArmor", FormLabel{body});
        CacheArmorClothCombination(body);
    }
    if (KeyRouteAnswerClearing(body)) {
        return;
    }
    // From this request on, a check answer on the body is the loot route's.
    DropKeyRouteRequests(body);
    CallAddKeywordForLoot(host::GetFormID(body));
    SetStage(body, kLootCandidate, "ProcessForStageDead");
}

void ProcessForStageLootCandidate(RE::TESObjectREFR* body) {
    if (!HasMappedKeyword(body, keyword::kCandidateCheckReady)) {
        return;
    }
    Stage next = kNone;
    const char* label = nullptr;
    if (HasMappedKeyword(body, keyword::kConditionOK)) {
        RememberShowSpaceSuit(body);
        next = kLootWaiting;
        label = "ProcessForStageLootCandidate1";
    } else if (HasMappedKeyword(body, keyword::kConditionNG)) {
        LogError("ProcessForStageLootCandidate: Unknown Error. {} has QVConditionNG in Loot Route",
                 FormLabel{body});
        next = kExcluded;
        label = "ProcessForStageLootCandidate2";
    } else {
        return;
    }
    RemoveCandidateKeywords(body);
    SetStage(body, next, label);
}

void ProcessForStageCorpseCandidate(RE::TESObjectREFR* body) {
    Looted(body);
    if (!HasMappedKeyword(body, keyword::kCorpseCheckReady)) {
        return;
    }
    RememberShowSpaceSuit(body);

    const std::int32_t highOrLow = GetCorpseHighOrLow(body);
    char labelDigit = '1';
    if (Get(kChangingAppearanceOfCorpse) && highOrLow != 0) {
        LogInfo("ChangingCorpseWithKeyword: Start:{}", host::GetEditorID(body));
        if (IsCorpseCheckReady(body)) {
            ChangingCorpse(body, highOrLow);
            LogInfo("ChangingCorpseWithKeyword: Finish:{}", host::GetEditorID(body));
        }
        labelDigit = '2';
    }
    RemoveCorpseKeywords(body);
    SetStage(body, kCorpsed, fmt::format("ProcessForStageCorpseCandidate{}", labelDigit));
}

void ProcessForStageCorpsed(RE::TESObjectREFR* body) {
    Looted(body);
    if (HasStrippableArmor(body)) {
        // Forget the outfit so a later strip of what is left measures it afresh.
        ArmorClothCombinationCache.erase(body);
        return;
    }
    SetStage(body, kCompleted, "ProcessForStageCorpsed");
}
