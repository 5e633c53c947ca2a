#include "config/SettingsFile.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "Utility/MenuQueries.h"
#include "config/Settings.h"
#include "config/SettingsText.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <vector>

toml::table SettingsDocument;
bool SettingsLoadFailed = false;

namespace {
constexpr const wchar_t* kSettingsPath = L"Data/SFSE/Plugins/Quorvane.ini";

constexpr const char* kMessageParseError =
    "There is an error in editing Quorvane.ini. _ Loading of Quorvane.ini has been stopped and the "
    "contents of this file will not be reflected. _ Please correct Quorvane.ini according to the error "
    "message. _ If you are unsure, please re-download the file for this mod or otherwise restore it to its "
    "original state.";
constexpr const char* kMessageOtherError =
    "There is an error in editing Quorvane.ini._ Loading of Quorvane.ini has been stopped and the contents "
    "of this file will not be reflected. _ If you are unsure, please re-download the file for this mod or "
    "otherwise restore it to its original state.";

std::filesystem::path SettingsPath() {
    return std::filesystem::path(kSettingsPath);
}

// A folder we may not look into counts as no file: the load goes on with what it has.
bool SettingsFileExists(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    return exists && !error;
}

void ShowLoadError(const char* message) {
    if (CanProcessFrame(true)) {
        CallPrintMessage(message);
    }
}

// Whether SettingsDocument holds the file as this load read it: only then are its keys the file's.
bool documentReadByThisLoad = false;

void ReportParseError(std::string_view description, const std::optional<SettingsTextPosition>& where) {
    SettingsLoadFailed = true;
    LogInfoWithBreaks("Quorvane: Exception: {}\n{}", EscapeForLog(description), kMessageParseError);
    if (where) {
        LogInfo("Quorvane: error at line {}, column {}", where->line, where->column);
    }
    ShowLoadError(kMessageParseError);
}

enum class ReadOutcome { kParsed, kParseError, kOtherError };

struct Reading {
    const std::string& path;
    ReadOutcome outcome = ReadOutcome::kOtherError;
    std::string description;
    // Where the parse error is; none when the file could not be read at all.
    std::optional<SettingsTextPosition> where;
};

// The file's size as the folder tells it; none when it cannot be asked.
std::optional<std::uintmax_t> FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? std::nullopt : std::optional<std::uintmax_t>(size);
}

// The file's bytes, read no further than just past the limit (a file may grow after its size was asked);
// none when it cannot be read.
std::optional<std::string> ReadCapped(const std::string& path, std::uintmax_t expected) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(std::min(expected, kMaxSettingsFileBytes) + 1));
    std::array<char, 16 * 1024> chunk;
    while (text.size() <= kMaxSettingsFileBytes) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
        if (!file) {
            break;
        }
    }
    if (file.bad()) {
        return std::nullopt;
    }
    return text;
}

void Refuse(Reading& reading, std::string description,
            std::optional<SettingsTextPosition> where = std::nullopt) {
    reading.outcome = ReadOutcome::kParseError;
    reading.description = std::move(description);
    reading.where = where;
}

// Only a plain file is read: opening a pipe put in its place would wait for a writer for ever.
bool IsPlainFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

void ParseInto(Reading& reading) {
    if (!IsPlainFile(reading.path)) {
        return;
    }
    const std::uintmax_t size = FileSize(reading.path).value_or(kMaxSettingsFileBytes);
    if (size > kMaxSettingsFileBytes) {
        return;
    }
    const std::optional<std::string> text = ReadCapped(reading.path, size);
    if (!text) {
        return Refuse(reading, "File could not be opened for reading");
    }
    if (text->size() > kMaxSettingsFileBytes) {
        return;
    }
    if (const std::optional<std::size_t> unsafe = FindUnsafeSettingsByte(*text)) {
        return Refuse(reading,
                      fmt::format("byte {} is a non-ASCII character outside a string or comment", *unsafe),
                      PositionOfSettingsByte(*text, *unsafe));
    }
    if (const SettingsNesting nesting = MeasureSettingsNesting(*text, kMaxSettingsNesting);
        nesting.depth > kMaxSettingsNesting) {
        return Refuse(reading,
                      fmt::format("byte {} nests keys, tables or arrays deeper than {} levels",
                                  nesting.offset, kMaxSettingsNesting),
                      PositionOfSettingsByte(*text, nesting.offset));
    }
    // Replaced here, so the old document is also taken apart on this stack. No source path: the parser
    // copies one into a shared string inside a constructor that may not throw, so a failed allocation
    // there would end the game, and no line we write names the parser's source.
    SettingsDocument = toml::parse(*text);
    reading.outcome = ReadOutcome::kParsed;
}

// Runs on the reading stack; nothing leaves it but the outcome.
void ReadOnOwnStack(void* context) {
    Reading& reading = *static_cast<Reading*>(context);
    try {
        try {
            ParseInto(reading);
        } catch (const toml::parse_error& error) {
            const toml::source_position begin = error.source().begin;
            Refuse(reading, std::string(error.description()), SettingsTextPosition{begin.line, begin.column});
        }
    } catch (...) {
        reading.outcome = ReadOutcome::kOtherError;
    }
}

// The file's text for [category].name; none when the file did not load or has
// no non-empty string there, and the setting then keeps its value.
std::optional<std::string> FileValue(const std::string& category, const std::string& name) {
    if (SettingsLoadFailed) {
        return std::nullopt;
    }
    const toml::table* table = SettingsDocument[category].as_table();
    if (!table) {
        return std::nullopt;
    }
    const toml::value<std::string>* value = (*table)[name].as_string();
    if (!value || value->get().empty()) {
        return std::nullopt;
    }
    return value->get();
}

// Base-10 with the standard conversion's leniency: leading space, a sign, then
// digits up to the first other character.
std::optional<std::int32_t> ParseInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The form ID reaches a console line between quotes, so only plain hex digits pass.
bool IsFormIDText(const std::string& text) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The table's check of [category].name; none for a name the table lacks.
SettingCheck CheckOf(const std::string& category, const std::string& name) {
    for (const SettingRow& row : kSettingRows) {
        if (row.name == name && CategoryName(row.category) == category) {
            return row.check;
        }
    }
    return SettingCheck::kNone;
}

template <class Value>
void LogStored(const std::string& category, const std::string& name, const std::string& text,
               const Value& stored) {
    LogDebug("Quorvane: Category:{}, SettingName:{}, ConfigFileValue:{}, Settings:{}", category, name, text,
             stored);
}

std::vector<std::string> NamesOf(const auto& table) {
    std::vector<std::string> names;
    names.reserve(table.size());
    for (const auto& entry : table) {
        names.push_back(entry.first);
    }
    return names;
}
} // namespace

void ReadSettingsFile() {
    const std::filesystem::path path = SettingsPath();
    const std::string narrowPath = path.string();
    documentReadByThisLoad = false;
    if (!SettingsFileExists(path)) {
        LogError("path:{} not found", narrowPath);
        return;
    }
    LogInfo("Quorvane: path={}", narrowPath);
    Reading reading{narrowPath, ReadOutcome::kOtherError, {}, {}};
    if (!platform::RunOnOwnStack(kSettingsReadingStackBytes, &ReadOnOwnStack, &reading)) {
        reading.outcome = ReadOutcome::kOtherError;
    }
    switch (reading.outcome) {
    case ReadOutcome::kParsed:
        SettingsLoadFailed = false;
        documentReadByThisLoad = true;
        return;
    case ReadOutcome::kParseError:
        ReportParseError(reading.description, reading.where);
        return;
    case ReadOutcome::kOtherError:
        SettingsLoadFailed = true;
        LogInfoWithBreaks("Quorvane: Exception: Unknown Error.\n{}", kMessageOtherError);
        ShowLoadError(kMessageOtherError);
        return;
    }
}

void ReadBoolSetting(std::string category, std::string name) {
    const std::optional<std::string> found = FileValue(category, name);
    if (!found) {
        return;
    }
    const std::string& text = *found;
    BoolTable& table = BoolSettings(category);
    table[name] = text == "True" || text == "true";
    LogStored(category, name, text, table[name]);
}

void ReadStringSetting(std::string category, std::string name) {
    const std::optional<std::string> found = FileValue(category, name);
    if (!found) {
        return;
    }
    const std::string& text = *found;
    StringTable& table = StringSettings(category);
    if (CheckOf(category, name) == SettingCheck::kFormID && !IsFormIDText(text)) {
        LogError("value:{} is not a form ID in Category:{}, SettingName:{}", text, category, name);
        return;
    }
    table[name] = text;
    LogStored(category, name, text, table[name]);
}

void ReadIntSetting(std::string category, std::string name) {
    const std::optional<std::string> found = FileValue(category, name);
    if (!found) {
        return;
    }
    const std::string& text = *found;
    IntTable& table = IntSettings(category);
    const std::optional<std::int32_t> value = ParseInt(text);
    if (!value) {
        LogError("can't parse value:{} to int in Category:{}, SettingName:{}", text, category, name);
        return;
    }
    if (CheckOf(category, name) == SettingCheck::kAtLeastOne && *value < 1) {
        LogError("value:{} is out of range in Category:{}, SettingName:{}", text, category, name);
        return;
    }
    table[name] = *value;
    LogStored(category, name, text, table[name]);
}

void ApplyTraditionalLootingOnly() {
    LogInfo("Quorvane: TraditionalLootingOnlyOn. Disable other functions.");
    for (const SettingRow& row : kSettingRows) {
        const std::string category(CategoryName(row.category));
        const std::string name(row.name);
        if (row.lootingOnly == LootingOnly::kSwitchesOff) {
            BoolSettings(category)[name] = false;
        } else if (row.lootingOnly == LootingOnly::kRestoresDefault) {
            switch (row.type) {
            case SettingType::kFlag:
                BoolSettings(category)[name] = row.flag;
                break;
            case SettingType::kText:
                StringSettings(category)[name] = std::string(row.text);
                break;
            case SettingType::kNumber:
                IntSettings(category)[name] = row.number;
                break;
            }
        }
    }
}

namespace {
// The store as it was before a load, put back whole when the load stops part-way (no memory left):
// a half-applied load would leave new values without the override that belongs to them.
class SavedStore {
  public:
    SavedStore() {
        for (const std::string& category : SettingsCategories()) {
            BoolTable& flags = BoolSettings(category);
            StringTable& texts = StringSettings(category);
            IntTable& numbers = IntSettings(category);
            saved_.push_back({&flags, &texts, &numbers, flags, texts, numbers});
        }
    }
    void PutBack() noexcept {
        for (Tables& tables : saved_) {
            tables.flags->swap(tables.savedFlags);
            tables.texts->swap(tables.savedTexts);
            tables.numbers->swap(tables.savedNumbers);
        }
    }

  private:
    struct Tables {
        BoolTable* flags;
        StringTable* texts;
        IntTable* numbers;
        BoolTable savedFlags;
        StringTable savedTexts;
        IntTable savedNumbers;
    };
    std::vector<Tables> saved_;
};

std::string EffectiveText(bool value) {
    return value ? "true" : "false";
}
std::string EffectiveText(const std::string& value) {
    return value;
}
std::string EffectiveText(std::int32_t value) {
    return std::to_string(value);
}

// Names of the store's table that no row gives, as a test or an unknown read entered them.
template <class Table> std::vector<std::string> EnteredNames(const Table& table, SettingCategory category) {
    std::vector<std::string> names;
    for (const auto& entry : table) {
        // A named variable, not a structured binding: clang 14 cannot capture those.
        const std::string& name = entry.first;
        const bool isRow = std::any_of(kSettingRows.begin(), kSettingRows.end(), [&](const SettingRow& row) {
            return row.category == category && row.name == name;
        });
        if (!isRow) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

template <class Table>
void LogEffectiveOf(const std::string& category, const Table& table, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const auto found = table.find(name);
        if (found != table.end()) {
            LogInfo("Quorvane: effective: {}.{} = \"{}\"", category, name, EffectiveText(found->second));
        }
    }
}

// What is in force after the load: the rows in the order of the shipped file, which is the table's
// order, then anything else the store holds.
void LogEffectiveSettings() {
    for (std::size_t index = 0; index < kSettingCategoryNames.size(); ++index) {
        const auto category = static_cast<SettingCategory>(index);
        const std::string name(CategoryName(category));
        for (const SettingRow& row : kSettingRows) {
            if (row.category != category) {
                continue;
            }
            const std::vector<std::string> one{std::string(row.name)};
            switch (row.type) {
            case SettingType::kFlag:
                LogEffectiveOf(name, BoolSettings(name), one);
                break;
            case SettingType::kText:
                LogEffectiveOf(name, StringSettings(name), one);
                break;
            case SettingType::kNumber:
                LogEffectiveOf(name, IntSettings(name), one);
                break;
            }
        }
        LogEffectiveOf(name, BoolSettings(name), EnteredNames(BoolSettings(name), category));
        LogEffectiveOf(name, StringSettings(name), EnteredNames(StringSettings(name), category));
        LogEffectiveOf(name, IntSettings(name), EnteredNames(IntSettings(name), category));
    }
}

bool StoreHolds(const std::string& category, const std::string& name) {
    return BoolSettings(category).contains(name) || StringSettings(category).contains(name) ||
           IntSettings(category).contains(name);
}

bool IsCategory(const std::string& name) {
    const std::vector<std::string>& categories = SettingsCategories();
    return std::find(categories.begin(), categories.end(), name) != categories.end();
}

struct UnknownKey {
    std::uint32_t line;
    std::string table; // empty for a key outside every table
    std::string key;
};

// Every key of the file the store does not hold, in the file's order: none of them is read, and a
// misspelled name would otherwise leave no trace.
void LogUnknownKeys() {
    std::vector<UnknownKey> unknown;
    for (const auto& [tableKey, node] : SettingsDocument) {
        const toml::table* settings = node.as_table();
        if (!settings) {
            unknown.push_back({tableKey.source().begin.line, {}, std::string(tableKey.str())});
            continue;
        }
        const std::string table(tableKey.str());
        const bool category = IsCategory(table);
        for (const auto& [key, value] : *settings) {
            std::string name(key.str());
            if (!category || !StoreHolds(table, name)) {
                unknown.push_back({key.source().begin.line, table, std::move(name)});
            }
        }
    }
    std::stable_sort(unknown.begin(), unknown.end(),
                     [](const UnknownKey& left, const UnknownKey& right) { return left.line < right.line; });
    for (const UnknownKey& entry : unknown) {
        if (entry.table.empty()) {
            LogError("Quorvane: unknown setting {} at line {}", entry.key, entry.line);
        } else {
            LogError("Quorvane: unknown setting {}.{} at line {}", entry.table, entry.key, entry.line);
        }
    }
}

// The lines that tell a reader of the log what the load left in force. Without memory for them
// they are left out: the load itself is complete.
void LogLoadOutcome() {
    try {
        LogEffectiveSettings();
        if (documentReadByThisLoad) {
            LogUnknownKeys();
        }
    } catch (const std::bad_alloc&) {
    }
}

void LoadIntoStore() {
    ReadSettingsFile();
    for (const std::string& category : SettingsCategories()) {
        for (const std::string& name : NamesOf(BoolSettings(category))) {
            ReadBoolSetting(category, name);
        }
        for (const std::string& name : NamesOf(StringSettings(category))) {
            ReadStringSetting(category, name);
        }
        for (const std::string& name : NamesOf(IntSettings(category))) {
            ReadIntSetting(category, name);
        }
    }
    if (GetTraditionalLootingOn()) {
        ApplyTraditionalLootingOnly();
    }
    SetPluginLogLevel(Get(kLogLevel));
    LogLoadOutcome();
}
} // namespace

void LoadSettings() {
    try {
        SavedStore saved;
        try {
            LoadIntoStore();
        } catch (...) {
            saved.PutBack();
            throw;
        }
    } catch (...) {
        LogCaughtException("LoadSettings");
    }
}
