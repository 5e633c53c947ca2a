#pragma once
// Taking worn apparel through the game's pickpocket menu.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/GameTypes.h"

void State_Pickpocket();
void AddPickpocketItems(RE::TESObjectREFR* character);
void ResolvePickpocketTheft(RE::TESObjectREFR* character);
void HouseKeepPickpocket();
std::unordered_map<std::string, RE::TESObjectARMO*> CollectStealableArmorsByType(RE::TESObjectREFR* character);
std::unordered_map<std::string, RE::TESObjectWEAP*> CollectPickpocketItems(RE::TESObjectREFR* character);
std::int32_t GetPlayerTheftLevel();
