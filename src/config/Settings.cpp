#include "config/Settings.h"

#include <array>
#include <cstddef>

namespace {
struct CategoryTables {
    BoolTable flags;
    StringTable texts;
    IntTable numbers;
};

struct SettingsStore {
    std::vector<std::string> categories{"GeneralMajor", "GeneralMinor", "CorpseVisualEffect", "Theft",
                                        "Debug"};
    std::array<CategoryTables, 5> tables;
    // Answered for a category outside the five, emptied on every such request.
    CategoryTables spare;
};

void EnterDefaults(SettingsStore& store) {
    CategoryTables& generalMajor = store.tables[0];
    CategoryTables& generalMinor = store.tables[1];
    CategoryTables& corpseVisualEffect = store.tables[2];
    CategoryTables& theft = store.tables[3];
    CategoryTables& debug = store.tables[4];

    generalMajor.flags = {{"TraditionalLootingOnly", true},     {"StrippingKeyOn", true},
                          {"EffectShaderForStrippingOn", true}, {"UseStrippingKeyToCorpse", true},
                          {"EnableDroppingItems", true},        {"CanStealDroppedItem", false},
                          {"ToggleNormalOrOthers", false}};
    generalMajor.texts = {{"StrippingKey", "T"}, {"ToggleKey", "O"}};

    generalMinor.flags = {{"AlternativeClothOn", false},  {"ConditionTalking", true},
                          {"ConditionSleeping", true},    {"ConditionUnconscious", true},
                          {"ConditionIsCommanded", true}, {"ConditionBleedingOut", true}};
    generalMinor.texts = {{"EffectShaderFormIDForStripping", "0026319b"}};
    generalMinor.numbers = {{"TimePerFrame", 50}, {"TakingBackEquipmentTimer", 10}, {"CellSearchRadius", 3}};

    corpseVisualEffect.flags = {{"ChangingAppearanceOfCorpse", true},
                                {"EffectShaderForChangingCorpseOn", true}};
    corpseVisualEffect.numbers = {{"CorpseTimer", 3}};

    theft.flags = {{"PerfectTouch", true}, {"ConditionPickingPocket", false}};
    theft.numbers = {{"PickpocketLevelHat", 1},
                     {"PickpocketLevelHelmet", 1},
                     {"PickpocketLevelCloth", 2},
                     {"PickpocketLevelBackpack", 3},
                     {"PickpocketLevelSpacesuit", 4}};

    debug.flags = {{"DebugExecuteToAllActorsInSameCell", false},
                   {"DebugExecuteToCrossRefActorForced", false}};
    debug.numbers = {{"LogLevel", 0}, {"CellSearchRadiusDebug", 20}};
}

// Built on first use, so a reader running in another file's static
// construction still finds the defaults in place.
SettingsStore& Store() {
    static SettingsStore store = [] {
        SettingsStore built;
        EnterDefaults(built);
        return built;
    }();
    return store;
}

// The defaults exist before the entry point runs, whether or not anything read them yet.
[[maybe_unused]] const SettingsStore& builtAtLoad = Store();

CategoryTables& TablesOf(const std::string& category) {
    SettingsStore& store = Store();
    for (std::size_t i = 0; i < store.categories.size(); ++i) {
        if (store.categories[i] == category) {
            return store.tables[i];
        }
    }
    return store.spare;
}

bool IsSpare(const CategoryTables& tables) {
    return &tables == &Store().spare;
}
} // namespace

const std::vector<std::string>& SettingsCategories() {
    return Store().categories;
}

BoolTable& BoolSettings(std::string category) {
    CategoryTables& tables = TablesOf(category);
    if (IsSpare(tables)) {
        tables.flags.clear();
    }
    return tables.flags;
}

StringTable& StringSettings(std::string category) {
    CategoryTables& tables = TablesOf(category);
    if (IsSpare(tables)) {
        tables.texts.clear();
    }
    return tables.texts;
}

IntTable& IntSettings(std::string category) {
    CategoryTables& tables = TablesOf(category);
    if (IsSpare(tables)) {
        tables.numbers.clear();
    }
    return tables.numbers;
}

bool GetTraditionalLootingOn() {
    return BoolSettings("GeneralMajor")["TraditionalLootingOnly"];
}

bool GetStrippingKeyOn() {
    return BoolSettings("GeneralMajor")["StrippingKeyOn"];
}

bool GetToggleNormalOrOthers() {
    return BoolSettings("GeneralMajor")["ToggleNormalOrOthers"];
}

bool GetAlternativeClothOn() {
    return BoolSettings("GeneralMinor")["AlternativeClothOn"];
}

bool GetDebugExecuteToAllActorsInSameCell() {
    return BoolSettings("Debug")["DebugExecuteToAllActorsInSameCell"];
}

std::int32_t GetTimePerFrame() {
    return IntSettings("GeneralMinor")["TimePerFrame"];
}

std::int32_t GetPickpocketLevel(std::string typeName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLevelSettings{{
        {"Hat", "PickpocketLevelHat"},
        {"Cloth", "PickpocketLevelCloth"},
        {"Helmet", "PickpocketLevelHelmet"},
        {"Backpack", "PickpocketLevelBackpack"},
        {"Spacesuit", "PickpocketLevelSpacesuit"},
    }};
    for (const auto& [type, setting] : kLevelSettings) {
        if (typeName == type) {
            return IntSettings("Theft")[std::string(setting)];
        }
    }
    return 99;
}

int KeyCodeFromText(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    return static_cast<int>(static_cast<signed char>(text.front()));
}
