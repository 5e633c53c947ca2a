#include "equipment/DummySuits.h"

std::unordered_map<RE::TESObjectREFR*, std::int32_t> ArmorClothCombinationCache;
std::unordered_map<RE::TESObjectREFR*, bool> ShowSpaceSuitCache;
