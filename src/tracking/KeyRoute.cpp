#include "tracking/KeyRoute.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/FormLabel.h"
#include "Utility/Keyboard.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "Utility/MenuQueries.h"
#include "Utility/Pause.h"
#include "config/Settings.h"
#include "equipment/DummySuits.h"
#include "equipment/Stripping.h"
#include "host/Operations.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

#include <vector>

std::int32_t ToggleCooldown = 0;

namespace {
constexpr std::int32_t kKeyCooldownTests = 10;
constexpr const char* kStrippedBodyLabel = "ProcessByKey";

enum class UnderMenus { kFires, kIgnored };

// The test both keys share, since they share the cooldown: while it runs, a test
// only counts it down; otherwise a key that is down fires and arms it.
bool FiresAfterCooldown(Setting<std::string> key, UnderMenus underMenus) {
    if (ToggleCooldown > 0) {
        --ToggleCooldown;
        return false;
    }
    if (underMenus == UnderMenus::kIgnored && IsBlockingMenuOpen()) {
        return false;
    }
    if (!IsVirtualKeyDown(KeyCodeFromText(Get(key)))) {
        return false;
    }
    ToggleCooldown = kKeyCooldownTests;
    return true;
}

std::vector<RE::TESObjectREFR*> Members(const CharacterSet& selection) {
    std::vector<RE::TESObjectREFR*> members;
    members.reserve(selection.size());
    for (const auto& [character, selected] : selection) {
        members.push_back(character);
    }
    return members;
}

// The script's verdict, or none while it is still checking.
enum class Verdict { kWaiting, kOK, kNG };

Verdict ReadVerdict(RE::TESObjectREFR* character) {
    if (!HasMappedKeyword(character, keyword::kCandidateCheckReady)) {
        return Verdict::kWaiting;
    }
    if (HasMappedKeyword(character, keyword::kConditionNG)) {
        return Verdict::kNG;
    }
    if (!HasMappedKeyword(character, keyword::kConditionOK)) {
        return Verdict::kWaiting;
    }
    return Verdict::kOK;
}

void FindDialoguePartner() {
    LogDebug("ClearListForForKeytap Dialog");
    DialogMap.clear();
    KeytappedMap.clear();
    for (const auto& [character, near] : GetTargetBodies()) {
        if (!IsValidNPC(character)) {
            continue;
        }
        CallSetKeywordDialogTarget(host::GetFormID(character));
        if (HasMappedKeyword(character, keyword::kIAMSpeaker)) {
            CurrentSpeaker = character;
            return;
        }
    }
}
} // namespace

bool IsKeyPressed(std::string_view label) {
    if (!GetStrippingKeyOn()) {
        return false;
    }
    if (!FiresAfterCooldown(kStrippingKey, UnderMenus::kIgnored)) {
        return false;
    }
    LogDebug("IsKeyPressed: {}", label);
    return true;
}

bool IsToggleKeyPressed() {
    return FiresAfterCooldown(kToggleKey, UnderMenus::kFires);
}

void State_StrippingByKey() {
    if (!GetStrippingKeyOn()) {
        return;
    }
    bool pressed = IsKeyPressed("from_State_StrippingByKey");
    if (!pressed) {
        pressed = Get(kDebugExecuteToCrossRefActorForced);
    }
    if (pressed) {
        const bool forced = GetDebugExecuteToAllActorsInSameCell();
        for (const auto& [character, near] : GetTargetBodies()) {
            if (IsValidNPC(character) && HasStrippableArmor(character)) {
                RequestCandidateCheck(character, forced);
            }
        }
    }
    // Gives the script a frame to answer before the collection below.
    WaitMilliseconds(GetTimePerFrame());
    CollectCheckedCandidates(false);
    ProcessByKey(false);
}

void State_Dialog() {
    if (!CurrentSpeaker) {
        FindDialoguePartner();
        return;
    }
    if (DialogMap.contains(CurrentSpeaker)) {
        if (IsKeyPressed("from State_Dialog")) {
            ProcessByKey(true);
        }
        return;
    }
    // Without the stripping key the check could never strip, and with the world's collection
    // off too its answers would stay on the partner for the loot route to misread after death.
    if (!GetStrippingKeyOn()) {
        return;
    }
    RequestCandidateCheck(CurrentSpeaker, true, CandidateAsk::kDialogue);
    CollectCheckedCandidates(true);
}

void RequestCandidateCheck(RE::TESObjectREFR* character, bool forced, CandidateAsk ask) {
    const bool dead = host::IsDead(character, true);
    if (!Get(kUseStrippingKeyToCorpse) && dead) {
        return;
    }
    CallAddKeywordForCandidates(host::GetFormID(character), forced || dead);
    const auto asked = CandidateMap.find(character);
    if (asked == CandidateMap.end()) {
        CandidateMap[character] = ask;
    } else if (asked->second.value != CandidateAsk::kKey) {
        // A character the stripping key picked stays a key pick when its dialogue asks again.
        asked->second.value = ask;
    }
}

void CollectCheckedCandidates(bool dialogue) {
    std::vector<RE::TESObjectREFR*> answered;
    for (auto& [character, entry] : CandidateMap) {
        const Verdict verdict = ReadVerdict(character);
        if (verdict == Verdict::kWaiting) {
            continue;
        }
        CharacterSet* selection = nullptr;
        if (entry.value == CandidateAsk::kKey) {
            selection = &KeytappedMap;
        } else if (entry.value == CandidateAsk::kDialogue && dialogue && character == CurrentSpeaker) {
            // A dialogue's check strips only on a key press in that dialogue.
            selection = &DialogMap;
        }
        if (verdict == Verdict::kOK && selection) {
            // Taken now, while the character still wears its own outfit.
            if (!ShowSpaceSuitCache.contains(character)) {
                ShowSpaceSuitCache[character] = ShouldShowSpaceSuit(character);
            }
            CacheArmorClothCombination(character);
            (*selection)[character] = true;
        }
        RemoveCandidateKeywords(character);
        if (entry.value == CandidateAsk::kKey) {
            answered.push_back(character);
        } else {
            entry.value = CandidateAsk::kDialogueAnswered;
        }
    }
    for (RE::TESObjectREFR* character : answered) {
        CandidateMap.erase(character);
    }
}

void ProcessByKey(bool dialogue) {
    LogDebug("in ProcessByKey:");
    DumpSelectionMap(true);
    DumpSelectionMap(false);
    const std::vector<RE::TESObjectREFR*> selected = Members(dialogue ? DialogMap : KeytappedMap);
    for (RE::TESObjectREFR* character : selected) {
        const bool dead = host::IsDead(character, true);
        // Owed before the first command goes out, settled after the last: a strip stopped between
        // them is finished by a later pass.
        OwedDressings[character] = OwedDressing{true, dead ? kStrippedBodyLabel : nullptr, true};
        if (dead) {
            StealEquipArmors(character, PlayerRef);
            EquipDummysuit(character);
            SetStage(character, kLooted, kStrippedBodyLabel);
        } else {
            LogDebug("Debug: {}", dialogue ? "in Dialog" : "in KeyPressed");
            DropEquipItems(character);
            EquipDummysuit(character);
        }
        PlayStrippingEffect(character);
        OwedDressings.erase(character);
    }
    // RemoveFromSelection picks its map by the speaker keyword, which the script
    // may have put on or taken off meanwhile; a stripped character must still
    // leave the map it was stripped from, or it is stripped again every frame.
    CharacterSet& processed = dialogue ? DialogMap : KeytappedMap;
    for (RE::TESObjectREFR* character : selected) {
        RemoveFromSelection(character);
        processed.erase(character);
    }
}

void FinishStoppedStrips() {
    if (OwedDressings.empty()) {
        return;
    }
    std::vector<RE::TESObjectREFR*> owing;
    owing.reserve(OwedDressings.size());
    for (const auto& [character, entry] : OwedDressings) {
        owing.push_back(character);
    }
    for (RE::TESObjectREFR* character : owing) {
        const auto found = OwedDressings.find(character);
        if (found == OwedDressings.end()) {
            continue;
        }
        const OwedDressing owed = found->second.value;
        // A living character that died since is the loot route's once that route has it, and dressed
        // by its rules.
        const bool handedToLoot =
            !owed.stageLabel && host::IsDead(character, true) && MemberMap.contains(character);
        if (!owed.suit || handedToLoot) {
            OwedDressings.erase(character);
            continue;
        }
        EquipDummysuit(character);
        if (owed.stageLabel) {
            SetStage(character, kLooted, owed.stageLabel);
        }
        if (owed.effect) {
            PlayStrippingEffect(character);
        }
        OwedDressings.erase(character);
    }
}

void ToggleArmorsByKey() {
    for (const auto& [character, near] : GetTargetBodies()) {
        LogDebug("ToggleArmorsByKey: member:{}", FormLabel{character});
        if (IsValidNPC(character)) {
            ToggleBodyRoute(character);
        }
    }
}

bool HasStrippableArmor(RE::TESObjectREFR* character) {
    if (!character) {
        return false;
    }
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (IsStrippable(armor)) {
            return true;
        }
    }
    return false;
}

void RemoveCandidateKeywords(RE::TESObjectREFR* character) {
    if (!character) {
        return;
    }
    CallRemoveCandidateKeywords(host::GetFormID(character));
}
