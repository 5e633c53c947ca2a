/*
 * Drives the settings code in two ways and compares the settings store with what the input should
 * have left there. The file entry writes the bytes to an ini in a private folder, runs the full
 * load and then tests rules that hold for any content. The value entry puts one string into the
 * parsed document, calls a single reader and compares the result with a value worked out here. The
 * store is shared by all runs in the process, so both entries reset it before they feed anything
 * in.
 */
#include "ByteReader.h"
#include "FuzzEntries.h"
#include "support/SettingsState.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace fuzz {
namespace {

constexpr const char* kPath = "Data/SFSE/Plugins/Quorvane.ini";

// The load reads a path relative to the working folder, so every run works in a private one.
fs::path& PrivateFolder() {
    static fs::path folder;
    return folder;
}

void RemovePrivateFolder() {
    // The error_code overload does not report failures by throwing, which matters in an exit
    // handler, where an escaping exception would end the process.
    std::error_code ignored;
    fs::remove_all(PrivateFolder(), ignored);
}

void EnterPrivateFolder() {
    // The initializer of a static runs once, so later inputs reuse the same folder.
    static const bool entered = [] {
        std::string pattern = (fs::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        PrivateFolder() = pattern;
        // The folder's static was built on the line above, before this registration. Exit undoes
        // both in reverse order, so the handler still finds a live path.
        std::atexit(&RemovePrivateFolder);
        // The move has to come before the next line, which creates a relative path.
        fs::current_path(pattern);
        fs::create_directories(fs::path(kPath).parent_path());
        return true;
    }();
    (void)entered;
}

bool IsHexText(const std::string& text) {
    // One to eight digits fit a 32-bit form ID. \"1F\" passes, while \"0x1F\" fails at the x.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    for (const char c : text) {
        // isxdigit is undefined for negative values, which a plain char above 127 can be.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// What must hold after any load, whatever the file said.
std::string CheckStore() {
    const StoreSnapshot store = SnapshotStore();
    const StoreSnapshot defaults = DefaultSnapshot();
    // Equal sizes together with the loop below prove that the key sets match, so an added key is
    // caught as well as a lost one.
    if (store.size() != defaults.size()) {
        return fmt::format("the store holds {} settings instead of {}", store.size(), defaults.size());
    }
    for (const auto& [key, value] : defaults) {
        if (!store.count(key)) {
            return "the store lost " + key;
        }
    }
    if (GetTimePerFrame() < 1) {
        return fmt::format("TimePerFrame is {}", GetTimePerFrame());
    }
    const std::string& effect = Get(kEffectShaderFormIDForStripping);
    if (!IsHexText(effect)) {
        return "EffectShaderFormIDForStripping is not a form ID: " + effect;
    }
    if (PluginLogLevel.load() != Get(kLogLevel)) {
        return "PluginLogLevel differs from LogLevel";
    }
    if (GetTraditionalLootingOn()) {
        for (const auto& [key, value] : ExpectedOverride()) {
            if (store.at(key) != value) {
                return key + " escaped the TraditionalLootingOnly override";
            }
        }
    }
    return {};
}

struct Choice {
    std::string category;
    std::string name;
    Kind kind;
};

Choice ChooseSetting(std::uint8_t selector) {
    const std::vector<SettingEntry>& settings = ExpectedDefaults();
    // Selectors past the end of the table all lead to the extra name below. Reordering or growing
    // the table changes which setting a stored corpus file exercises.
    if (selector < settings.size()) {
        const SettingEntry& entry = settings[selector];
        return {entry.category, entry.name, entry.kind};
    }
    // A name that only a misspelled read put into the store.
    return {"Theft", "PickpocketLevelShoes", Kind::kInt};
}

// The standard conversion, by another road: the exception-throwing one.
std::optional<std::int32_t> ReferenceInt(const std::string& text) {
    try {
        // stoll stops at the first character that does not fit, so \"12abc\" gives 12. \"abc\"
        // throws and 2147483648 is out of range, and both give no value.
        const long long value = std::stoll(text);
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    } catch (...) {
        return std::nullopt;
    }
}

// The setting must already be in the store: the comparison at the end writes its key back, and a
// key missing from the first snapshot would then look like a change.
std::string CheckOneValue(const Choice& choice, const std::string& text) {
    const StoreSnapshot before = SnapshotStore();
    const std::string key = SettingKey(choice.category, choice.kind, choice.name);
    const std::string old = before.count(key) ? before.at(key) : std::string();
    switch (choice.kind) {
    case Kind::kBool:
        ReadBoolSetting(choice.category, choice.name);
        break;
    case Kind::kString:
        ReadStringSetting(choice.category, choice.name);
        break;
    case Kind::kInt:
        ReadIntSetting(choice.category, choice.name);
        break;
    }
    StoreSnapshot after = SnapshotStore();
    const std::string now = after[key];
    // Empty or refused text has to leave the old value in place, so that is the starting
    // expectation.
    std::string expected = old;
    if (!text.empty()) {
        switch (choice.kind) {
        case Kind::kBool:
            // Just these two spellings mean true; \"TRUE\" and \"1\" are expected to store false.
            expected = text == "True" || text == "true" ? "true" : "false";
            break;
        case Kind::kString:
            if (choice.name != "EffectShaderFormIDForStripping" || IsHexText(text)) {
                expected = text;
            }
            break;
        case Kind::kInt:
            if (const std::optional<std::int32_t> value = ReferenceInt(text)) {
                // For TimePerFrame \"0\" keeps the old value and \"1\" is stored; the other
                // integers may be zero or negative.
                if (choice.name != "TimePerFrame" || *value >= 1) {
                    expected = std::to_string(*value);
                }
            }
            break;
        }
    }
    if (now != expected) {
        return fmt::format("{} read from \"{}\" holds \"{}\", expected \"{}\"", key, text, now, expected);
    }
    // Undoing the one permitted change lets a whole-store comparison reveal side effects on the
    // others.
    after[key] = old;
    if (after != before) {
        return "reading " + key + " changed another setting";
    }
    return {};
}

} // namespace

void SilenceLog() {
    static const bool silenced = [] {
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("global log", std::make_shared<spdlog::sinks::null_sink_mt>()));
        return true;
    }();
    (void)silenced;
}

std::string CheckSettingsFile(const std::uint8_t* data, std::size_t size) {
    SilenceLog();
    EnterPrivateFolder();
    ResetSettingsToDefaults();
    {
        // The inner scope closes and flushes the file before the load opens it, and trunc drops
        // what a longer earlier input left behind.
        std::ofstream file(kPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        LoadSettings();
    } catch (const std::exception& error) {
        return std::string("LoadSettings threw: ") + error.what();
    } catch (...) {
        return "LoadSettings threw";
    }
    return CheckStore();
}

std::string CheckSettingValue(const std::uint8_t* data, std::size_t size) {
    SilenceLog();
    ResetSettingsToDefaults();
    ByteReader input(data, size);
    const Choice choice = ChooseSetting(input.Take<std::uint8_t>());
    const std::string text = input.TakeRest();
    if (choice.name == "PickpocketLevelShoes") {
        // Indexing creates the entry, which CheckOneValue needs to find in its first snapshot.
        IntSettings(choice.category)[choice.name];
    }
    try {
        toml::table category;
        category.insert(choice.name, text);
        SettingsDocument.insert(choice.category, std::move(category));
        return CheckOneValue(choice, text);
    } catch (const std::exception& error) {
        return std::string("a value reader threw: ") + error.what();
    } catch (...) {
        return "a value reader threw";
    }
}

} // namespace fuzz
