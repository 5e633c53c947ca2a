/*
 * Lets the player loot a body while its clothes stay on. ReadyForLoot adds a second copy of each
 * strippable piece worn singly, so one copy can be taken while the other stays worn; Looted later
 * reads a worn piece held only once as taken and removes it from the body. PreparedLootBodies
 * keeps, per body, what was done to each armor, and the other functions use it to tell an added
 * spare from a second piece the body already had. ReadyForLoot has to run before Looted: without
 * its spares, a strippable piece worn singly would count as looted.
 */
#include "equipment/Looting.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "equipment/DummySuits.h"
#include "host/Operations.h"
#include "vocabulary/ArmorTypes.h"
#include "vocabulary/Keywords.h"

#include <string>

namespace {

// Looted passes this as the count so that no copy stays behind; CollectLootedArmors lets through
// only pieces held once, so it is more than enough.
constexpr std::int32_t kRemoveAll = 99;

// A worn piece held once goes from 1 to 2 and is noted as kSpareAdded; one held twice or more is
// noted as kHeldTwiceOrMore, worn or not. A single unworn piece gets neither spare nor note, so a
// later pass can still prepare it once it is worn.
void AddSpare(RE::TESObjectREFR* body, RE::TESObjectARMO* armor, std::int32_t count,
              ArmorPreparations& preparations) {
    const std::string armorHex = ToHexFormID(host::GetFormID(armor));
    LogInfo("  ReadyForLoot: Item's formID: {}", armorHex);
    LogInfo("  ReadyForLoot: Item is {}", FormLabel{armor});

    const bool isDummySuit = !IsStrippable(armor);
    LogInfo("  ReadyForLoot: isDummySuits: {}", isDummySuit);
    if (isDummySuit) {
        return;
    }
    const bool equipped = host::IsEquipped(body, armor);
    LogInfo("  ReadyForLoot: isEquipped: {}", equipped);
    // A body prepared before keeps what was found then: the player may have taken its spare since.
    const bool preparedBefore = preparations.contains(armor);
    if (count == 1 && equipped && !preparedBefore) {
        LogInfo("  ReadyForLoot: before: AddItem");
        AddItemCommand(host::GetFormID(body), host::GetFormID(armor));
        LogInfo("  ReadyForLoot: after : AddItem");
        preparations[armor] = LootPreparation::kSpareAdded;
        return;
    }
    // Without the preparedBefore test, a second pass would see the 2 pieces our own spare made and
    // overwrite kSpareAdded, and CollectLootedArmors would then never report the piece as looted.
    if (count >= 2 && !preparedBefore) {
        preparations[armor] = LootPreparation::kHeldTwiceOrMore;
    }
    LogInfo("  skip: item:{}, count:{}, isEquipped:{}", host::GetEditorID(armor), count, equipped);
}

// Null means the body was never prepared. The pointer leads into the store itself, so it must not
// be kept once the entry may be gone.
const ArmorPreparations* PreparationsOf(RE::TESObjectREFR* body) {
    const auto found = PreparedLootBodies.find(body);
    return found == PreparedLootBodies.end() ? nullptr : &found->second.value;
}

} // namespace

CharacterStore<ArmorPreparations> PreparedLootBodies;

void ForgetLootPreparations() {
    PreparedLootBodies.clear();
}

void KeepLootPreparationsAtLoadingScreen() {
    PreparedLootBodies.KeepCharactersTheGameHolds();
}

// False again once the spare was taken back, because the mark has changed by then.
// StealEquipArmors relies on this: 2 held with a spare gives the player 1.
bool HasSpareFromReadyForLoot(RE::TESObjectREFR* body, RE::TESObjectARMO* armor) {
    const ArmorPreparations* preparations = PreparationsOf(body);
    if (!preparations) {
        return false;
    }
    const auto found = preparations->find(armor);
    return found != preparations->end() && found->second == LootPreparation::kSpareAdded;
}

void ReadyForLoot(RE::TESObjectREFR* body) {
    if (body == nullptr) {
        return;
    }
    const std::string bodyHex = ToHexFormID(host::GetFormID(body));
    LogInfo("ReadyForLoot: Start:  {}: {}({})", bodyHex, host::GetEditorID(body), host::GetDisplayName(body));
    // The counts are copied before any spare is added, so the AddItem commands below do not change
    // what the loop sees.
    const Utility::ArmorCountMap armors = Utility::CollectInventoryArmors(body);
    LogInfo("  ReadyForLoot: Ger armorMap: {}: {}", bodyHex, host::GetEditorID(body));
    ArmorPreparations& preparations = PreparedLootBodies[body];
    for (const auto& [armor, count] : armors) {
        AddSpare(body, armor, count, preparations);
    }
    LogInfo("ReadyForLoot: Finish: {}: {}", bodyHex, host::GetEditorID(body));
}

bool WearsTwinOfSpare(RE::TESObjectREFR* body) {
    const ArmorPreparations* preparations = PreparationsOf(body);
    if (!preparations) {
        return false;
    }
    for (const auto& [armor, count] : Utility::CollectInventoryArmors(body)) {
        const auto found = preparations->find(armor);
        // A count of 2 or more means the spare is still there; at 1 the player has taken it and
        // the piece is a matter for Looted.
        if (count >= 2 && found != preparations->end() && found->second == LootPreparation::kSpareAdded &&
            host::IsEquipped(body, armor)) {
            // The dummy suits sit in the body clothing and spacesuit slots only.
            const std::string type = GetArmorType(armor);
            if (type == "Cloth" || type == "Spacesuit") {
                return true;
            }
        }
    }
    return false;
}

// Changing the mark to kSpareTakenBack keeps a second call from removing the body's own piece too.
// With 2 held and unworn, one is removed and one stays; with 1 held because the player took the
// other, that one goes and none stays.
void TakeBackSparesOfDisplacedTwins(RE::TESObjectREFR* body) {
    const auto found = PreparedLootBodies.find(body);
    if (body == nullptr || found == PreparedLootBodies.end()) {
        return;
    }
    ArmorPreparations& preparations = found->second.value;
    bool displaced = false;
    // Only the notes and the worn state are checked first, so the inventory is collected only when
    // a twin has really come off.
    for (const auto& [armor, preparation] : preparations) {
        displaced =
            displaced || (preparation == LootPreparation::kSpareAdded && !host::IsEquipped(body, armor));
    }
    if (!displaced) {
        return;
    }
    // Once unworn, the spare and its twin are alike: whoever takes first, the body keeps one piece at most.
    const Utility::ArmorCountMap held = Utility::CollectInventoryArmors(body);
    for (auto& [armor, preparation] : preparations) {
        if (preparation != LootPreparation::kSpareAdded || host::IsEquipped(body, armor)) {
            continue;
        }
        const auto count = held.find(armor);
        if (count == held.end() || count->second < 1) {
            continue; // the player took both in one visit
        }
        LogInfo("  SpareTakenBack:{}: {}", ToHexFormID(host::GetFormID(armor)), host::GetEditorID(armor));
        RemoveItemCommand(host::GetFormID(body), host::GetFormID(armor), 1);
        preparation = LootPreparation::kSpareTakenBack;
    }
}

std::vector<RE::TESObjectARMO*> CollectLootedArmors(RE::TESObjectREFR* body) {
    std::vector<RE::TESObjectARMO*> looted;
    if (body == nullptr) {
        return looted;
    }
    // A prepared armor is held twice; once the player takes the spare it is held
    // once again while still worn. One the body held twice before was never given a spare: one
    // piece left means the player took the other, and the worn one is still the body's.
    const ArmorPreparations* preparations = PreparationsOf(body);
    for (const auto& [armor, count] : Utility::CollectInventoryArmors(body)) {
        if (count != 1 || !host::IsEquipped(body, armor) || !IsStrippable(armor)) {
            continue;
        }
        if (preparations) {
            const auto found = preparations->find(armor);
            if (found != preparations->end() && found->second == LootPreparation::kHeldTwiceOrMore) {
                continue;
            }
        }
        looted.push_back(armor);
    }
    return looted;
}

// The list of looted pieces is complete before the first command is sent, so removing items does
// not disturb the loop.
bool Looted(RE::TESObjectREFR* body, OwedDressing* owed) {
    bool spacesuitTaken = false;
    for (RE::TESObjectARMO* armor : CollectLootedArmors(body)) {
        const std::string type = GetArmorType(armor);
        LogInfo("  Looted:{}: {}: {}", ToHexFormID(host::GetFormID(armor)), host::GetEditorID(armor), type);
        if (owed && type == "Spacesuit") {
            owed->suit = true;
        }
        UnequipItemCommand(host::GetFormID(body), host::GetFormID(armor));
        RemoveItemCommand(host::GetFormID(body), host::GetFormID(armor), kRemoveAll);
        if (type == "Spacesuit") {
            spacesuitTaken = true;
        }
    }
    // Pieces removed above are unworn yet still marked kSpareAdded; the held count checked in this
    // call skips them once they are out of the inventory.
    TakeBackSparesOfDisplacedTwins(body);
    return spacesuitTaken;
}
