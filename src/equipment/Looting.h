#pragma once
// Spare copies for looting, and removal of what the player looted.

#include "Utility/CharacterStore.h"
#include "host/GameTypes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct OwedDressing;

// What ReadyForLoot found or did with one armor of a body; kSpareTakenBack: the spare went back out of
// the body once a dummy suit had taken its twin off, so the piece left is the body's own.
enum class LootPreparation : std::uint8_t { kSpareAdded, kHeldTwiceOrMore, kSpareTakenBack };
using ArmorPreparations = std::unordered_map<RE::TESObjectARMO*, LootPreparation>;

// Worker thread only. The bodies ReadyForLoot prepared in this process, with what it did to each
// armor; kept through a loading screen for the bodies the game holds, so a body met again is not
// given a second spare and a piece it held twice is never taken for looted.
extern CharacterStore<ArmorPreparations> PreparedLootBodies;

// The store forgotten, as in a fresh process.
void ForgetLootPreparations();
// What a loading screen requires: the bodies the game still holds kept.
void KeepLootPreparationsAtLoadingScreen();
// The spare ReadyForLoot added of this armor, if any.
bool HasSpareFromReadyForLoot(RE::TESObjectREFR* body, RE::TESObjectARMO* armor);

void ReadyForLoot(RE::TESObjectREFR* body);
// A worn piece of clothing or spacesuit with its spare beside it, which a dummy suit put on now would
// leave as two loose pieces.
bool WearsTwinOfSpare(RE::TESObjectREFR* body);
// For every piece with a spare that no longer is worn, one loose piece is left: the spare is taken back
// while both are held, the twin removed once the player took one. Looted runs it too.
void TakeBackSparesOfDisplacedTwins(RE::TESObjectREFR* body);
std::vector<RE::TESObjectARMO*> CollectLootedArmors(RE::TESObjectREFR* body);
// True when a spacesuit was among the removed pieces. With `owed`, the dummy suit is armed as owed
// before the spacesuit's first command.
bool Looted(RE::TESObjectREFR* body, OwedDressing* owed = nullptr);
