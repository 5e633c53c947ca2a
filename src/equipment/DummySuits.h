#pragma once
// Dummy suits, the stripping effect and the toggle key's look switch.

#include "Utility/CharacterStore.h"
#include "host/GameTypes.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

// Worker thread only. Combination code: suitOn + 2 * clothOn, taken before stripping.
extern std::unordered_map<RE::TESObjectREFR*, std::int32_t> ArmorClothCombinationCache;
// Worker thread only. Whether a stripped character gets the spacesuit dummy; kept through a loading
// screen for the characters the game holds, whose corpse check may span it.
extern CharacterStore<bool> ShowSpaceSuitCache;

// Both caches forgotten, as in a fresh process.
void ForgetDummySuitCaches();
// What a loading screen requires: the combination codes emptied, the suit choices of the
// characters the game still holds kept.
void KeepDummySuitCachesAtLoadingScreen();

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
