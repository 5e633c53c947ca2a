#include "equipment/Looting.h"

#include "Utility/Collectors.h"
#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "host/Operations.h"
#include "vocabulary/ArmorTypes.h"

#include <fmt/format.h>
#include <string>

namespace {

constexpr std::int32_t kRemoveAll = 99;

void AddSpare(RE::TESObjectREFR* body, RE::TESObjectARMO* armor, std::int32_t count) {
    const std::string armorHex = ToHexFormID(host::GetFormID(armor));
    LogInfo(fmt::format("  ReadyForLoot: Item's formID: {}", armorHex));
    LogInfo(fmt::format("  ReadyForLoot: Item is {}({})", host::GetEditorID(armor), armorHex));

    const bool isDummySuit = ArmorHasKeywordString(armor, "QVDontStripThis");
    LogInfo(fmt::format("  ReadyForLoot: isDummySuits: {}", isDummySuit));
    if (isDummySuit) {
        return;
    }
    const bool equipped = host::IsEquipped(body, armor);
    LogInfo(fmt::format("  ReadyForLoot: isEquipped: {}", equipped));
    if (count == 1 && equipped) {
        LogInfo("  ReadyForLoot: before: AddItem");
        AddItemCommand(host::GetFormID(body), host::GetFormID(armor));
        LogInfo("  ReadyForLoot: after : AddItem");
        return;
    }
    LogInfo(
        fmt::format("  skip: item:{}, count:{}, isEquipped:{}", host::GetEditorID(armor), count, equipped));
}

} // namespace

void ReadyForLoot(RE::TESObjectREFR* body) {
    if (body == nullptr) {
        return;
    }
    const std::string bodyHex = ToHexFormID(host::GetFormID(body));
    LogInfo(fmt::format("ReadyForLoot: Start:  {}: {}({})", bodyHex, host::GetEditorID(body),
                        host::GetDisplayName(body)));
    const Utility::ArmorCountMap armors = Utility::CollectInventoryArmors(body);
    LogInfo(fmt::format("  ReadyForLoot: Ger armorMap: {}: {}", bodyHex, host::GetEditorID(body)));
    for (const auto& [armor, count] : armors) {
        AddSpare(body, armor, count);
    }
    LogInfo(fmt::format("ReadyForLoot: Finish: {}: {}", bodyHex, host::GetEditorID(body)));
}

std::vector<RE::TESObjectARMO*> CollectLootedArmors(RE::TESObjectREFR* body) {
    std::vector<RE::TESObjectARMO*> looted;
    if (body == nullptr) {
        return looted;
    }
    // A prepared armor is held twice; once the player takes the spare it is held
    // once again while still worn.
    for (const auto& [armor, count] : Utility::CollectInventoryArmors(body)) {
        if (count == 1 && host::IsEquipped(body, armor) && !ArmorHasKeywordString(armor, "QVDontStripThis")) {
            looted.push_back(armor);
        }
    }
    return looted;
}

bool Looted(RE::TESObjectREFR* body) {
    bool spacesuitTaken = false;
    for (RE::TESObjectARMO* armor : CollectLootedArmors(body)) {
        const std::string type = GetArmorType(armor);
        LogInfo(fmt::format("  Looted:{}: {}: {}", ToHexFormID(host::GetFormID(armor)),
                            host::GetEditorID(armor), type));
        UnequipItemCommand(host::GetFormID(body), host::GetFormID(armor));
        RemoveItemCommand(host::GetFormID(body), host::GetFormID(armor), kRemoveAll);
        if (type == "Spacesuit") {
            spacesuitTaken = true;
        }
    }
    return spacesuitTaken;
}
