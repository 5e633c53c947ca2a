#pragma once
// Walks of inventories and cells turned into containers owned by the caller.

#include "host/GameTypes.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Utility {

using ArmorCountMap = std::unordered_map<RE::TESObjectARMO*, std::int32_t>;
using WeaponCountMap = std::unordered_map<RE::TESObjectWEAP*, std::int32_t>;
using ItemCountMap = std::unordered_map<RE::TESBoundObject*, std::int32_t>;
using ReferenceMap = std::unordered_map<RE::TESObjectREFR*, bool>;

ArmorCountMap CollectEquipArmors(RE::TESObjectREFR* reference);
std::vector<RE::TESObjectARMO*> CollectEquipArmorsWithoutCount(RE::TESObjectREFR* reference);
ArmorCountMap CollectInventoryArmors(RE::TESObjectREFR* reference);
WeaponCountMap CollectInventoryWeapons(RE::TESObjectREFR* reference);
// typeWord: "ALL", "ARMOR", "WEAPON", "BOUNDOBJECT", "MISC"; any other word admits nothing.
ItemCountMap CollectInventoryItems(RE::TESObjectREFR* reference, std::string_view typeWord);
ReferenceMap CollectRefsInCellInRange(RE::TESObjectCELL* cell, RE::TESObjectREFR* center, float radius);

} // namespace Utility
