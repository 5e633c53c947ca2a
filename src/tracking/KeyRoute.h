#pragma once
// The stripping key in the world and in dialogue, and the toggle key's fan-out.

#include "host/GameTypes.h"
#include "tracking/StageModel.h"

#include <cstdint>
#include <string_view>

// Tests left before a key may fire again. One counter for both keys: the
// stripping-key test and the toggle-key test both count it down and both arm
// it; ResetParameter clears it. Worker thread only.
extern std::int32_t ToggleCooldown;

// The stripping key: off with "StrippingKeyOn", ignored under a blocking menu.
bool IsKeyPressed(std::string_view label);
// The toggle key, under any menu; whether it is enabled is its caller's question.
bool IsToggleKeyPressed();
void State_StrippingByKey();
void State_Dialog();
void RequestCandidateCheck(RE::TESObjectREFR* character, bool forced, CandidateAsk ask = CandidateAsk::kKey);
void CollectCheckedCandidates(bool dialogue);
void ProcessByKey(bool dialogue);
// Finishes the strips and loot dressings a stopped pass left owed (OwedDressings): the dummy suit, then
// the loot route's stage and the effect where they were owed, in the order the strip gives them.
void FinishStoppedStrips();
void ToggleArmorsByKey();
bool HasStrippableArmor(RE::TESObjectREFR* character);
void RemoveCandidateKeywords(RE::TESObjectREFR* character);
