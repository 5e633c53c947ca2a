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

// The dialogue's end. The worker notes each close of the dialogue menu the sink reports; the partner
// is forgotten (taken out of the selections) by the first pass that sees the menu closed, or, when
// another dialogue is open by then, by that dialogue's pass before it looks for its own partner.
void NoteDialogueClosed();
void ForgetDialoguePartner();

// Finishes the strips and loot dressings a stopped pass left owed (OwedDressings): the dummy suit, then
// the loot route's stage and the effect where they were owed, in the order the strip gives them.
void FinishStoppedStrips();
void ToggleArmorsByKey();
bool HasStrippableArmor(RE::TESObjectREFR* character);
void RemoveCandidateKeywords(RE::TESObjectREFR* character);

// The hand-over to the loot route. An answer on a character with a key or dialogue request out is
// that route's: it is cleared (true) before the loot route reads the character's keywords. Once the
// loot route asks for a character itself, the key and dialogue requests for it are dropped.
bool ClearKeyRouteAnswer(RE::TESObjectREFR* character);
// A key or dialogue answer on the character whose clearing has not yet taken effect: the loot route
// waits for it to go before it asks, or it would read that answer as its own.
bool KeyRouteAnswerClearing(RE::TESObjectREFR* character);
void DropKeyRouteRequests(RE::TESObjectREFR* character);
