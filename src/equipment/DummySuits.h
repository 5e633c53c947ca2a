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

// What a strip stopped part-way (an exception between its first command and its last) still owes a
// character. The entry is made before the strip's first command, so it exists whenever one was sent,
// and goes once the last step is done; the pass that meets it finishes the strip.
struct OwedDressing {
    bool suit = false;                // armed: the dummy suit is owed (and what follows)
    const char* stageLabel = nullptr; // then the body enters the loot route at kLooted, so labelled
    bool effect = false;              // then the stripping effect is played
};
// Worker thread only. Kept through a loading screen, and the reset a stopped pass asks for, for the
// characters the game still holds.
extern CharacterStore<OwedDressing> OwedDressings;

// Both caches and the owed dressings forgotten, as in a fresh process.
void ForgetDummySuitCaches();
// What a loading screen requires: the combination codes emptied, the suit choices and owed dressings of
// the characters the game still holds kept.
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
