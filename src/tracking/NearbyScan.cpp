/*
 * Finds the characters around the player: the cached player reference is refreshed first, then the
 * player's parent cell is searched within a configured radius. A missing player or cell is logged
 * and gives an empty map.
 */
#include "tracking/NearbyScan.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "config/Settings.h"
#include "host/Operations.h"

RE::TESObjectREFR* PlayerRef = nullptr;

void RefreshPlayerRef() {
    if (!PlayerRef) {
        PlayerRef = GetPlayerForm();
        return;
    }
    // The cached pointer stays only while it reads the player's form ID. Otherwise the new
    // lookup's result replaces it, null included, which is why GetTargetBodies tests PlayerRef
    // after the refresh.
    if (host::GetFormID(PlayerRef) == RE::kPlayerFormID) {
        return;
    }
    LogDebug("Unknown Error: reset QuorvaneCommon:Player's formID");
    LogDebug("before: id:{}", ToHexFormID(host::GetFormID(PlayerRef)));
    PlayerRef = GetPlayerForm();
    LogDebug("after: id:{}", ToHexFormID(host::GetFormID(PlayerRef)));
}

Utility::ReferenceMap GetTargetBodies() {
    RefreshPlayerRef();
    if (!PlayerRef) {
        LogDebug("ERROR: can't get player ref");
        return {};
    }
    RE::TESObjectCELL* cell = host::GetParentCell(PlayerRef);
    if (!cell) {
        LogDebug("ERROR: can't get parentCell");
        return {};
    }
    const std::int32_t radius =
        GetDebugExecuteToAllActorsInSameCell() ? Get(kCellSearchRadiusDebug) : Get(kCellSearchRadius);
    return Utility::CollectRefsInCellInRange(cell, PlayerRef, static_cast<float>(radius));
}
