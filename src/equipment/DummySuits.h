#pragma once
// Dummy suits, the stripping effect and the toggle key's look switch.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "host/GameTypes.h"

// Worker thread only. Combination code: suitOn + 2 * clothOn, taken before stripping.
extern std::unordered_map<RE::TESObjectREFR*, std::int32_t> ArmorClothCombinationCache;
// Worker thread only. Whether a stripped character gets the spacesuit dummy.
extern std::unordered_map<RE::TESObjectREFR*, bool> ShowSpaceSuitCache;

using LookKeywords = std::set<std::string>;

std::int32_t GetArmorClothCombination(RE::TESObjectREFR* character);
void CacheArmorClothCombination(RE::TESObjectREFR* character);
bool ShouldShowSpaceSuit(RE::TESObjectREFR* character);
void EquipDummysuit(RE::TESObjectREFR* character);
void PlayStrippingEffect(RE::TESObjectREFR* character);
bool WearsDummySuit(RE::TESObjectREFR* character);
bool WearsCorpseSuit(RE::TESObjectREFR* character);
bool IsWearingSpacesuitBody(RE::TESObjectREFR* character);
void EquipToggleSuit(RE::TESObjectREFR* character, bool spacesuit);
void ToggleBodyRoute(RE::TESObjectREFR* character);
LookKeywords GetLookKeywordsFromSuit(RE::TESObjectREFR* character);
LookKeywords GetLookKeywordsFromCharacter(RE::TESObjectREFR* character);
RE::TESObjectARMO* GetDummySuitForLook(const LookKeywords& lookKeywords, bool spacesuit);
