/*
 * Holds an expected table of settings and flattens both that table and the live store into text
 * maps, so a test can compare the two as plain maps. The table feeds the default snapshot and the
 * reset alike, while the forced values are laid over a snapshot as a separate step. The reset
 * writes to the process-wide store that the snapshot reads, so a test resets first, acts, and then
 * takes its snapshot.
 */
#pragma once
// The built-in defaults as the tests expect them, written out independently of
// the store, and a whole-store snapshot that makes every difference visible.

#include "Utility/Log.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Selects which of a category's three tables holds the setting, and becomes the middle part of its
// key.
enum class Kind { kBool, kString, kInt };

// The text is also parsed back by the reset: for a bool just the exact word "true" counts as true,
// and for an int std::stoi must accept it.
struct SettingEntry {
    std::string category;
    std::string name;
    Kind kind;
    std::string text; // the value as the settings file writes it
};

// A new row reaches both the default snapshot and the reset. A row in a new category also needs
// that category in ExpectedCategories, or the reset would fill it without clearing it first and
// SnapshotStore would not read it.
inline const std::vector<SettingEntry>& ExpectedDefaults() {
    static const std::vector<SettingEntry> defaults{
        {"GeneralMajor", "TraditionalLootingOnly", Kind::kBool, "true"},
        {"GeneralMajor", "StrippingKeyOn", Kind::kBool, "true"},
        {"GeneralMajor", "EffectShaderForStrippingOn", Kind::kBool, "true"},
        {"GeneralMajor", "UseStrippingKeyToCorpse", Kind::kBool, "true"},
        {"GeneralMajor", "EnableDroppingItems", Kind::kBool, "true"},
        {"GeneralMajor", "CanStealDroppedItem", Kind::kBool, "false"},
        {"GeneralMajor", "ToggleNormalOrOthers", Kind::kBool, "false"},
        {"GeneralMajor", "StrippingKey", Kind::kString, "T"},
        {"GeneralMajor", "ToggleKey", Kind::kString, "O"},
        {"GeneralMinor", "AlternativeClothOn", Kind::kBool, "false"},
        {"GeneralMinor", "ConditionTalking", Kind::kBool, "true"},
        {"GeneralMinor", "ConditionSleeping", Kind::kBool, "true"},
        {"GeneralMinor", "ConditionUnconscious", Kind::kBool, "true"},
        {"GeneralMinor", "ConditionIsCommanded", Kind::kBool, "true"},
        {"GeneralMinor", "ConditionBleedingOut", Kind::kBool, "true"},
        {"GeneralMinor", "EffectShaderFormIDForStripping", Kind::kString, "0026319b"},
        {"GeneralMinor", "TimePerFrame", Kind::kInt, "50"},
        {"GeneralMinor", "TakingBackEquipmentTimer", Kind::kInt, "10"},
        {"GeneralMinor", "CellSearchRadius", Kind::kInt, "3"},
        {"CorpseVisualEffect", "ChangingAppearanceOfCorpse", Kind::kBool, "true"},
        {"CorpseVisualEffect", "EffectShaderForChangingCorpseOn", Kind::kBool, "true"},
        {"CorpseVisualEffect", "CorpseTimer", Kind::kInt, "3"},
        {"Theft", "PerfectTouch", Kind::kBool, "true"},
        {"Theft", "ConditionPickingPocket", Kind::kBool, "false"},
        {"Theft", "PickpocketLevelHat", Kind::kInt, "1"},
        {"Theft", "PickpocketLevelHelmet", Kind::kInt, "1"},
        {"Theft", "PickpocketLevelCloth", Kind::kInt, "2"},
        {"Theft", "PickpocketLevelBackpack", Kind::kInt, "3"},
        {"Theft", "PickpocketLevelSpacesuit", Kind::kInt, "4"},
        {"Debug", "DebugExecuteToAllActorsInSameCell", Kind::kBool, "false"},
        {"Debug", "DebugExecuteToCrossRefActorForced", Kind::kBool, "false"},
        {"Debug", "LogLevel", Kind::kInt, "0"},
        {"Debug", "CellSearchRadiusDebug", Kind::kInt, "20"},
    };
    return defaults;
}

// Bounds what SnapshotStore reads and what the reset clears.
inline const std::vector<std::string>& ExpectedCategories() {
    static const std::vector<std::string> categories{"GeneralMajor", "GeneralMinor", "CorpseVisualEffect",
                                                     "Theft", "Debug"};
    return categories;
}

// What TraditionalLootingOnly forces after a load, as "Category/name" -> value.
inline const std::map<std::string, std::string>& ExpectedOverride() {
    // Keys carry the kind in the middle, as SettingKey builds them, because WithOverride merges by
    // exact text; a misspelt key would add an entry instead of replacing one. TimePerFrame is
    // forced to its default of 50, so it shows only when the starting snapshot holds another
    // value.
    static const std::map<std::string, std::string> forced{
        {"GeneralMajor/bool/StrippingKeyOn", "false"},
        {"GeneralMajor/bool/EffectShaderForStrippingOn", "false"},
        {"GeneralMajor/bool/UseStrippingKeyToCorpse", "false"},
        {"GeneralMajor/bool/EnableDroppingItems", "false"},
        {"GeneralMajor/bool/CanStealDroppedItem", "false"},
        {"GeneralMinor/bool/AlternativeClothOn", "false"},
        {"Debug/bool/DebugExecuteToAllActorsInSameCell", "false"},
        {"Debug/bool/DebugExecuteToCrossRefActorForced", "false"},
        {"CorpseVisualEffect/bool/ChangingAppearanceOfCorpse", "false"},
        {"CorpseVisualEffect/bool/EffectShaderForChangingCorpseOn", "false"},
        {"GeneralMinor/int/TimePerFrame", "50"},
    };
    return forced;
}

inline const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::kBool:
        return "bool";
    case Kind::kString:
        return "string";
    case Kind::kInt:
        return "int";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

// For example, "Debug", kInt and "LogLevel" give "Debug/int/LogLevel". With the kind in the key, a
// setting stored in the wrong table shows up as a difference.
inline std::string SettingKey(const std::string& category, Kind kind, const std::string& name) {
    return category + "/" + KindName(kind) + "/" + name;
}

using StoreSnapshot = std::map<std::string, std::string>;

// Every entry of every table of the five categories.
inline StoreSnapshot SnapshotStore() {
    StoreSnapshot snapshot;
    for (const std::string& category : ExpectedCategories()) {
        for (const auto& [name, value] : BoolSettings(category)) {
            snapshot[SettingKey(category, Kind::kBool, name)] = value ? "true" : "false";
        }
        for (const auto& [name, value] : StringSettings(category)) {
            snapshot[SettingKey(category, Kind::kString, name)] = value;
        }
        for (const auto& [name, value] : IntSettings(category)) {
            // std::to_string writes plain decimal, so the table must too: "3" matches, while "03"
            // would reset to the same number but compare as different.
            snapshot[SettingKey(category, Kind::kInt, name)] = std::to_string(value);
        }
    }
    return snapshot;
}

// Built from the table alone, without reading the store, so it stays a valid expectation after a
// test has changed settings.
inline StoreSnapshot DefaultSnapshot() {
    StoreSnapshot snapshot;
    for (const SettingEntry& entry : ExpectedDefaults()) {
        snapshot[SettingKey(entry.category, entry.kind, entry.name)] = entry.text;
    }
    return snapshot;
}

// Works on its own copy, so the caller's snapshot is unchanged. Over the defaults,
// "GeneralMajor/bool/StrippingKeyOn" goes from "true" to "false"; a key that is absent is added.
inline StoreSnapshot WithOverride(StoreSnapshot snapshot) {
    for (const auto& [key, value] : ExpectedOverride()) {
        snapshot[key] = value;
    }
    return snapshot;
}

// Puts the store, the parsed document and the log level back to a fresh
// process's state, so a test sees the same start whatever ran before it.
inline void ResetSettingsToDefaults() {
    // Clearing first removes names a test or a loaded file added, which writing the defaults alone
    // would leave behind.
    for (const std::string& category : ExpectedCategories()) {
        BoolSettings(category).clear();
        StringSettings(category).clear();
        IntSettings(category).clear();
    }
    for (const SettingEntry& entry : ExpectedDefaults()) {
        switch (entry.kind) {
        case Kind::kBool:
            BoolSettings(entry.category)[entry.name] = entry.text == "true";
            break;
        case Kind::kString:
            StringSettings(entry.category)[entry.name] = entry.text;
            break;
        case Kind::kInt:
            IntSettings(entry.category)[entry.name] = std::stoi(entry.text);
            break;
        }
    }
    // These globals live outside the setting tables, so refilling the tables does not reset them.
    SettingsDocument = toml::table{};
    SettingsLoadFailed = false;
    // Must agree with the LogLevel row of the table, which is "0" as well.
    PluginLogLevel.store(0);
}
