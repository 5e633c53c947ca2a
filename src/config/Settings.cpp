/*
 * Holds the settings in memory, one set of typed tables per category, filled from kSettingRows
 * when the store is first touched. Typed keys reach their table by the category's enum value,
 * while the loader's string names are searched for and fall back to a spare set. Both paths hand
 * out references into the same store, so a write through one is seen by the next read through the
 * other.
 */
#include "config/Settings.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {
struct CategoryTables {
    BoolTable flags;
    StringTable texts;
    IntTable numbers;
};

// categories[i] names tables[i], and i is also the SettingCategory value, so the enum and
// kSettingCategoryNames must keep the same order.
struct SettingsStore {
    std::vector<std::string> categories{kSettingCategoryNames.begin(), kSettingCategoryNames.end()};
    std::array<CategoryTables, kSettingCategoryNames.size()> tables;
    // Answered for a category outside the five, emptied on every such request.
    CategoryTables spare;
};

std::size_t RowsOf(SettingCategory category, SettingType type) {
    return static_cast<std::size_t>(
        std::count_if(kSettingRows.begin(), kSettingRows.end(),
                      [&](const SettingRow& row) { return row.category == category && row.type == type; }));
}

// Sized for all its rows before the first is entered: a table's walk order
// follows from its size and the order of entry, and the loader's lines follow
// the walk order.
template <class Table, class Default>
void EnterTable(Table& table, SettingCategory category, SettingType type, Default defaultOf) {
    // At the default load factor of 1, n buckets hold n entries without growing: 12 rows get at
    // least 12 buckets here, and none of the 12 insertions rehashes.
    const std::size_t count = RowsOf(category, type);
    if (table.bucket_count() < count) {
        table.rehash(count);
    }
    for (const SettingRow& row : kSettingRows) {
        if (row.category == category && row.type == type) {
            // emplace leaves an existing entry alone, so if two rows shared a category, type and
            // name, the first would win.
            table.emplace(std::string(row.name), defaultOf(row));
        }
    }
}

void EnterDefaults(SettingsStore& store) {
    for (std::size_t i = 0; i < store.tables.size(); ++i) {
        const auto category = static_cast<SettingCategory>(i);
        CategoryTables& tables = store.tables[i];
        EnterTable(tables.flags, category, SettingType::kFlag,
                   [](const SettingRow& row) { return row.flag; });
        EnterTable(tables.texts, category, SettingType::kText,
                   [](const SettingRow& row) { return std::string(row.text); });
        EnterTable(tables.numbers, category, SettingType::kNumber,
                   [](const SettingRow& row) { return row.number; });
    }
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

// The match is exact and case-sensitive; a name that fits no category gets the spare set, never a
// null.
CategoryTables& TablesOf(const std::string& category) {
    SettingsStore& store = Store();
    for (std::size_t i = 0; i < store.categories.size(); ++i) {
        if (store.categories[i] == category) {
            return store.tables[i];
        }
    }
    return store.spare;
}

// Compares addresses, not contents, so a real category is never taken for the spare, even when its
// tables are empty.
bool IsSpare(const CategoryTables& tables) {
    return &tables == &Store().spare;
}

// Indexes without a bounds check or a spare, so the value must be a real category.
CategoryTables& TablesOf(SettingCategory category) {
    return Store().tables[static_cast<std::size_t>(category)];
}
} // namespace

// The reference survives later insertions, because unordered_map does not move its elements when
// it rehashes. It does not outlive the entry's removal, or the destruction of a table the entry
// was swapped into.
bool& Stored(Setting<bool> key) {
    return TablesOf(key.Row().category).flags[std::string(key.Row().name)];
}

std::string& Stored(Setting<std::string> key) {
    return TablesOf(key.Row().category).texts[std::string(key.Row().name)];
}

std::int32_t& Stored(Setting<std::int32_t> key) {
    return TablesOf(key.Row().category).numbers[std::string(key.Row().name)];
}

bool Peek(Setting<bool> key) {
    const BoolTable& flags = TablesOf(key.Row().category).flags;
    const auto found = flags.find(std::string(key.Row().name));
    return found != flags.end() && found->second;
}

std::string_view CategoryName(SettingCategory category) {
    return kSettingCategoryNames[static_cast<std::size_t>(category)];
}

const std::vector<std::string>& SettingsCategories() {
    return Store().categories;
}

BoolTable& BoolSettings(std::string category) {
    CategoryTables& tables = TablesOf(category);
    // Drops what an earlier caller wrote under an unknown category. The spare is shared, so a
    // reference kept from such a call sees its entries vanish here.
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
    return Get(kTraditionalLootingOnly);
}

bool GetStrippingKeyOn() {
    return Get(kStrippingKeyOn);
}

bool GetToggleNormalOrOthers() {
    return Get(kToggleNormalOrOthers);
}

bool GetAlternativeClothOn() {
    return Get(kAlternativeClothOn);
}

bool GetDebugExecuteToAllActorsInSameCell() {
    return Get(kDebugExecuteToAllActorsInSameCell);
}

std::int32_t GetTimePerFrame() {
    return Get(kTimePerFrame);
}

// Only the pairing of type and key is fixed; the level is read from the store on each call, so a
// reload takes effect. Case counts: "hat" answers 99.
std::int32_t GetPickpocketLevel(std::string typeName) {
    static constexpr std::array<std::pair<std::string_view, Setting<std::int32_t>>, 5> kLevelSettings{{
        {"Hat", kPickpocketLevelHat},
        {"Cloth", kPickpocketLevelCloth},
        {"Helmet", kPickpocketLevelHelmet},
        {"Backpack", kPickpocketLevelBackpack},
        {"Spacesuit", kPickpocketLevelSpacesuit},
    }};
    for (const auto& [type, setting] : kLevelSettings) {
        if (typeName == type) {
            return Get(setting);
        }
    }
    return 99;
}

int KeyCodeFromText(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    // Only the first byte counts and case is kept: "A" gives 65, "a" 97 and "F5" 70, the same as
    // "F". A byte above 127 turns negative, so 0xE9 gives -23.
    return static_cast<int>(static_cast<signed char>(text.front()));
}
