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
// A close of the dialogue menu that no pass has handled yet. Worker thread only.
bool DialogueClosed = false;
} // namespace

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

// One answer of the request's character has been seen and its clearing sent. `doubt`: the last
// answer's clearing had not been seen to take effect, so this one may be that answer again.
void SeeOneAnswer(CandidateRequest& request, bool doubt) {
    request.ask = CandidateAsk::kAnswered;
    request.clearing = true;
    if (request.unanswered > 0) {
        --request.unanswered;
        request.doubtful += doubt ? 1 : 0;
    } else if (request.doubtful > 0 && !doubt) {
        --request.doubtful;
    }
}

// Every answer asked for seen, none in doubt, and the last clearing carried out.
bool Settled(const CandidateRequest& request) {
    return request.unanswered == 0 && request.doubtful == 0 && !request.clearing;
}

// Whether the answer keywords on the character are still the one last seen, its clearing not yet
// carried out. The first pass that sees the ready keyword gone ends the clearing.
bool StillClearing(RE::TESObjectREFR* character, CandidateRequest& request) {
    if (!request.clearing) {
        return false;
    }
    if (HasMappedKeyword(character, keyword::kCandidateCheckReady)) {
        return true;
    }
    request.clearing = false;
    return false;
}

// The selection an OK answer puts the character in, or none. With the key off no route strips.
CharacterSet* SelectionFor(const CandidateRequest& request, RE::TESObjectREFR* character, bool dialogue) {
    if (!GetStrippingKeyOn()) {
        return nullptr;
    }
    if (request.ask == CandidateAsk::kKey) {
        return &KeytappedMap;
    }
    // A dialogue's check strips only on a key press in that dialogue.
    if (request.ask == CandidateAsk::kDialogue && dialogue && character == CurrentSpeaker) {
        return &DialogMap;
    }
    return nullptr;
}

// The loot route asked for this body's check and waits for the answer: the answer is its own, and
// no key or dialogue request may claim or clear it.
bool LootRouteAwaitsAnswer(RE::TESObjectREFR* character) {
    const auto member = MemberMap.find(character);
    return member != MemberMap.end() && member->second == kLootCandidate;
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
        // Answers to requests sent before the key was switched off still land, and one left on a
        // character would be read by the loot route as its own once the character dies.
        if (!CandidateMap.empty()) {
            CollectCheckedCandidates(false);
        }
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

void NoteDialogueClosed() {
    DialogueClosed = true;
}

void ForgetDialoguePartner() {
    DialogueClosed = false;
    if (CurrentSpeaker) {
        RemoveFromSelection(CurrentSpeaker);
        // The script may take the speaker keyword off as the menu closes, which sends
        // RemoveFromSelection to the key route's map. Nothing in the dialogue selection is stripped
        // outside a dialogue (the next one starts by emptying it), so no character stays in it to be
        // read after the game may have unloaded it.
        DialogMap.clear();
    }
    CurrentSpeaker = nullptr;
}

void State_Dialog() {
    if (DialogueClosed) {
        // The dialogue that chose the partner has closed since; this one may be with someone else.
        ForgetDialoguePartner();
    }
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
    // Without the stripping key the check could never strip; answers to the requests already out
    // are still cleared, or they would stay on the partner for the loot route to misread after death.
    if (!GetStrippingKeyOn()) {
        if (!CandidateMap.empty()) {
            CollectCheckedCandidates(true);
        }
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
    if (LootRouteAwaitsAnswer(character)) {
        return;
    }
    CallAddKeywordForCandidates(host::GetFormID(character), forced || dead);
    const bool known = CandidateMap.contains(character);
    CandidateRequest& request = CandidateMap[character];
    // A character the stripping key picked stays a key pick when its dialogue asks again.
    if (!known || request.ask != CandidateAsk::kKey) {
        request.ask = ask;
    }
    ++request.unanswered;
}

bool ClearKeyRouteAnswer(RE::TESObjectREFR* character) {
    const auto asked = CandidateMap.find(character);
    if (asked == CandidateMap.end()) {
        return false;
    }
    CandidateRequest& request = asked->second.value;
    const bool doubt = StillClearing(character, request);
    if (!HasMappedKeyword(character, keyword::kCandidateCheckReady)) {
        return false;
    }
    // With nothing out, it is the answer already seen, its clearing on its way. The body's loot route
    // waits for it to go, so it is asked once more: a pass that never saw the gap (the clearing and a
    // late answer both carried out behind a menu) would otherwise leave the body waiting for good.
    RemoveCandidateKeywords(character);
    if (!doubt || request.unanswered > 0) {
        SeeOneAnswer(request, doubt);
    }
    return true;
}

bool KeyRouteAnswerClearing(RE::TESObjectREFR* character) {
    const auto asked = CandidateMap.find(character);
    return asked != CandidateMap.end() && StillClearing(character, asked->second.value);
}

void DropKeyRouteRequests(RE::TESObjectREFR* character) {
    CandidateMap.erase(character);
}

void CollectCheckedCandidates(bool dialogue) {
    std::vector<RE::TESObjectREFR*> answered;
    for (auto& [character, entry] : CandidateMap) {
        if (LootRouteAwaitsAnswer(character)) {
            answered.push_back(character);
            continue;
        }
        const bool doubt = StillClearing(character, entry.value);
        if (Settled(entry.value)) {
            answered.push_back(character);
            continue;
        }
        const Verdict verdict = ReadVerdict(character);
        // With nothing out, an answer whose clearing is on its way is the one already seen.
        if (verdict == Verdict::kWaiting || (doubt && entry.value.unanswered == 0)) {
            continue;
        }
        CharacterSet* selection = SelectionFor(entry.value, character, dialogue);
        if (verdict == Verdict::kOK && selection) {
            // Taken now, while the character still wears its own outfit.
            if (!ShowSpaceSuitCache.contains(character)) {
                ShowSpaceSuitCache[character] = ShouldShowSpaceSuit(character);
            }
            CacheArmorClothCombination(character);
            (*selection)[character] = true;
        }
        RemoveCandidateKeywords(character);
        SeeOneAnswer(entry.value, doubt);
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
