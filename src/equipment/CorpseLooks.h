#pragma once
// Frozen and dusty corpse looks chosen by the companion script's temperature check.

#include "host/GameTypes.h"

#include <cstdint>

bool IsCorpseCheckReady(RE::TESObjectREFR* character);
std::int32_t GetCorpseHighOrLow(RE::TESObjectREFR* character); // -1 frozen, 1 dusty, 0 none
RE::TESObjectARMO* EquipCorpsesuit(RE::TESObjectREFR* character);
void ChangingCorpse(RE::TESObjectREFR* character, std::int32_t highOrLow);
void RemoveCorpseKeywords(RE::TESObjectREFR* character);
