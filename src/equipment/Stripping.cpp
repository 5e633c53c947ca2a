#include "equipment/Stripping.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "config/Settings.h"
#include "equipment/Looting.h"
#include "host/Operations.h"
#include "vocabulary/Keywords.h"

namespace {
// Crowd-race characters are background figures: their outfits stay on.
bool IsCrowdItem(std::string_view editorID) {
    return editorID.find("Crowd") != std::string_view::npos;
}
} // namespace

void DropEquipItems(RE::TESObjectREFR* character) {
    if (!character) {
        return;
    }
    const std::uint32_t characterID = host::GetFormID(character);
    const std::string characterHex = ToHexFormID(characterID);
    const std::string_view characterName = host::GetEditorID(character);
    LogInfo("DropEquipItems: start: {}:{}", characterHex, characterName);
    for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
        if (!IsStrippable(armor)) {
            continue;
        }
        const std::uint32_t armorID = host::GetFormID(armor);
        const std::string_view armorName = host::GetEditorID(armor);
        if (IsCrowdItem(armorName)) {
            LogInfo("  Skip. This item is for crowd race.: {}, {}", ToHexFormID(armorID), armorName);
            continue;
        }
        LogInfo("  Equipped:{}: {}", ToHexFormID(armorID), armorName);
        const bool dropping = Get(kEnableDroppingItems);
        const bool canSteal = Get(kCanStealDroppedItem);
        const std::int32_t timer = Get(kTakingBackEquipmentTimer);
        if (dropping) {
            CallDropObject2(characterID, armorID, timer, canSteal);
        } else {
            CallUnequipItem2(characterID, armorID, timer, canSteal);
        }
    }
    LogInfo("DropEquipItems: finish {}:{}", characterHex, characterName);
}

void StealEquipArmors(RE::TESObjectREFR* character, RE::TESObjectREFR* player) {
    LogInfo("StealEquipArmors: start");
    // Without a player there is nobody to receive the items; taking them off the
    // body anyway would destroy them.
    if (character && player) {
        const std::uint32_t characterID = host::GetFormID(character);
        const std::uint32_t playerID = host::GetFormID(player);
        for (const auto& [armor, count] : Utility::CollectEquipArmors(character)) {
            if (!IsStrippable(armor)) {
                continue;
            }
            const std::uint32_t armorID = host::GetFormID(armor);
            LogInfo("  Equipped:{}: count:{} from {} to player", host::GetEditorID(armor), count,
                    FormLabel{character});
            UnequipItemCommand(characterID, armorID);
            // Every piece taken goes to the player but a spare the loot route made: the player
            // would get an item the body never had, or, once it took the spare, a second copy.
            const std::int32_t given = count - (HasSpareFromReadyForLoot(character, armor) ? 1 : 0);
            for (std::int32_t piece = 0; piece < given; ++piece) {
                AddItemCommand(playerID, armorID);
            }
            RemoveItemCommand(characterID, armorID, count);
        }
    }
    LogInfo("StealEquipArmors: finish");
}
