#pragma once
// What happens to the worn equipment of a character stripped by key or in dialogue.

#include "host/GameTypes.h"

void DropEquipItems(RE::TESObjectREFR* character);    // living: the script drops or unequips
void StealEquipArmors(RE::TESObjectREFR* character);  // dead: straight into the player's inventory
