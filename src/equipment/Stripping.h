#pragma once
// What happens to the worn equipment of a character stripped by key or in dialogue.

#include "host/GameTypes.h"

void DropEquipItems(RE::TESObjectREFR* character); // living: the script drops or unequips
// Dead: straight into the player's inventory; nothing is taken without a player.
void StealEquipArmors(RE::TESObjectREFR* character, RE::TESObjectREFR* player);
