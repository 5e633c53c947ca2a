#pragma once
// Taking worn apparel through the game's pickpocket menu.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/GameTypes.h"

// Worker only. Types whose armor already went to the player in this menu session, per
// character: the script drops the type's keyword some frames later, and until then the
// armor (or another of its type) may still be worn. ResolvePickpocketTheft writes it;
// State_Pickpocket forgets a character when it lists it anew; HouseKeepPickpocket empties it.
extern std::unordered_map<RE::TESObjectREFR*, std::unordered_set<std::string>> ResolvedPickpocketTypes;

void State_Pickpocket();
void AddPickpocketItems(RE::TESObjectREFR* character);
void ResolvePickpocketTheft(RE::TESObjectREFR* character);
void HouseKeepPickpocket();
std::unordered_map<std::string, RE::TESObjectARMO*> CollectStealableArmorsByType(RE::TESObjectREFR* character);
std::unordered_map<std::string, RE::TESObjectWEAP*> CollectPickpocketItems(RE::TESObjectREFR* character);
std::int32_t GetPlayerTheftLevel();
