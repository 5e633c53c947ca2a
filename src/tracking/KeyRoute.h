#pragma once
// The stripping key in the world and in dialogue, and the toggle key's fan-out.

#include <cstdint>
#include <string_view>

#include "host/GameTypes.h"
#include "tracking/StageModel.h"

// Frames left before a key may fire again. One counter for both keys: the
// stripping-key test and the worker's toggle-key poll both count it down and
// both arm it. Worker thread only.
extern std::int32_t ToggleCooldown;

bool IsKeyPressed(std::string_view label);
void State_StrippingByKey();
void State_Dialog();
void RequestCandidateCheck(RE::TESObjectREFR* character, bool forced, CandidateAsk ask = CandidateAsk::kKey);
void CollectCheckedCandidates(bool dialogue);
void ProcessByKey(bool dialogue);
void ToggleArmorsByKey();
bool HasStrippableArmor(RE::TESObjectREFR* character);
void RemoveCandidateKeywords(RE::TESObjectREFR* character);
