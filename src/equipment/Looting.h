#pragma once
// Spare copies for looting, and removal of what the player looted.

#include <vector>

#include "host/GameTypes.h"

void ReadyForLoot(RE::TESObjectREFR* body);
std::vector<RE::TESObjectARMO*> CollectLootedArmors(RE::TESObjectREFR* body);
bool Looted(RE::TESObjectREFR* body);  // true when a spacesuit was among the removed pieces
