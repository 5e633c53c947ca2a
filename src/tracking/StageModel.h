#pragma once
// The plug-in's memory of characters: followed bodies with their stage, and the
// selection maps of the key and dialogue routes. Worker thread only.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/GameTypes.h"

enum Stage : std::int32_t {
    kNone = 0,
    kDead = 1,
    kLootCandidate = 2,
    kLootWaiting = 3,
    kLooted = 4,
    kCorpseCandidate = 5,
    kCorpsed = 6,
    kCompleted = 7,
    kExcluded = 8,
    kReadyForHouseKeep = 9,
};

using CharacterSet = std::unordered_map<RE::TESObjectREFR*, bool>;

extern std::unordered_map<RE::TESObjectREFR*, Stage> MemberMap;  // bodies of the loot route
extern CharacterSet CandidateMap;          // handed to the script's candidate check, unanswered
extern CharacterSet DialogMap;             // the dialogue partner, checked OK
extern CharacterSet KeytappedMap;          // selected by the stripping key, checked OK
extern CharacterSet PickpocketTargetList;  // met in the pickpocket menu
extern RE::TESObjectREFR* CurrentSpeaker;  // the dialogue partner, or none

void SetStage(RE::TESObjectREFR* member, Stage stage, std::string_view debugMsg);
Stage GetStageFromDetails(RE::TESObjectREFR* member);
Stage GetStageFromKeyword(RE::TESObjectREFR* member);
Stage GetStageFromArmor(RE::TESObjectREFR* member);
std::vector<RE::TESObjectREFR*> GetTargetBodiesAll();
void RemoveMember(RE::TESObjectREFR* member);
void RemoveUnnecessaryMember();
void RemoveFromSelection(RE::TESObjectREFR* character);
void DumpSelectionMap(bool dialogue);
