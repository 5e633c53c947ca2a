#pragma once
// The settings store: five categories, each with a flag, a text and a number
// table, filled with the built-in defaults at static construction. Only the
// settings loader writes it; everyone else reads by category and name.
//
// Thread: the worker thread only. The menu sink's reload is posted to the
// worker (see src/schedule), so the store needs no lock.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using BoolTable = std::unordered_map<std::string, bool>;
using StringTable = std::unordered_map<std::string, std::string>;
using IntTable = std::unordered_map<std::string, std::int32_t>;

// "GeneralMajor", "GeneralMinor", "CorpseVisualEffect", "Theft", "Debug".
const std::vector<std::string>& SettingsCategories();

// An unknown category answers an empty table of its type.
BoolTable& BoolSettings(std::string category);
StringTable& StringSettings(std::string category);
IntTable& IntSettings(std::string category);

bool GetTraditionalLootingOn();
bool GetStrippingKeyOn();
bool GetToggleNormalOrOthers();
bool GetAlternativeClothOn();
bool GetDebugExecuteToAllActorsInSameCell();
std::int32_t GetTimePerFrame();
// "Hat", "Cloth", "Helmet", "Backpack", "Spacesuit"; 99 for anything else.
std::int32_t GetPickpocketLevel(std::string typeName);

// The virtual-key code of a key text: its first byte as a signed char, 0 when empty.
int KeyCodeFromText(const std::string& text);
