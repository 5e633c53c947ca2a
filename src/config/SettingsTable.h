#pragma once
// Every setting, once: its category, name, type, built-in default, the check a
// value from the file must pass, and what the TraditionalLootingOnly override
// does to it. The defaults, the typed keys, the value readers, their checks and
// the override all read this table. Call sites name a setting by its key
// (`Get(kEnableDroppingItems)`), so a misspelled setting does not compile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// In the order the store's categories are walked by every load.
enum class SettingCategory : std::uint8_t {
    kGeneralMajor,
    kGeneralMinor,
    kCorpseVisualEffect,
    kTheft,
    kDebug
};
inline constexpr std::array<std::string_view, 5> kSettingCategoryNames{
    "GeneralMajor", "GeneralMinor", "CorpseVisualEffect", "Theft", "Debug"};

// The store's three tables of a category: flags, texts, numbers.
enum class SettingType : std::uint8_t { kFlag, kText, kNumber };

// What a value from the file must be before it is stored; a refused value is
// logged and the setting keeps its value.
enum class SettingCheck : std::uint8_t {
    kNone,
    // A text of one to eight hex digits: it reaches a console line between quotes.
    kFormID,
    // A number of at least 1: the platform sleep takes an unsigned count, so
    // below 1 the worker would sleep for ever.
    kAtLeastOne,
};

// What ApplyTraditionalLootingOnly does to a setting.
enum class LootingOnly : std::uint8_t { kKeeps, kSwitchesOff, kRestoresDefault };

struct SettingRow {
    SettingCategory category;
    std::string_view name;
    SettingType type;
    bool flag = false;       // the default of a flag
    std::string_view text;   // of a text
    std::int32_t number = 0; // of a number
    SettingCheck check = SettingCheck::kNone;
    LootingOnly lootingOnly = LootingOnly::kKeeps;
};

namespace settings_table {
constexpr SettingRow Flag(SettingCategory category, std::string_view name, bool value,
                          LootingOnly lootingOnly = LootingOnly::kKeeps) {
    return {category, name, SettingType::kFlag, value, {}, 0, SettingCheck::kNone, lootingOnly};
}
constexpr SettingRow Text(SettingCategory category, std::string_view name, std::string_view value,
                          SettingCheck check = SettingCheck::kNone) {
    return {category, name, SettingType::kText, false, value, 0, check, LootingOnly::kKeeps};
}
constexpr SettingRow Number(SettingCategory category, std::string_view name, std::int32_t value,
                            SettingCheck check = SettingCheck::kNone,
                            LootingOnly lootingOnly = LootingOnly::kKeeps) {
    return {category, name, SettingType::kNumber, false, {}, value, check, lootingOnly};
}

using enum SettingCategory;
using enum SettingCheck;
using enum LootingOnly;

// Within one category and type, rows are entered, and later loaded and logged,
// in this order.
inline constexpr std::array kRows{
    Flag(kGeneralMajor, "TraditionalLootingOnly", true),
    Flag(kGeneralMajor, "StrippingKeyOn", true, kSwitchesOff),
    Flag(kGeneralMajor, "EffectShaderForStrippingOn", true, kSwitchesOff),
    Flag(kGeneralMajor, "UseStrippingKeyToCorpse", true, kSwitchesOff),
    Flag(kGeneralMajor, "EnableDroppingItems", true, kSwitchesOff),
    Flag(kGeneralMajor, "CanStealDroppedItem", false, kSwitchesOff),
    Flag(kGeneralMajor, "ToggleNormalOrOthers", false),
    Text(kGeneralMajor, "StrippingKey", "T"),
    Text(kGeneralMajor, "ToggleKey", "O"),

    Flag(kGeneralMinor, "AlternativeClothOn", false, kSwitchesOff),
    Flag(kGeneralMinor, "ConditionTalking", true),
    Flag(kGeneralMinor, "ConditionSleeping", true),
    Flag(kGeneralMinor, "ConditionUnconscious", true),
    Flag(kGeneralMinor, "ConditionIsCommanded", true),
    Flag(kGeneralMinor, "ConditionBleedingOut", true),
    Text(kGeneralMinor, "EffectShaderFormIDForStripping", "0026319b", kFormID),
    Number(kGeneralMinor, "TimePerFrame", 50, kAtLeastOne, kRestoresDefault),
    Number(kGeneralMinor, "TakingBackEquipmentTimer", 10),
    Number(kGeneralMinor, "CellSearchRadius", 3),

    Flag(kCorpseVisualEffect, "ChangingAppearanceOfCorpse", true, kSwitchesOff),
    Flag(kCorpseVisualEffect, "EffectShaderForChangingCorpseOn", true, kSwitchesOff),
    Number(kCorpseVisualEffect, "CorpseTimer", 3),

    Flag(kTheft, "PerfectTouch", true),
    Flag(kTheft, "ConditionPickingPocket", false),
    Number(kTheft, "PickpocketLevelHat", 1),
    Number(kTheft, "PickpocketLevelHelmet", 1),
    Number(kTheft, "PickpocketLevelCloth", 2),
    Number(kTheft, "PickpocketLevelBackpack", 3),
    Number(kTheft, "PickpocketLevelSpacesuit", 4),

    Flag(kDebug, "DebugExecuteToAllActorsInSameCell", false, kSwitchesOff),
    Flag(kDebug, "DebugExecuteToCrossRefActorForced", false, kSwitchesOff),
    Number(kDebug, "LogLevel", 0),
    Number(kDebug, "CellSearchRadiusDebug", 20),
};
} // namespace settings_table

inline constexpr const auto& kSettingRows = settings_table::kRows;

namespace settings_table {
// Each name once in the whole store, and every check and override on a value of its own type.
consteval bool RowsAreSound() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const SettingRow& row = kRows[i];
        for (std::size_t j = i + 1; j < kRows.size(); ++j) {
            if (kRows[j].name == row.name) {
                return false;
            }
        }
        if (row.name.empty() || static_cast<std::size_t>(row.category) >= kSettingCategoryNames.size()) {
            return false;
        }
        if ((row.check == kFormID && row.type != SettingType::kText) ||
            (row.check == kAtLeastOne && row.type != SettingType::kNumber) ||
            (row.lootingOnly == kSwitchesOff && row.type != SettingType::kFlag)) {
            return false;
        }
    }
    return true;
}
static_assert(RowsAreSound());
} // namespace settings_table

// A typed key: the row of one setting whose type is Value (bool, std::string or
// std::int32_t). Made only by SettingKey, at compile time.
template <class Value> struct Setting {
    std::size_t row;
    constexpr const SettingRow& Row() const { return kSettingRows[row]; }
};

template <class Value> consteval SettingType SettingTypeOf() {
    if constexpr (std::is_same_v<Value, bool>) {
        return SettingType::kFlag;
    } else if constexpr (std::is_same_v<Value, std::string>) {
        return SettingType::kText;
    } else {
        static_assert(std::is_same_v<Value, std::int32_t>,
                      "a setting is a bool, a std::string or a std::int32_t");
        return SettingType::kNumber;
    }
}

// The key of the row with that name and type. A name the table lacks, or one of
// another type, is not a constant expression: the key does not compile.
template <class Value> consteval Setting<Value> SettingKey(std::string_view name) {
    for (std::size_t row = 0; row < kSettingRows.size(); ++row) {
        if (kSettingRows[row].name == name && kSettingRows[row].type == SettingTypeOf<Value>()) {
            return Setting<Value>{row};
        }
    }
    throw "no setting of that name and type";
}

inline constexpr Setting<bool> kTraditionalLootingOnly = SettingKey<bool>("TraditionalLootingOnly");
inline constexpr Setting<bool> kStrippingKeyOn = SettingKey<bool>("StrippingKeyOn");
inline constexpr Setting<bool> kEffectShaderForStrippingOn = SettingKey<bool>("EffectShaderForStrippingOn");
inline constexpr Setting<bool> kUseStrippingKeyToCorpse = SettingKey<bool>("UseStrippingKeyToCorpse");
inline constexpr Setting<bool> kEnableDroppingItems = SettingKey<bool>("EnableDroppingItems");
inline constexpr Setting<bool> kCanStealDroppedItem = SettingKey<bool>("CanStealDroppedItem");
inline constexpr Setting<bool> kToggleNormalOrOthers = SettingKey<bool>("ToggleNormalOrOthers");
inline constexpr Setting<std::string> kStrippingKey = SettingKey<std::string>("StrippingKey");
inline constexpr Setting<std::string> kToggleKey = SettingKey<std::string>("ToggleKey");

inline constexpr Setting<bool> kAlternativeClothOn = SettingKey<bool>("AlternativeClothOn");
inline constexpr Setting<std::string> kEffectShaderFormIDForStripping =
    SettingKey<std::string>("EffectShaderFormIDForStripping");
inline constexpr Setting<std::int32_t> kTimePerFrame = SettingKey<std::int32_t>("TimePerFrame");
inline constexpr Setting<std::int32_t> kTakingBackEquipmentTimer =
    SettingKey<std::int32_t>("TakingBackEquipmentTimer");
inline constexpr Setting<std::int32_t> kCellSearchRadius = SettingKey<std::int32_t>("CellSearchRadius");

inline constexpr Setting<bool> kChangingAppearanceOfCorpse = SettingKey<bool>("ChangingAppearanceOfCorpse");
inline constexpr Setting<std::int32_t> kCorpseTimer = SettingKey<std::int32_t>("CorpseTimer");

inline constexpr Setting<bool> kPerfectTouch = SettingKey<bool>("PerfectTouch");
inline constexpr Setting<bool> kConditionPickingPocket = SettingKey<bool>("ConditionPickingPocket");
inline constexpr Setting<std::int32_t> kPickpocketLevelHat = SettingKey<std::int32_t>("PickpocketLevelHat");
inline constexpr Setting<std::int32_t> kPickpocketLevelHelmet =
    SettingKey<std::int32_t>("PickpocketLevelHelmet");
inline constexpr Setting<std::int32_t> kPickpocketLevelCloth =
    SettingKey<std::int32_t>("PickpocketLevelCloth");
inline constexpr Setting<std::int32_t> kPickpocketLevelBackpack =
    SettingKey<std::int32_t>("PickpocketLevelBackpack");
inline constexpr Setting<std::int32_t> kPickpocketLevelSpacesuit =
    SettingKey<std::int32_t>("PickpocketLevelSpacesuit");

inline constexpr Setting<bool> kDebugExecuteToAllActorsInSameCell =
    SettingKey<bool>("DebugExecuteToAllActorsInSameCell");
inline constexpr Setting<bool> kDebugExecuteToCrossRefActorForced =
    SettingKey<bool>("DebugExecuteToCrossRefActorForced");
inline constexpr Setting<std::int32_t> kLogLevel = SettingKey<std::int32_t>("LogLevel");
inline constexpr Setting<std::int32_t> kCellSearchRadiusDebug =
    SettingKey<std::int32_t>("CellSearchRadiusDebug");
