#include "pickpocket/PickpocketRoute.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "config/Settings.h"
#include "host/Operations.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/ArmorTypes.h"
#include "vocabulary/EditorIDs.h"
#include "vocabulary/Keywords.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The player's count of a stolen dummy is taken back whole; no character holds more.
constexpr std::int32_t kTakeAll = 99;

// The dummy table's editor ID of a type; the formatted name when the table lacks it.
std::string TableDummyName(const std::string& type) {
    const auto& names = PickpocketDummyNames();
    const auto found = names.find(type);
    return found != names.end() ? found->second : PickpocketDummyNameFor(type);
}

bool CarriesPickpocketWeapon(RE::TESObjectREFR* character) {
    const Utility::WeaponCountMap weapons = Utility::CollectInventoryWeapons(character);
    return std::any_of(weapons.begin(), weapons.end(), [](const auto& entry) {
        return ArmorHasKeywordString(entry.first, keyword::kForPickpocket);
    });
}

void AddToListForPickpocketTarget(RE::TESObjectREFR* character) {
    if (IsInvalidMember(character, "AddToListForPickpocketTarget")) {
        return;
    }
    PickpocketTargetList[character] = true;
}

bool AwaitsPickpocketStart(RE::TESObjectREFR* character) {
    if (OfferedPickpocketTargets.count(character) == 0) {
        return false;
    }
    if (!HasKeywordByEditorID(character, keyword::kPickpocketStart)) {
        return true;
    }
    OfferedPickpocketTargets.erase(character);
    return false;
}

// The pickpocket dummy is the plug-in's token, not loot: once stolen it leaves the player again.
void TakeDummyBackFromPlayer(const std::string& type) {
    const std::string dummyName = TableDummyName(type);
    RE::TESObjectWEAP* dummy = LookupWeapon(dummyName);
    LogInfo("part:{}, name:{}", type, dummyName);
    if (!dummy) {
        LogInfo("weapon is null");
        return;
    }
    const std::uint32_t dummyID = host::GetFormID(dummy);
    const std::int32_t held = GetPlayerItemCount(dummyID, "WEAPON");
    LogInfo("flagItem:{}, num:{}", host::GetEditorID(dummy), held);
    if (held > 0) {
        RemoveItemCommand(RE::kPlayerFormID, dummyID, kTakeAll);
    }
}

// A dummy stolen while the script had not yet put its type keyword on the character is never
// resolved once the menu has closed: the token must not stay with the player.
void TakeUnresolvedDummiesFromPlayer() {
    auto* player = static_cast<RE::TESObjectREFR*>(host::LookupFormByID(RE::kPlayerFormID));
    if (!player) {
        return;
    }
    const auto dummies = CollectPickpocketItems(player);
    for (const std::string& type : ArmorTypeNames()) {
        const auto dummy = dummies.find(type);
        if (dummy != dummies.end()) {
            LogInfo("HouseKeepPickpocket: {} left with the player", host::GetEditorID(dummy->second));
            RemoveItemCommand(RE::kPlayerFormID, host::GetFormID(dummy->second), kTakeAll);
        }
    }
}

// The armor of a stolen dummy's type goes to the player; the dummy comes back from the player. From the
// first command on the theft is noted as under way, so a pass stopped in the middle leaves what is owed.
void MoveStolenArmor(RE::TESObjectREFR* character, const std::string& type, const std::string& keyword,
                     RE::TESObjectARMO* armor, int alreadySent = 0) {
    const std::uint32_t characterID = host::GetFormID(character);
    const std::uint32_t armorID = host::GetFormID(armor);
    // A non-playable armor would vanish from the player's inventory or be refused by it.
    if (!host::IsPlayable(armor)) {
        host::SetPlayable(armor, true);
    }
    if (alreadySent == 0) {
        LogInfo("debug: part:{}, sKeyword:{}, flg:{}", type, keyword, false);
    }
    StoppedTheft = StoppedPickpocketTheft{character, characterID, armor, &type, alreadySent};
    if (StoppedTheft.sent < 1) {
        UnequipItemCommand(characterID, armorID);
        StoppedTheft.sent = 1;
    }
    if (StoppedTheft.sent < 2) {
        CallStealItemFromOtherInventory(characterID, armorID);
        StoppedTheft.sent = 2;
    }
    if (StoppedTheft.sent < 3) {
        QVRemoveKeywordFromSFSE(character, keyword);
        StoppedTheft.sent = 3;
    }

    TakeDummyBackFromPlayer(type);
    StoppedTheft = StoppedPickpocketTheft{};
}

} // namespace

std::unordered_map<RE::TESObjectREFR*, bool> PickpocketTargetList;
std::unordered_map<RE::TESObjectREFR*, std::unordered_set<std::string>> ResolvedPickpocketTypes;
std::unordered_set<RE::TESObjectREFR*> OfferedPickpocketTargets;

StoppedPickpocketTheft StoppedTheft;

void ForgetPickpocketTargets() {
    PickpocketTargetList.clear();
    ResolvedPickpocketTypes.clear();
    StoppedTheft = StoppedPickpocketTheft{};
    OfferedPickpocketTargets.clear();
}

void ClearListForPickpocketTarget() {
    LogDebug("ClearListForPickpocketTarget");
    // A stopped theft is kept: the player has already stolen the dummy.
    PickpocketTargetList.clear();
    ResolvedPickpocketTypes.clear();
}

void FinishStoppedTheft() {
    const StoppedPickpocketTheft theft = StoppedTheft;
    if (!theft.character) {
        return;
    }
    // The address is compared, never read through, until the game is known to hold the character still.
    if (host::LookupFormByID(theft.formID) != theft.character) {
        StoppedTheft = StoppedPickpocketTheft{};
        return;
    }
    MoveStolenArmor(theft.character, *theft.type, PickpocketTypeKeyword(*theft.type), theft.armor,
                    theft.sent);
}

void State_Pickpocket() {
    if (!Peek(kPerfectTouch)) {
        // The press only arms the key cooldown; the condition switches nothing yet.
        if (IsKeyPressed("State_Pickpocket")) {
            [[maybe_unused]] const bool condition = Peek(kConditionPickingPocket);
        }
        return;
    }
    for (const auto& [character, unused] : GetTargetBodies()) {
        if (!IsValidNPC(character)) {
            continue;
        }
        if (PickpocketTargetList.count(character) > 0) {
            if (!AwaitsPickpocketStart(character)) {
                ResolvePickpocketTheft(character);
            }
            continue;
        }
        // A pointer not listed is a new session for it, even at an address a freed one had.
        ResolvedPickpocketTypes.erase(character);
        OfferedPickpocketTargets.erase(character);
        if (!HasKeywordByEditorID(character, keyword::kPickpocketStart) &&
            !CarriesPickpocketWeapon(character) && AddPickpocketItems(character)) {
            OfferedPickpocketTargets.insert(character);
        }
        AddToListForPickpocketTarget(character);
    }
}

bool AddPickpocketItems(RE::TESObjectREFR* character) {
    if (!character) {
        return false;
    }
    const std::int32_t level = GetPlayerTheftLevel();
    const bool traditional = GetTraditionalLootingOn();
    LogInfo("debug: GetTraditionalLootingOn():{}", traditional);
    LogInfo("debug: GetTraditionalLootingOn():{}", traditional);
    LogInfo("AddPickpocketItems: {}", host::GetEditorID(character));

    // First-seen order keeps the commands in the order the character's armor is walked.
    std::vector<std::string> types;
    for (RE::TESObjectARMO* armor : Utility::CollectEquipArmorsWithoutCount(character)) {
        std::string type = GetArmorType(armor);
        LogInfo("GetArmorType: {} is {}", host::GetEditorID(armor), type);
        if (std::find(types.begin(), types.end(), type) == types.end()) {
            types.push_back(std::move(type));
        }
    }

    const std::uint32_t characterID = host::GetFormID(character);
    bool gave = false;
    for (const std::string& type : types) {
        const std::string dummyName = PickpocketDummyNameFor(type);
        RE::TESObjectWEAP* dummy = LookupWeapon(dummyName);
        if (!dummy) {
            continue;
        }
        const std::int32_t required = GetPickpocketLevel(type);
        LogInfo("AllowTypeByTheftLevel: type:{}, level:{}, PPLevel:{}", type, level, required);
        if (level < required) {
            continue;
        }
        LogInfo("GetArmorType: {} is {}", dummyName, host::GetEditorID(dummy));
        AddItemCommand(characterID, host::GetFormID(dummy));
        CallQVAddKeywordFromSFSE(characterID, PickpocketTypeKeyword(type));
        gave = true;
    }
    CallQVAddKeywordFromSFSE(characterID, keyword::kPickpocketStart);
    return gave;
}

void ResolvePickpocketTheft(RE::TESObjectREFR* character) {
    if (!character || HasKeywordByEditorID(character, keyword::kPickpocketDone)) {
        return;
    }
    const auto stealable = CollectStealableArmorsByType(character);
    const auto carried = CollectPickpocketItems(character);
    bool pending = false;

    for (const std::string& type : ArmorTypeNames()) {
        const std::string keyword = PickpocketTypeKeyword(type);
        if (!HasKeywordByEditorID(character, keyword)) {
            continue;
        }
        if (carried.count(type) > 0) {
            pending = true;
            continue;
        }
        // One dummy pays for one armor: a second pass before the keyword is gone must not resolve again.
        if (!ResolvedPickpocketTypes[character].insert(type).second) {
            continue;
        }
        const auto armor = stealable.find(type);
        if (armor != stealable.end()) {
            MoveStolenArmor(character, type, keyword, armor->second);
            continue;
        }
        LogError("flagItem({}) exists, but, armor doesn't exist. skip and delete keyword({})",
                 TableDummyName(type), keyword);
        QVRemoveKeywordFromSFSE(character, keyword);
        TakeDummyBackFromPlayer(type);
    }

    if (!pending) {
        QVAddKeywordFromSFSE(character, keyword::kPickpocketDone);
    }
}

void HouseKeepPickpocket() {
    std::vector<RE::TESObjectREFR*> members;
    members.reserve(PickpocketTargetList.size());
    for (const auto& [member, unused] : PickpocketTargetList) {
        members.push_back(member);
    }
    for (RE::TESObjectREFR* member : members) {
        const std::uint32_t memberID = host::GetFormID(member);
        LogDebug("HouseKeepPickpocket: member:{}", FormLabel{member});
        // In the type order, not the map's: the commands' order must not depend on where the game's
        // objects happen to lie in memory.
        const auto dummies = CollectPickpocketItems(member);
        for (const std::string& type : ArmorTypeNames()) {
            const auto dummy = dummies.find(type);
            if (dummy != dummies.end()) {
                RemoveItemCommand(memberID, host::GetFormID(dummy->second), kTakeAll);
            }
        }
        CallRemovePickpocketKeywords(memberID);
    }
    TakeUnresolvedDummiesFromPlayer();
    ClearListForPickpocketTarget();
}

std::unordered_map<std::string, RE::TESObjectARMO*>
CollectStealableArmorsByType(RE::TESObjectREFR* character) {
    std::unordered_map<std::string, RE::TESObjectARMO*> result;
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (!IsStrippable(armor)) {
            continue;
        }
        result[GetArmorType(armor)] = armor;
    }
    return result;
}

std::unordered_map<std::string, RE::TESObjectWEAP*> CollectPickpocketItems(RE::TESObjectREFR* character) {
    std::unordered_map<std::string, RE::TESObjectWEAP*> result;
    if (!character || HasKeywordByEditorID(character, keyword::kPickpocketDone)) {
        return result;
    }
    const auto& types = PickpocketDummyTypes();
    for (const auto& [weapon, count] : Utility::CollectInventoryWeapons(character)) {
        if (!ArmorHasKeywordString(weapon, keyword::kForPickpocket)) {
            continue;
        }
        const auto type = types.find(std::string(host::GetEditorID(weapon)));
        if (type != types.end()) {
            result[type->second] = weapon;
        }
    }
    return result;
}

std::int32_t GetPlayerTheftLevel() {
    return host::GetPlayerRank(RE::kTheftRankFormID);
}
