#pragma once
// Taking worn apparel through the game's pickpocket menu.

#include "host/GameTypes.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

// Worker only. Characters met in the pickpocket menu (value always true); the dispatch tests it for
// emptiness to run HouseKeepPickpocket.
extern std::unordered_map<RE::TESObjectREFR*, bool> PickpocketTargetList;
// Worker only. Types whose stolen dummy was already paid for in this menu session, per
// character: the script drops the type's keyword some frames later, and until then the
// armor (or another of its type) may still be worn. ResolvePickpocketTheft writes it;
// State_Pickpocket forgets a character when it lists it anew; it is emptied with the list.
extern std::unordered_map<RE::TESObjectREFR*, std::unordered_set<std::string>> ResolvedPickpocketTypes;

// Worker only. A theft whose commands began and did not all go out (an exception stopped its pass): the
// character, the form ID it had then, the armor and its type, and how many of the theft's first three
// commands (unequip, steal, keyword) were sent. One at most, since a pass stops at its first exception;
// kept through the reset that follows, and finished by FinishStoppedTheft.
struct StoppedPickpocketTheft {
    RE::TESObjectREFR* character = nullptr;
    RE::FormID formID = 0;
    RE::TESObjectARMO* armor = nullptr;
    const std::string* type = nullptr; // one of ArmorTypeNames()
    int sent = 0;
};
extern StoppedPickpocketTheft StoppedTheft;

// Worker only. Listed characters given dummies in this menu session whose QVPickpocketStart has
// not been seen yet. The script may carry out keyword calls frames late but in the order sent, and
// AddPickpocketItems asks for QVPickpocketStart last: until it is there the type keywords may be on
// their way, and judging the character then would mark it done with its dummies unresolved.
// State_Pickpocket writes and reads it; it is emptied with the list.
extern std::unordered_set<RE::TESObjectREFR*> OfferedPickpocketTargets;

// The session and a stopped theft forgotten without a word, as in a fresh process.
void ForgetPickpocketTargets();
// The end of a session, after housekeeping or at a loading screen: logged, list and resolutions emptied.
void ClearListForPickpocketTarget();

void State_Pickpocket();
// True when it gave at least one dummy.
bool AddPickpocketItems(RE::TESObjectREFR* character);
void ResolvePickpocketTheft(RE::TESObjectREFR* character);
// Sends what a stopped theft still owes, while the game still holds its character, and forgets it.
void FinishStoppedTheft();
void HouseKeepPickpocket();
std::unordered_map<std::string, RE::TESObjectARMO*>
CollectStealableArmorsByType(RE::TESObjectREFR* character);
std::unordered_map<std::string, RE::TESObjectWEAP*> CollectPickpocketItems(RE::TESObjectREFR* character);
std::int32_t GetPlayerTheftLevel();
