#pragma once
// The settings store: five categories, each with a flag, a text and a number
// table, filled with the built-in defaults of config/SettingsTable.h at static
// construction. Only the settings loader writes it; everyone else reads by key.
//
// Thread: the worker thread only. The menu sink's reload is posted to the
// worker (see src/schedule), so the store needs no lock.

#include "config/SettingsTable.h"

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

// The store's entry of a setting. Like every read of the store, it enters an
// absent name with the type's default. The loader (and a test) writes through it.
bool& Stored(Setting<bool> key);
std::string& Stored(Setting<std::string> key);
std::int32_t& Stored(Setting<std::int32_t> key);

template <class Value> const Value& Get(Setting<Value> key) {
    return Stored(key);
}

// The value without entering an absent name, which answers the type's default.
bool Peek(Setting<bool> key);

std::string_view CategoryName(SettingCategory category);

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
