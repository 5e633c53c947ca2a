#include "tracking/StageModel.h"

std::unordered_map<RE::TESObjectREFR*, Stage> MemberMap;
CharacterSet CandidateMap;
CharacterSet DialogMap;
CharacterSet KeytappedMap;
CharacterSet PickpocketTargetList;
RE::TESObjectREFR* CurrentSpeaker = nullptr;

void RemoveFromSelection(RE::TESObjectREFR*) {}
