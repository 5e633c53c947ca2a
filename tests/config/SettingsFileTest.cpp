/*
 * Writes settings files into a throwaway folder, runs LoadSettings and compares the setting store,
 * the log lines and the console lines with what the file should produce. Most cases start from
 * reset defaults; some tests run several loads in a row on purpose, because a load builds on the
 * store, log level and document left by the one before. Expected stores are the default snapshot
 * plus named differences, with the looting override applied last. A LogCapture has to exist before
 * the load whose lines it should hold.
 */
#include "platform/Platform.h"
#include "support/AllocationFailure.h"
#include "support/ConsoleCapture.h"
#include "support/LogCapture.h"
#include "support/SettingsState.h"
#include "support/TestWorld.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The path is relative, so it resolves against the working folder. The fixture must have switched
// to its temporary folder before anything is written here.
constexpr const char* kPath = "Data/SFSE/Plugins/Quorvane.ini";
constexpr const char* kOverrideLine = "Quorvane: TraditionalLootingOnlyOn. Disable other functions.";
// Compared word for word in two places: as the end of the logged report, after a line break, and
// as the quoted text of the console command that shows the message to the player.
constexpr const char* kMessageA =
    "There is an error in editing Quorvane.ini. _ Loading of Quorvane.ini has been stopped and the "
    "contents of this file will not be reflected. _ Please correct Quorvane.ini according to the error "
    "message. _ If you are unsure, please re-download the file for this mod or otherwise restore it to its "
    "original state.";
// Most files start with this text, because the looting flag is on by default and would force other
// settings over the values under test. It ends inside the GeneralMajor table, so keys appended
// directly after it belong to that table.
constexpr const char* kTraditionalOff = "[GeneralMajor]\nTraditionalLootingOnly = \"false\"\n";

// Text is the value as the file has it and stored is the value after conversion: "12abc" with 12,
// for example. Nothing is escaped here, so a caller expecting control characters must pass them
// already escaped.
std::string DebugLine(const std::string& category, const std::string& name, const std::string& text,
                      const std::string& stored) {
    return "Quorvane: Category:" + category + ", SettingName:" + name + ", ConfigFileValue:" + text +
           ", Settings:" + stored;
}

// The refusal of a text that does not fit an int. It is an error line, so it still appears at
// level 2, where the debug lines are gone.
std::string IntError(const std::string& text, const std::string& category, const std::string& name) {
    return "can't parse value:" + text + " to int in Category:" + category + ", SettingName:" + name;
}

// The lines that close a load at a level that lets them through: every setting in force, in the order
// of the test's own table of defaults (which the shipped file keeps, see below).
std::vector<std::string> EffectiveLines(const StoreSnapshot& store) {
    std::vector<std::string> lines;
    for (const SettingEntry& entry : ExpectedDefaults()) {
        // A setting absent from the snapshot is shown as "?", so the comparison fails with a
        // readable line instead of a shorter list. Values are escaped here because the store holds
        // them raw while the log does not.
        const auto found = store.find(SettingKey(entry.category, entry.kind, entry.name));
        lines.push_back("Quorvane: effective: " + entry.category + "." + entry.name + " = \"" +
                        (found == store.end() ? "?" : EscapeForLog(found->second)) + "\"");
    }
    return lines;
}

// The left list is taken by value, so the caller's vector stays as it was and the extended copy is
// returned.
std::vector<std::string> operator+(std::vector<std::string> left, const std::vector<std::string>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Finds the first line equal to the whole text and returns its position, or -1. Tests use the
// number both for presence and to compare the order of two lines.
std::ptrdiff_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    const auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : found - lines.begin();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& line : lines) {
        out << "  | " << line << "\n";
    }
    return out.str();
}

// Builds the deeply nested documents: Repeated(".a", 3) is ".a.a.a". The space is reserved up
// front because some callers ask for about 100,000 pieces.
std::string Repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Each test runs in a fresh working folder, as the game runs in its own.
class SettingsFileTest : public ::testing::Test {
  protected:
    // The old folder is remembered before the assertion, because TearDown runs even when SetUp
    // stops there, and it needs the way back. mkdtemp replaces the six X characters in place, so
    // it gets the string's own buffer, and the folder name is read from the string afterwards.
    void SetUp() override {
        ResetSettingsToDefaults();
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "quorvane-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::current_path(folder_);
    }
    // The process leaves the folder before deleting it, so the working folder never points at
    // something removed. The store is global, so it is reset again for whatever test follows.
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
        ResetSettingsToDefaults();
    }

    // Binary mode keeps the bytes as given, which the byte order mark, line break and file size
    // cases need. The stream is a temporary that closes at the end of the statement, so the text
    // is on disk before the caller goes on to load it.
    void WriteFile(const std::string& text) {
        fs::create_directories(fs::path(kPath).parent_path());
        std::ofstream(kPath, std::ios::binary | std::ios::trunc) << text;
    }
    void RemoveFile() { fs::remove(kPath); }

    fs::path previous_;
    fs::path folder_;
};

// One file and what a single load must make of it. When overridden is set, the forced values are
// laid over the listed changes, so a change to a forced setting would not show in the expected
// store.
struct FileCase {
    const char* name;
    std::optional<std::string> file;            // none: no file at all
    std::map<std::string, std::string> changed; // store differences to the defaults, before the override
    bool overridden;
    std::vector<std::string> present; // log lines that must appear
    std::vector<std::string> absent;  // log lines that must not
};

// The cases fix how texts become values. Integers take a leading space or plus sign and stop at
// the first character that is no digit: " 7" is 7, "+8" is 8, "12abc" is 12. The 32-bit limits
// hold exactly, so -2147483648 is stored and 2147483648 is refused. A refused value leaves the
// default in place and is reported with its category and name.
std::vector<FileCase> FileCases() {
    // Held as a std::string so that literals can be appended with +, which two literals alone do
    // not allow.
    const std::string tlo = kTraditionalOff;
    // Turning the looting flag off is itself a difference from the defaults, so it belongs to the
    // expected changes of each case that does so.
    const std::map<std::string, std::string> off{{"GeneralMajor/bool/TraditionalLootingOnly", "false"}};
    // Adds the looting flag to a case's own changes. Inserting a range does not replace keys
    // already present, so a value the case gives for that flag itself would win.
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(off.begin(), off.end());
        return more;
    };
    // Flags are on for "true" and "True" and off for "TRUE", "1" and "yes". TimePerFrame must be
    // above zero: 1 is stored, while 0 and "-5ms" are reported as out of range. Effect form IDs of
    // one and of eight hexadecimal digits are kept as written; nine digits, a 0x prefix, a quote
    // or a line break are refused. A file that does not parse leaves the defaults, and with them
    // the override, in force.
    return {
        {"missing file",
         std::nullopt,
         {},
         true,
         {"path:Data/SFSE/Plugins/Quorvane.ini not found", kOverrideLine, "SetLogLevel: 0 => 0"},
         {"Quorvane: path=Data/SFSE/Plugins/Quorvane.ini"}},
        {"only the looting flag off",
         tlo,
         off,
         false,
         {"Quorvane: path=Data/SFSE/Plugins/Quorvane.ini",
          DebugLine("GeneralMajor", "TraditionalLootingOnly", "false", "false"), "SetLogLevel: 0 => 0"},
         {kOverrideLine}},
        {"flag spellings",
         tlo + "CanStealDroppedItem = \"True\"\nToggleNormalOrOthers = \"true\"\n"
               "StrippingKeyOn = \"TRUE\"\nUseStrippingKeyToCorpse = \"1\"\n"
               "EnableDroppingItems = \"yes\"\nEffectShaderForStrippingOn = \"False\"\n",
         with({{"GeneralMajor/bool/CanStealDroppedItem", "true"},
               {"GeneralMajor/bool/ToggleNormalOrOthers", "true"},
               {"GeneralMajor/bool/StrippingKeyOn", "false"},
               {"GeneralMajor/bool/UseStrippingKeyToCorpse", "false"},
               {"GeneralMajor/bool/EnableDroppingItems", "false"},
               {"GeneralMajor/bool/EffectShaderForStrippingOn", "false"}}),
         false,
         {DebugLine("GeneralMajor", "StrippingKeyOn", "TRUE", "false"),
          DebugLine("GeneralMajor", "CanStealDroppedItem", "True", "true")},
         {}},
        {"looting flag in capitals is off",
         "[GeneralMajor]\nTraditionalLootingOnly = \"TRUE\"\n",
         off,
         false,
         {DebugLine("GeneralMajor", "TraditionalLootingOnly", "TRUE", "false")},
         {kOverrideLine}},
        {"looting flag False is off",
         "[GeneralMajor]\nTraditionalLootingOnly = \"False\"\n",
         off,
         false,
         {},
         {kOverrideLine}},
        {"values that are not strings are ignored",
         tlo +
             "StrippingKey = 5\nCanStealDroppedItem = true\n[GeneralMinor]\nTimePerFrame = 100\n"
             "CellSearchRadius = 3.5\nAlternativeClothOn = [\"true\"]\n[Theft.PerfectTouch]\nx = \"false\"\n",
         off,
         false,
         {},
         {}},
        {"categories that are not tables are ignored",
         "GeneralMinor = \"TimePerFrame\"\nTheft = [\"PerfectTouch\"]\n" + tlo,
         off,
         false,
         {},
         {}},
        {"keys the store does not hold are ignored",
         tlo + "Unknown = \"true\"\n[Other]\nTimePerFrame = \"9\"\n",
         off,
         false,
         {},
         {}},
        {"empty strings change nothing",
         tlo + "StrippingKey = \"\"\nStrippingKeyOn = \"\"\n[Debug]\nLogLevel = \"\"\n",
         off,
         false,
         {},
         {}},
        {"number texts",
         tlo + "[GeneralMinor]\nTakingBackEquipmentTimer = \"12abc\"\nCellSearchRadius = \" 7\"\n"
               "[CorpseVisualEffect]\nCorpseTimer = \"-3\"\n"
               "[Theft]\nPickpocketLevelHat = \"2147483648\"\nPickpocketLevelHelmet = \"-2147483648\"\n"
               "PickpocketLevelCloth = \"abc\"\nPickpocketLevelBackpack = \"   \"\n"
               "PickpocketLevelSpacesuit = \"-2147483649\"\n[Debug]\nCellSearchRadiusDebug = \"+8\"\n",
         with({{"GeneralMinor/int/TakingBackEquipmentTimer", "12"},
               {"GeneralMinor/int/CellSearchRadius", "7"},
               {"CorpseVisualEffect/int/CorpseTimer", "-3"},
               {"Theft/int/PickpocketLevelHelmet", "-2147483648"},
               {"Debug/int/CellSearchRadiusDebug", "8"}}),
         false,
         {DebugLine("GeneralMinor", "TakingBackEquipmentTimer", "12abc", "12"),
          DebugLine("GeneralMinor", "CellSearchRadius", " 7", "7"),
          IntError("2147483648", "Theft", "PickpocketLevelHat"),
          IntError("abc", "Theft", "PickpocketLevelCloth"),
          IntError("   ", "Theft", "PickpocketLevelBackpack"),
          IntError("-2147483649", "Theft", "PickpocketLevelSpacesuit")},
         {}},
        {"corpse timer abc",
         tlo + "[CorpseVisualEffect]\nCorpseTimer = \"abc\"\n",
         off,
         false,
         {IntError("abc", "CorpseVisualEffect", "CorpseTimer")},
         {}},
        {"frame time as a string",
         tlo + "[GeneralMinor]\nTimePerFrame = \"100\"\n",
         with({{"GeneralMinor/int/TimePerFrame", "100"}}),
         false,
         {DebugLine("GeneralMinor", "TimePerFrame", "100", "100")},
         {}},
        {"frame time of one",
         tlo + "[GeneralMinor]\nTimePerFrame = \"1\"\n",
         with({{"GeneralMinor/int/TimePerFrame", "1"}}),
         false,
         {},
         {}},
        {"frame time of eleven digits",
         tlo + "[GeneralMinor]\nTimePerFrame = \"12345678901\"\n",
         off,
         false,
         {IntError("12345678901", "GeneralMinor", "TimePerFrame")},
         {}},
        {"frame time of zero is refused",
         tlo + "[GeneralMinor]\nTimePerFrame = \"0\"\n",
         off,
         false,
         {"value:0 is out of range in Category:GeneralMinor, SettingName:TimePerFrame"},
         {DebugLine("GeneralMinor", "TimePerFrame", "0", "0")}},
        {"negative frame time is refused",
         tlo + "[GeneralMinor]\nTimePerFrame = \"-5ms\"\n",
         off,
         false,
         {"value:-5ms is out of range in Category:GeneralMinor, SettingName:TimePerFrame"},
         {}},
        {"effect form ID as written",
         tlo + "[GeneralMinor]\nEffectShaderFormIDForStripping = \"000000AB\"\n",
         with({{"GeneralMinor/string/EffectShaderFormIDForStripping", "000000AB"}}),
         false,
         {DebugLine("GeneralMinor", "EffectShaderFormIDForStripping", "000000AB", "000000AB")},
         {}},
        {"effect form ID of one digit",
         tlo + "[GeneralMinor]\nEffectShaderFormIDForStripping = \"7\"\n",
         with({{"GeneralMinor/string/EffectShaderFormIDForStripping", "7"}}),
         false,
         {},
         {}},
        {"effect form ID of nine digits",
         tlo + "[GeneralMinor]\nEffectShaderFormIDForStripping = \"123456789\"\n",
         off,
         false,
         {"value:123456789 is not a form ID in Category:GeneralMinor, "
          "SettingName:EffectShaderFormIDForStripping"},
         {}},
        {"effect form ID with a prefix",
         tlo + "[GeneralMinor]\nEffectShaderFormIDForStripping = \"0x26319b\"\n",
         off,
         false,
         {"value:0x26319b is not a form ID in Category:GeneralMinor, "
          "SettingName:EffectShaderFormIDForStripping"},
         {}},
        {"effect form ID closing the quote",
         tlo + "[GeneralMinor]\nEffectShaderFormIDForStripping = '1\" \"0.5\" \"x'\n",
         off,
         false,
         {"value:1\" \"0.5\" \"x is not a form ID in Category:GeneralMinor, "
          "SettingName:EffectShaderFormIDForStripping"},
         {}},
        {"effect form ID with a line break",
         tlo + "[GeneralMinor]\nEffectShaderFormIDForStripping = \"1\\nplayer.kill\"\n",
         off,
         false,
         {"value:1\\nplayer.kill is not a form ID in Category:GeneralMinor, "
          "SettingName:EffectShaderFormIDForStripping"},
         {}},
        {"control characters of the file are escaped in the log, stored unchanged",
         tlo +
             "StrippingKey = \"K\\r\\u0001\\u007f\\t\\\\\"\n[CorpseVisualEffect]\nCorpseTimer = \"x\\ny\"\n",
         with({{"GeneralMajor/string/StrippingKey", "K\r\x01\x7f\t\\"}}),
         false,
         {DebugLine("GeneralMajor", "StrippingKey", "K\\r\\x01\\x7f\\t\\", "K\\r\\x01\\x7f\\t\\"),
          IntError("x\\ny", "CorpseVisualEffect", "CorpseTimer")},
         {}},
        {"key texts are taken unchanged",
         tlo + "StrippingKey = \"t\"\nToggleKey = \"Key\"\n",
         with({{"GeneralMajor/string/StrippingKey", "t"}, {"GeneralMajor/string/ToggleKey", "Key"}}),
         false,
         {DebugLine("GeneralMajor", "StrippingKey", "t", "t")},
         {}},
        {"looting flag and stripping key both on",
         "[GeneralMajor]\nTraditionalLootingOnly = \"true\"\nStrippingKeyOn = \"true\"\n",
         {},
         true,
         {DebugLine("GeneralMajor", "StrippingKeyOn", "true", "true"), kOverrideLine},
         {}},
        {"log level",
         tlo + "[Debug]\nLogLevel = \"2\"\n",
         with({{"Debug/int/LogLevel", "2"}}),
         false,
         {DebugLine("Debug", "LogLevel", "2", "2"), "SetLogLevel: 2 => 2"},
         {"SetLogLevel: 0 => 0"}},
        {"ini comment does not parse",
         ";comment\n" + tlo,
         {},
         true,
         {kOverrideLine, "SetLogLevel: 0 => 0"},
         {}},
        {"table header typo does not parse",
         "[.GeneralMajor]\nTraditionalLootingOnly = \"false\"\n",
         {},
         true,
         {kOverrideLine},
         {}},
        {"non-ASCII outside a string does not parse",
         "[GeneralMajor]\nTraditionalLootingOnly = \"false\"\n\xc2\xa1\n",
         {},
         true,
         {kOverrideLine},
         {}},
        {"non-ASCII in strings and comments",
         "# R\xc3\xa9glages\n" + tlo + "StrippingKey = \"\xc3\xa9\" # \xc2\xa1\n",
         with({{"GeneralMajor/string/StrippingKey", "\xc3\xa9"}}),
         false,
         {},
         {}},
        {"byte order mark of a Windows editor",
         "\xef\xbb\xbf" + tlo + "[GeneralMinor]\nTimePerFrame = \"60\"\n",
         with({{"GeneralMinor/int/TimePerFrame", "60"}}),
         false,
         {DebugLine("GeneralMinor", "TimePerFrame", "60", "60")},
         {}},
        {"control character in a table header does not parse",
         std::string("[\x01]\n") + tlo,
         {},
         true,
         {kOverrideLine},
         {}},
    };
}

TEST_F(SettingsFileTest, OneLoadPerFileCase) {
    for (const FileCase& test : FileCases()) {
        SCOPED_TRACE(test.name);
        // The store and the file both outlive a case, so they are cleared first. Without the
        // removal, the case without a file would read the one written before it.
        ResetSettingsToDefaults();
        RemoveFile();
        if (test.file) {
            WriteFile(*test.file);
        }
        LogCapture log;
        LoadSettings();

        // Expected values are layered in the order the load applies them: defaults, then the
        // file's values, then the override. Swapping the last two would let a file value hide a
        // forced one.
        StoreSnapshot expected = DefaultSnapshot();
        for (const auto& [key, value] : test.changed) {
            expected[key] = value;
        }
        if (test.overridden) {
            expected = WithOverride(expected);
        }
        EXPECT_EQ(SnapshotStore(), expected);
        // The level in use must match the one in the store, which shows that the load applied it
        // and did not merely record it.
        EXPECT_EQ(PluginLogLevel.load(), std::stoi(expected["Debug/int/LogLevel"]));
        for (const std::string& line : test.present) {
            EXPECT_GE(IndexOf(log.Lines(), line), 0) << "missing: " << line << "\n" << Joined(log.Lines());
        }
        for (const std::string& line : test.absent) {
            EXPECT_EQ(IndexOf(log.Lines(), line), -1) << "unexpected: " << line << "\n"
                                                      << Joined(log.Lines());
        }
        // The level line, then what is in force (at the levels that show it).
        const auto level = std::find_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
            // Comparing rfind at position 0 with 0 tests for a prefix without searching the rest
            // of the line; the tests below use the same form.
            return line.rfind("SetLogLevel: ", 0) == 0;
        });
        // A fatal check, because the arithmetic below starts from this position and would run past
        // the end if the line were missing.
        ASSERT_NE(level, log.Lines().end());
        // The closing lines are info lines, so they are expected at levels up to 1. At level 2, as
        // in the log level case, the expected list is empty.
        const std::vector<std::string> effective =
            PluginLogLevel.load() <= 1 ? EffectiveLines(SnapshotStore()) : std::vector<std::string>{};
        // Makes sure enough lines follow the level line before a range of that length is copied
        // out of the log.
        ASSERT_GE(log.Lines().end() - level - 1, static_cast<std::ptrdiff_t>(effective.size()));
        EXPECT_EQ(
            std::vector<std::string>(level + 1, level + 1 + static_cast<std::ptrdiff_t>(effective.size())),
            effective)
            << Joined(log.Lines());
        // Whatever comes after the lines in force may only name unknown settings. The case with
        // the key Unknown and the table Other is one that produces such lines.
        for (auto line = level + 1 + static_cast<std::ptrdiff_t>(effective.size()); line != log.Lines().end();
             ++line) {
            EXPECT_EQ(line->rfind("Quorvane: unknown setting ", 0), 0u) << *line;
        }
    }
}

TEST_F(SettingsFileTest, OverrideComesAfterEveryValueLineAndBeforeTheLevelLine) {
    WriteFile("[GeneralMajor]\nTraditionalLootingOnly = \"true\"\nStrippingKeyOn = \"true\"\n"
              "[Debug]\nLogLevel = \"0\"\nCellSearchRadiusDebug = \"21\"\n");
    LogCapture log;
    LoadSettings();
    const std::ptrdiff_t overrideAt = IndexOf(log.Lines(), kOverrideLine);
    const std::ptrdiff_t levelAt = IndexOf(log.Lines(), "SetLogLevel: 0 => 0");
    ASSERT_GE(overrideAt, 0);
    // The load ends with one line for each default, and the level line stands directly before
    // them. With 40 lines in the log and 30 defaults, for example, it would be at index 40 - 30 -
    // 1 = 9.
    EXPECT_EQ(levelAt, static_cast<std::ptrdiff_t>(log.Lines().size() - ExpectedDefaults().size()) - 1);
    EXPECT_LT(overrideAt, levelAt);
    int valueLines = 0;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(log.Lines().size()); ++i) {
        if (log.Lines()[i].rfind("Quorvane: Category:", 0) == 0) {
            ++valueLines;
            EXPECT_LT(i, overrideAt) << log.Lines()[i];
        }
    }
    // One line for each quoted value of the file: the looting flag, the stripping key, the log
    // level and the debug radius. The count keeps the order check above from passing on an empty
    // set.
    EXPECT_EQ(valueLines, 4);
    EXPECT_EQ(log.Lines().front(), "Quorvane: path=Data/SFSE/Plugins/Quorvane.ini");
}

// A load does not start from the defaults: it changes what the file names and leaves the rest of
// the store as it was. The steps therefore depend on one another, and a reset between them would
// defeat the test.
TEST_F(SettingsFileTest, LaterLoadsKeepWhatTheFileNoLongerSupplies) {
    WriteFile("[GeneralMajor]\nTraditionalLootingOnly = \"true\"\nStrippingKeyOn = \"true\"\n"
              "[CorpseVisualEffect]\nCorpseTimer = \"7\"\n[GeneralMinor]\nTimePerFrame = \"80\"\n");
    LoadSettings();
    EXPECT_FALSE(GetStrippingKeyOn());
    // The file says 80, but the override ran after the values were read and put 50 in its place.
    EXPECT_EQ(GetTimePerFrame(), 50);

    // The looting flag goes off, but the forced values stay forced until the file names them again.
    WriteFile(kTraditionalOff);
    LoadSettings();
    EXPECT_FALSE(GetTraditionalLootingOn());
    EXPECT_FALSE(GetStrippingKeyOn());
    EXPECT_EQ(GetTimePerFrame(), 50);
    // The second file has no CorpseTimer, so the 7 from the first load is still there.
    EXPECT_EQ(IntSettings("CorpseVisualEffect")["CorpseTimer"], 7);

    // Naming the setting again, now with the looting flag off, is what lifts the forced value.
    WriteFile(std::string(kTraditionalOff) + "StrippingKeyOn = \"true\"\n");
    LoadSettings();
    EXPECT_TRUE(GetStrippingKeyOn());

    // A deleted file leaves everything as it was.
    const StoreSnapshot before = SnapshotStore();
    RemoveFile();
    LogCapture log;
    LoadSettings();
    EXPECT_EQ(SnapshotStore(), before);
    EXPECT_EQ(log.Lines().front(), "path:Data/SFSE/Plugins/Quorvane.ini not found");
}

TEST_F(SettingsFileTest, BrokenFileKeepsTheLastGoodLoadUntilFixed) {
    WriteFile(std::string(kTraditionalOff) + "[CorpseVisualEffect]\nCorpseTimer = \"7\"\n");
    LoadSettings();
    ASSERT_EQ(IntSettings("CorpseVisualEffect")["CorpseTimer"], 7);
    // While the parse fails the readers stay still: the old document would otherwise put 7 back.
    IntSettings("CorpseVisualEffect")["CorpseTimer"] = 9;

    // The header lacks its closing bracket, so the whole document is refused, including the valid
    // line after it.
    WriteFile("[GeneralMajor\nTraditionalLootingOnly = \"false\"\n");
    LogCapture log;
    LoadSettings();
    EXPECT_TRUE(SettingsLoadFailed);
    // The 9 put in by hand survives. Had the settings been read again from the document kept from
    // the last good load, 7 would be back.
    EXPECT_EQ(IntSettings("CorpseVisualEffect")["CorpseTimer"], 9);
    EXPECT_FALSE(GetTraditionalLootingOn());
    // The failed parse must not replace the document: its CorpseTimer still holds the text "7" of
    // the last good file, although the store has moved on to 9.
    ASSERT_NE(SettingsDocument["CorpseVisualEffect"]["CorpseTimer"].as_string(), nullptr);
    EXPECT_EQ(SettingsDocument["CorpseVisualEffect"]["CorpseTimer"].as_string()->get(), "7");
    bool reported = false;
    for (const std::string& line : log.Lines()) {
        const std::string suffix = std::string("\n") + kMessageA;
        // The length is compared first because size() - suffix.size() is unsigned and would wrap
        // around on a shorter line.
        if (line.rfind("Quorvane: Exception: ", 0) == 0 && line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            reported = true;
        }
        // A value line would mean that settings were read from the old document in spite of the
        // failed parse.
        EXPECT_EQ(line.rfind("Quorvane: Category:", 0), std::string::npos) << line;
    }
    EXPECT_TRUE(reported) << Joined(log.Lines());

    WriteFile(std::string(kTraditionalOff) + "[CorpseVisualEffect]\nCorpseTimer = \"8\"\n");
    LoadSettings();
    EXPECT_FALSE(SettingsLoadFailed);
    EXPECT_EQ(IntSettings("CorpseVisualEffect")["CorpseTimer"], 8);
}

TEST_F(SettingsFileTest, AMisspelledReadIsLookedUpByTheNextLoad) {
    // Reading through the index operator adds the missing key to the store with the value 0. From
    // then on it is a setting like the others, and the next load looks for it in the file.
    EXPECT_EQ(IntSettings("Theft")["PickpocketLevelShoes"], 0);
    WriteFile(std::string(kTraditionalOff) + "[Theft]\nPickpocketLevelShoes = \"5\"\n");
    LogCapture log;
    LoadSettings();
    EXPECT_EQ(IntSettings("Theft")["PickpocketLevelShoes"], 5);
    // The store holds it now: it is in force, so it is shown, and it is no unknown key.
    EXPECT_TRUE(log.Contains("Quorvane: effective: Theft.PickpocketLevelShoes = \"5\""))
        << Joined(log.Lines());
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("unknown setting"), std::string::npos) << line;
    }
}

// A value the file writes without quotes is not taken, and says nothing where it is read; the lines
// after the level line show what is in force instead.
TEST_F(SettingsFileTest, EffectiveLinesShowWhatAnUnquotedValueLeftInForce) {
    // At level 1 the debug lines for values are closed but the lines in force are shown, so the
    // log can reveal that the unquoted false was not taken.
    WriteFile("[GeneralMajor]\nTraditionalLootingOnly = false\nStrippingKeyOn = \"true\"\n"
              "[Debug]\nLogLevel = \"1\"\n");
    LogCapture log;
    LoadSettings();
    // The looting flag stays on because its value was ignored, so the override applies and turns
    // off the quoted StrippingKeyOn too. The level is set afterwards because the override leaves
    // it alone.
    StoreSnapshot expected = WithOverride(DefaultSnapshot());
    expected["Debug/int/LogLevel"] = "1";
    const std::ptrdiff_t levelAt = IndexOf(log.Lines(), "SetLogLevel: 1 => 1");
    ASSERT_GE(levelAt, 0) << Joined(log.Lines());
    // The comparison runs to the end of the log, so it also shows that an unquoted value under a
    // known key is not reported as an unknown setting.
    EXPECT_EQ(std::vector<std::string>(log.Lines().begin() + levelAt + 1, log.Lines().end()),
              EffectiveLines(expected));
    EXPECT_TRUE(log.Contains("Quorvane: effective: GeneralMajor.TraditionalLootingOnly = \"true\""));
    EXPECT_TRUE(log.Contains("Quorvane: effective: GeneralMajor.StrippingKeyOn = \"false\""));
}

// Every key of the file that the store does not hold is named with its table and line, in the file's
// order, as errors after the lines in force; keys of a file this load did not read are not named again.
TEST_F(SettingsFileTest, UnknownKeysAreNamedWithTheirLine) {
    // The trailing numbers are the lines of the written file, which the expected messages repeat.
    // Adding or removing a line here shifts the numbers below it.
    const std::string file = "Stray = \"1\"\n"                      // 1
                             "[GeneralMajor]\n"                     // 2
                             "TraditionalLootingOnly = \"false\"\n" // 3
                             "StripingKeyOn = \"true\"\n"           // 4
                             "StrippingKeyOn = true\n"              // 5: known, unquoted
                             "[Generalmajor]\n"                     // 6
                             "ToggleKey = \"P\"\n"                  // 7
                             "[Theft]\n"                            // 8
                             "LogLevel = \"1\"\n"                   // 9: another category's
                             "[Debug]\n"                            // 10
                             "LogLevel = \"2\"\n"                   // 11
                             "[Debug.Deeper]\n"                     // 12
                             "CellSearchRadiusDebug = \"5\"\n";     // 13
    const std::vector<std::string> unknown{
        "Quorvane: unknown setting Stray at line 1",
        "Quorvane: unknown setting GeneralMajor.StripingKeyOn at line 4",
        "Quorvane: unknown setting Generalmajor.ToggleKey at line 7",
        "Quorvane: unknown setting Theft.LogLevel at line 9",
        "Quorvane: unknown setting Debug.Deeper at line 12",
    };
    WriteFile(file);
    // Starting at level 2 closes the info and debug lines of the load itself, and the file sets 2
    // again, so the log holds the level line and the errors alone.
    PluginLogLevel.store(2);
    LogCapture log;
    LoadSettings();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"SetLogLevel: 2 => 2"} + unknown) << Joined(log.Lines());
    // The ToggleKey under the misspelled table did not reach the real setting, and neither did the
    // nested CellSearchRadiusDebug: both keep their defaults.
    EXPECT_EQ(StringSettings("GeneralMajor")["ToggleKey"], "O");
    EXPECT_EQ(IntSettings("Debug")["CellSearchRadiusDebug"], 20);

    // Errors follow the level the load sets, like every gated line.
    std::string quiet = file;
    // Only the level changes, from 2 to 3. The unknown keys come after the level line, so the new
    // level already applies to them and they disappear.
    quiet.replace(quiet.rfind("LogLevel = \"2\""), std::strlen("LogLevel = \"2\""), "LogLevel = \"3\"");
    WriteFile(quiet);
    log.Clear();
    LoadSettings();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"SetLogLevel: 3 => 3"});

    // The document a broken or missing file leaves behind is not this load's file.
    PluginLogLevel.store(0);
    // The unclosed header at the end makes the parse fail, although the unknown keys stand before
    // it. The next load finds no file at all. Level 0 is set first so that closed gates cannot be
    // the reason why no key is named.
    WriteFile(file + "[broken\n");
    log.Clear();
    LoadSettings();
    RemoveFile();
    LoadSettings();
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("unknown setting"), std::string::npos) << line;
    }
}

// The first load runs at level 0 and sets 2. The second logs its path and value lines while 2 is
// in force, so only the ungated level line remains.
TEST_F(SettingsFileTest, LevelSetByOneLoadGatesTheNext) {
    WriteFile(std::string(kTraditionalOff) + "[Debug]\nLogLevel = \"2\"\n");
    LoadSettings();
    LogCapture log;
    LoadSettings();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"SetLogLevel: 2 => 2"});
}

// The loader's own lines go through the gates of the level the previous load
// set; only the level line is written whatever the level.
TEST_F(SettingsFileTest, LoadLinesFollowTheLevelOfThePreviousLoad) {
    struct LevelCase {
        const char* level;
        std::vector<std::string> lines;
    };
    const std::string parseError = IntError("abc", "CorpseVisualEffect", "CorpseTimer");
    // The levels peel the lines away in turn. At -1 all are there; at 1 the value lines go, at 2
    // the path line as well, and at 3 the parse error too, which leaves the level line.
    const std::vector<LevelCase> cases{
        {"-1",
         {"Quorvane: path=Data/SFSE/Plugins/Quorvane.ini",
          DebugLine("GeneralMajor", "TraditionalLootingOnly", "false", "false"), parseError,
          DebugLine("Debug", "LogLevel", "-1", "-1"), "SetLogLevel: -1 => -1"}},
        {"1", {"Quorvane: path=Data/SFSE/Plugins/Quorvane.ini", parseError, "SetLogLevel: 1 => 1"}},
        {"2", {parseError, "SetLogLevel: 2 => 2"}},
        {"3", {"SetLogLevel: 3 => 3"}},
        {"5", {"SetLogLevel: 5 => 5"}},
    };
    for (const LevelCase& test : cases) {
        SCOPED_TRACE(test.level);
        ResetSettingsToDefaults();
        // The same file is loaded twice. The first load, not captured, puts the level in force,
        // and the second is the one whose lines are compared.
        WriteFile(std::string(kTraditionalOff) + "[CorpseVisualEffect]\nCorpseTimer = \"abc\"\n" +
                  "[Debug]\nLogLevel = \"" + test.level + "\"\n");
        LoadSettings();
        LogCapture log;
        LoadSettings();
        std::vector<std::string> expected = test.lines;
        // The lines in force are built from the store after the load and not written out in the
        // table, since they depend on the level being tested.
        if (std::stoi(test.level) <= 1) {
            const std::vector<std::string> effective = EffectiveLines(SnapshotStore());
            expected.insert(expected.end(), effective.begin(), effective.end());
        }
        EXPECT_EQ(log.Lines(), expected) << Joined(log.Lines());
        EXPECT_EQ(PluginLogLevel.load(), std::stoi(test.level));
    }
}

// A parse error names its place on the line after its report, as the parser counts it: lines and
// columns from 1, the column in characters. The plug-in's own refusals name the place of the byte their
// report gives. A file that is not read at all has no place.
TEST_F(SettingsFileTest, ParseErrorNamesItsLineAndColumn) {
    // The mark takes three bytes and no column, while the accented letter takes two bytes and
    // counts as one column. Together they tell a count of characters from a count of bytes.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string e = "\xC3\xA9";
    struct PlaceCase {
        const char* name;
        std::string file;
        std::optional<std::pair<int, int>> place;
    };
    // Columns can be counted by hand. In the second case 14 letters, " = " and "true" fill 21
    // columns, so the stray quote is at 22. The unclosed header has 13 characters, so its line end
    // is at 14. In the fourth case the second accented letter is character 20 of its line, though
    // its byte position is 21. Cases without a place either take it from the report or have none.
    const std::vector<PlaceCase> cases{
        {"an ini comment", ";ini comment\n[GeneralMajor]\n", std::pair{1, 1}},
        {"a quote after an unquoted value",
         "[GeneralMajor]\nTraditionalLootingOnly = \"false\"\nStrippingKeyOn = true\"\n", std::pair{3, 22}},
        {"an unclosed header", "[GeneralMajor\nStrippingKeyOn = \"true\"\n", std::pair{1, 14}},
        {"non-ASCII after a string with non-ASCII, behind a byte order mark",
         bom + "[GeneralMajor]\nStrippingKey = \"" + e + "\" " + e + "\n", std::pair{2, 20}},
        {"nesting past the limit",
         "[GeneralMajor]\nx" + Repeated(".a", kMaxSettingsNesting + 1) + " = \"v\"\n", std::nullopt},
        {"a folder in the file's place", "", std::nullopt},
    };
    for (const PlaceCase& test : cases) {
        SCOPED_TRACE(test.name);
        ResetSettingsToDefaults();
        RemoveFile();
        // An empty file text marks the folder case: a folder is created under the file's own name,
        // so there is something at the path that cannot be read as a file.
        if (test.file.empty()) {
            fs::create_directories(kPath);
        } else {
            WriteFile(test.file);
        }
        LogCapture log;
        LoadSettings();
        // Cleared before the checks, so the path is free for the next case whichever branch is
        // taken. remove_all handles a file and a folder alike.
        fs::remove_all(kPath);
        const auto report = std::find_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
            return line.rfind("Quorvane: Exception: ", 0) == 0;
        });
        ASSERT_NE(report, log.Lines().end()) << Joined(log.Lines());
        const auto place = std::find_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
            return line.rfind("Quorvane: error at line ", 0) == 0;
        });
        // Nothing was read from the folder, so a report is expected but no line naming a place.
        if (test.file.empty()) {
            EXPECT_EQ(place, log.Lines().end()) << Joined(log.Lines());
            continue;
        }
        // The place must come directly after its report, with no other line in between.
        ASSERT_EQ(place, report + 1) << Joined(log.Lines());
        std::pair<int, int> expected{0, 0};
        if (test.place) {
            expected = *test.place;
        } else {
            // The byte the report names, on the second line of this file (all ASCII).
            const std::smatch byte = [&] {
                std::smatch match;
                // The match refers to positions inside the report's text and does not copy them.
                // The text lies in the log, which outlives the match.
                std::regex_search(*report, match, std::regex("byte (\\d+) "));
                return match;
            }();
            ASSERT_FALSE(byte.empty()) << *report;
            expected = {2, std::stoi(byte[1]) - static_cast<int>(std::strlen("[GeneralMajor]\n")) + 1};
        }
        EXPECT_EQ(*place, "Quorvane: error at line " + std::to_string(expected.first) + ", column " +
                              std::to_string(expected.second));
    }
}

struct GateCase {
    const char* name;
    bool player;
    std::vector<const char*> open;
    bool shown;
};

// The message is held back without a loaded player, without a HUD and in the main menu. The pause
// menu and the console do not hold it back, although other work may stop while they are open.
TEST_F(SettingsFileTest, ParseErrorIsShownToThePlayerOnlyInPlay) {
    const std::vector<GateCase> cases{
        {"worker start, no game", false, {}, false},
        {"main menu", true, {"HUDMenu", "MainMenu"}, false},
        {"no HUD", true, {"PauseMenu"}, false},
        {"pause menu in play", true, {"HUDMenu", "PauseMenu"}, true},
        {"console in play", true, {"HUDMenu", "Console"}, true},
    };
    for (const GateCase& test : cases) {
        SCOPED_TRACE(test.name);
        ResetSettingsToDefaults();
        // A new world for each case keeps menus opened by one row from counting in the next.
        TestWorld ui;
        ui.SetPlayerLoaded(test.player);
        for (const char* menu : test.open) {
            ui.Open({menu});
        }
        ConsoleCapture console;
        WriteFile(";ini comment\n[GeneralMajor]\n");
        LoadSettings();
        std::vector<std::string> expected;
        if (test.shown) {
            // The command puts the text between quotes as a single argument, and exactly one
            // command is expected. In the other cases the list stays empty, so an unwanted message
            // fails as well.
            expected.push_back(std::string("cgf \"zzQuorvane.PrintMessage\" \"") + kMessageA + "\"");
        }
        EXPECT_EQ(console.Lines(), expected);

        // A missing file is only logged, whatever the menus.
        console.Clear();
        RemoveFile();
        LoadSettings();
        EXPECT_TRUE(console.Lines().empty());
    }
}

// Shapes of nesting at the top of a document, each n levels deep as the loader counts them (a header
// segment counts twice, since it may pass through an array of tables; the header itself two or three).
std::vector<std::pair<std::string, std::string>> NestedDocuments(std::size_t n) {
    // Integer division makes the halved shapes grow at every second n: for the table header, n = 8
    // gives 3 extra segments and n = 9 gives 4, but 7 also gives 3. The limit and the limit plus
    // one therefore yield different documents only while the limit is even. n must be at least 3,
    // because n - 3 is unsigned and would wrap around.
    return {
        {"dotted key", "x" + Repeated(".a", n) + " = \"v\"\n"},
        {"table header", "[a" + Repeated(".a", (n - 1) / 2) + "]\nx = \"v\"\n"},
        {"array of tables header", "[[a" + Repeated(".a", (n - 3) / 2) + "]]\nx = \"v\"\n"},
        {"arrays", "x = " + Repeated("[", n) + Repeated("]", n) + "\n"},
        {"inline tables", "x = " + Repeated("{a = ", n - 1) + "{}" + Repeated("}", n - 1) + "\n"},
        {"inline tables of dotted keys",
         "x = " + Repeated("{a.a = ", (n + 1) / 2) + "1" + Repeated("}", (n + 1) / 2) + "\n"},
        {"arrays over lines", "x = " + Repeated("[\n", n) + Repeated("]\n", n)},
    };
}

// Files that would have ended the game: each is refused like any broken file,
// with its message in the log and to the player, and the last good load stays.
TEST_F(SettingsFileTest, HostileFilesAreRefusedAndTheLastGoodLoadStays) {
    // The message for a file that was not read as text at all: too large, a pipe or a folder.
    // Files that are read but refused get the longer one, which points to the error message.
    constexpr const char* kMessageB = "There is an error in editing Quorvane.ini._ Loading of Quorvane.ini "
                                      "has been stopped and the contents "
                                      "of this file will not be reflected. _ If you are unsure, please "
                                      "re-download the file for this mod or "
                                      "otherwise restore it to its original state.";
    // The message is kept as a pointer, and the checks below compare it by address with kMessageB.
    // A case must therefore use one of the two named constants and not a literal with the same
    // words.
    struct HostileCase {
        std::string name;
        std::string file;
        const char* message;
    };
    // In the last case sizeof("#") is 2, its closing zero included, which the + 2 cancels. The
    // filler is then the limit less the first text, and with the "#" the file is exactly one byte
    // over the limit.
    std::vector<HostileCase> cases{
        {"100,000-segment dotted key", "a" + Repeated(".a", 99999) + " = \"x\"\n", kMessageA},
        {"40,000-segment table header", "[a" + Repeated(".a", 39999) + "]\n", kMessageA},
        {"100,000 nested arrays", "x = " + Repeated("[", 100000) + "\n", kMessageA},
        {"100,000 nested inline tables", "x = " + Repeated("{a=", 100000) + "\n", kMessageA},
        {"one byte over the size limit",
         std::string(kTraditionalOff) + "#" +
             std::string(kMaxSettingsFileBytes - sizeof("#") - std::strlen(kTraditionalOff) + 2, 'x'),
         kMessageB},
    };
    // One level past the limit is the closest refusal for each shape; DocumentsAtTheLimitsLoad
    // covers the same shapes right at the limit.
    for (const auto& [shape, text] : NestedDocuments(kMaxSettingsNesting + 1)) {
        cases.push_back({shape + " one level over the limit", text, kMessageA});
    }
    // Put in the file's place instead of its text; none of them is read.
    const std::vector<std::pair<std::string, std::function<void()>>> notFiles{
        {"a pipe without a writer", [] { ASSERT_EQ(mkfifo(kPath, 0600), 0); }},
        {"a folder", [] { fs::create_directory(kPath); }},
    };
    // These cases carry no text. Their name is the link back to the function that creates them, so
    // names must not be repeated among the cases.
    for (const auto& [name, make] : notFiles) {
        cases.push_back({name, "", kMessageB});
    }
    for (const HostileCase& test : cases) {
        SCOPED_TRACE(test.name);
        ResetSettingsToDefaults();
        // A good load comes first, with a value that differs from the default, so an unchanged
        // store afterwards means that the last load was kept and not that the defaults returned.
        WriteFile(std::string(kTraditionalOff) + "[CorpseVisualEffect]\nCorpseTimer = \"7\"\n");
        LoadSettings();
        const StoreSnapshot before = SnapshotStore();
        ASSERT_EQ(IntSettings("CorpseVisualEffect")["CorpseTimer"], 7);

        TestWorld ui;
        ui.SetPlayerLoaded(true);
        // With a player, the HUD and just the pause menu open, the message is allowed to reach the
        // player, which the console check below needs.
        ui.Open({"HUDMenu"});
        ui.Open({"PauseMenu"});
        ConsoleCapture console;
        const auto notFile = std::find_if(notFiles.begin(), notFiles.end(),
                                          [&](const auto& entry) { return entry.first == test.name; });
        if (notFile != notFiles.end()) {
            // The settings file written above has to go first, since neither a pipe nor a folder
            // can be created where a file already exists.
            RemoveFile();
            notFile->second();
        } else {
            WriteFile(test.file);
        }
        if (test.message == kMessageB && notFile == notFiles.end()) {
            // Confirms that the written file really is over the limit, so a slip in the filler
            // arithmetic is not mistaken for a failure of the loader.
            ASSERT_GT(fs::file_size(kPath), kMaxSettingsFileBytes);
        }
        LogCapture log;
        LoadSettings();
        EXPECT_TRUE(SettingsLoadFailed);
        EXPECT_EQ(SnapshotStore(), before);
        const std::string prefix =
            test.message == kMessageB ? "Quorvane: Exception: Unknown Error." : "Quorvane: Exception: ";
        const std::string suffix = std::string("\n") + test.message;
        // Counting the matching lines, and not just finding one, also catches a report that is
        // written twice.
        const auto reported =
            std::count_if(log.Lines().begin(), log.Lines().end(), [&](const std::string& line) {
                return line.rfind(prefix, 0) == 0 && line.size() > suffix.size() &&
                       line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
            });
        EXPECT_EQ(reported, 1) << Joined(log.Lines());
        EXPECT_EQ(console.Lines(),
                  std::vector<std::string>{std::string("cgf \"zzQuorvane.PrintMessage\" \"") + test.message +
                                           "\""});
        // The pipe must be gone before the next case: opening a pipe for writing waits for a
        // reader, so WriteFile would hang on it.
        fs::remove_all(kPath);
    }
}

// At the limits a document still loads: the deepest of every shape, and a file of exactly the size limit.
TEST_F(SettingsFileTest, DocumentsAtTheLimitsLoad) {
    std::vector<std::pair<std::string, std::string>> cases = NestedDocuments(kMaxSettingsNesting);
    const std::string setting = std::string(kTraditionalOff) + "[CorpseVisualEffect]\nCorpseTimer = \"7\"\n";
    // The 2 stands for the "#" and the final line break, so setting, filler and those two bytes
    // add up to exactly the limit. The size check after the loop reads the file of this case, so
    // it has to stay last.
    cases.push_back(
        {"size limit", setting + "#" + std::string(kMaxSettingsFileBytes - setting.size() - 2, 'x') + "\n"});
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ResetSettingsToDefaults();
        // The nested document goes first and the settings follow in tables of their own, so the 7
        // read below shows that parsing went on past the deep part.
        const std::string file = name == "size limit" ? text : text + setting;
        WriteFile(file);
        LogCapture log;
        LoadSettings();
        // The deep documents can fill the log with very long lines, so a failure shows no more
        // than the first 2000 characters.
        EXPECT_FALSE(SettingsLoadFailed) << Joined(log.Lines()).substr(0, 2000);
        EXPECT_EQ(IntSettings("CorpseVisualEffect")["CorpseTimer"], 7);
    }
    EXPECT_EQ(fs::file_size(kPath), kMaxSettingsFileBytes);
}

// The reading stack is chosen with room to spare: the deepest documents let through parse, and are taken
// apart, on a quarter of it.
TEST(SettingsReadingStack, FourTimesWhatTheDeepestDocumentNeeds) {
    for (const auto& [name, text] : NestedDocuments(kMaxSettingsNesting)) {
        SCOPED_TRACE(name);
        // Carries the input and the result through the single void pointer of the call. The lambda
        // captures nothing, so it cannot reach the loop's variables in any other way.
        struct Parse {
            const std::string* text;
            bool parsed = false;
        } parse{&text};
        ASSERT_TRUE(platform::RunOnOwnStack(
            kSettingsReadingStackBytes / 4,
            [](void* context) {
                auto* p = static_cast<Parse*>(context);
                try {
                    // The document is local to this block, so it is also destroyed on the small
                    // stack. That matters because taking apart a deep document may need deep
                    // recursion of its own.
                    toml::table document = toml::parse(*p->text);
                    p->parsed = !document.empty();
                } catch (const toml::parse_error&) {
                }
            },
            &parse));
        // A parse error is caught inside the callback and leaves parsed false, so it shows up here
        // as a failed check and not as an exception leaving the borrowed stack.
        EXPECT_TRUE(parse.parsed);
    }
}

// The file shipped in the mod archive holds exactly the built-in defaults.
TEST_F(SettingsFileTest, ShippedFileHoldsTheDefaults) {
    const fs::path shipped = fs::path(QUORVANE_SOURCE_DIR) / "package" / "Quorvane.ini";
    const toml::table document = toml::parse_file(shipped.string());
    std::size_t keys = 0;
    // Keys are counted per table, then each default is looked up by name. An equal count together
    // with a hit for each default means that the file has no extra key and lacks none.
    for (const auto& [category, node] : document) {
        ASSERT_TRUE(node.is_table()) << category.str();
        keys += node.as_table()->size();
    }
    EXPECT_EQ(keys, ExpectedDefaults().size());
    EXPECT_EQ(document.size(), ExpectedCategories().size());
    for (const SettingEntry& entry : ExpectedDefaults()) {
        // The value must be a string even for numbers and flags, since the loader ignores unquoted
        // values. The pointer is null for any other type and for a missing key.
        const toml::value<std::string>* value = document[entry.category][entry.name].as_string();
        ASSERT_NE(value, nullptr) << entry.category << "." << entry.name << " must be a string";
        EXPECT_EQ(value->get(), entry.text) << entry.category << "." << entry.name;
    }

    // The fixture's folder is still empty, so this load finds no file and gives the store that the
    // defaults and the override make. Loading the shipped file must end in the same store.
    LoadSettings();
    const StoreSnapshot withoutFile = SnapshotStore();
    ResetSettingsToDefaults();
    fs::create_directories(fs::path(kPath).parent_path());
    fs::copy_file(shipped, kPath);
    LogCapture log;
    LoadSettings();
    EXPECT_EQ(SnapshotStore(), withoutFile);
    EXPECT_EQ(SnapshotStore(), WithOverride(DefaultSnapshot()));
    EXPECT_FALSE(SettingsLoadFailed);
    // The shipped file must load without complaint: no number or form ID refused, and no key the
    // store does not know.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("can't parse"), std::string::npos) << line;
        EXPECT_EQ(line.find("is not a form ID"), std::string::npos) << line;
        EXPECT_EQ(line.find("unknown setting"), std::string::npos) << line;
    }

    // The lines in force follow the shipped file's order of tables and keys.
    std::vector<std::string> fileOrder;
    // The order is taken from the raw text, because the parsed table is sorted by key and no
    // longer knows how the file was arranged.
    std::ifstream in(shipped);
    std::string table;
    const std::regex header(R"(^\[(\w+)\]$)");
    // The opening quote is part of the pattern, so lines that do not start with a name and a
    // quoted value, such as comments, are passed over.
    const std::regex setting(R"(^(\w+) = ")");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, header)) {
            table = match[1];
        } else if (std::regex_search(line, match, setting)) {
            fileOrder.push_back(table + "." + std::string(match[1]));
        }
    }
    std::vector<std::string> effectiveOrder;
    for (const std::string& line : log.Lines()) {
        if (line.rfind("Quorvane: effective: ", 0) == 0) {
            // Cuts out the part between the prefix and " = ". In a line for Debug.LogLevel the
            // prefix takes 21 characters and " = " starts at 35, so 14 characters are kept: the
            // category, the dot and the name.
            effectiveOrder.push_back(line.substr(std::strlen("Quorvane: effective: "),
                                                 line.find(" = ") - std::strlen("Quorvane: effective: ")));
        }
    }
    EXPECT_EQ(effectiveOrder, fileOrder);
    // The shipped file leaves the looting flag on, so the final lines must show the forced values
    // and not the texts of the file. They are also the last lines, so nothing follows them.
    EXPECT_EQ(
        std::vector<std::string>(log.Lines().end() - static_cast<std::ptrdiff_t>(ExpectedDefaults().size()),
                                 log.Lines().end()),
        EffectiveLines(WithOverride(DefaultSnapshot())));
}

// Without memory for the lines that close a load, those lines are left out and nothing else: the
// values, the override and the level are in place, and the load itself reports no failure.
TEST_F(SettingsFileTest, AFailedAllocationInTheClosingLinesDropsOnlyThem) {
    // The misspelled key is there on purpose: it gives the load an unknown-setting line to
    // compose, so failures are tried in that part of the closing lines as well.
    WriteFile(std::string(kTraditionalOff) +
              "StripingKeyOn = \"true\"\n[GeneralMinor]\nTimePerFrame = \"70\"\n");
    LoadSettings();
    const StoreSnapshot loaded = SnapshotStore();
    std::size_t inClosingLines = 0;
    // Each round fails a later allocation than the one before. The loop ends when the call reports
    // that no allocation was made to fail, which means the load has fewer of them than nth.
    for (std::size_t nth = 0; nth < 20000; ++nth) {
        ResetSettingsToDefaults();
        PluginLogLevel.store(0);
        LogCapture log;
        if (!RunWithFailedAllocation(nth, [] { LoadSettings(); })) {
            break;
        }
        // Only the runs whose failure came after the level line were in the closing lines.
        if (!log.Contains("SetLogLevel: 0 => 0")) {
            // Without the level line the failure struck earlier, where other results are allowed;
            // ALoadSurvivesEachFailedAllocation deals with those.
            continue;
        }
        ++inClosingLines;
        ASSERT_EQ(SnapshotStore(), loaded) << "failed allocation " << nth;
        ASSERT_EQ(PluginLogLevel.load(), 0);
        // A load that gave up as a whole would say so in the log. Here the missing memory may cost
        // closing lines and nothing more.
        for (const std::string& line : log.Lines()) {
            ASSERT_EQ(line.find("stopped by an exception"), std::string::npos) << line;
        }
    }
    // Shows that the loop really reached the closing lines. If the level line were reworded, each
    // round would be skipped and the checks above would never run.
    EXPECT_GT(inClosingLines, 10u);
}

// Every allocation of a load fails in turn, on whichever thread it is made (the file is parsed on a thread of
// its own), once or for good: the load returns, and the next load with memory brings the file in whole. A
// file refused before the parse has its report composed while memory fails too.
TEST_F(SettingsFileTest, ALoadSurvivesEachFailedAllocation) {
    // An upper bound, so that a load which never runs out of allocations to fail cannot keep the
    // test going for ever.
    constexpr std::size_t kEnoughRuns = 20000;
    // The override applies whether or not the file was read, so one good load after a stopped one brings
    // back the whole store.
    const std::string good = "[GeneralMajor]\nTraditionalLootingOnly = \"true\"\nStrippingKeyOn = \"true\"\n"
                             "[CorpseVisualEffect]\nCorpseTimer = \"7\"\n[Debug]\nLogLevel = \"0\"\n";
    // The bare accented key makes the parser path refuse this document, so its rounds also cover
    // the composing of a report.
    const std::string refused = "[GeneralMajor]\nTraditionalLootingOnly = \"true\"\n\xC3\xA9 = \"1\"\n";
    for (const std::string& file : {good, refused}) {
        WriteFile(file);
        ResetSettingsToDefaults();
        LoadSettings();
        const StoreSnapshot loaded = SnapshotStore();
        // Whether an undisturbed load of this file fails is recorded first: false for the good
        // file and true for the refused one. The load after each disturbed one must give the same
        // answer.
        const bool loadFails = SettingsLoadFailed;
        std::size_t reached = 0;
        for (std::size_t nth = 0; nth < kEnoughRuns; ++nth) {
            ResetSettingsToDefaults();
            LogCapture discard;
            // Even rounds pass false and odd rounds true, so single and lasting failures take
            // turns along the load instead of both being tried at the same allocation. The scope
            // covers the parsing thread too.
            if (!RunWithFailedAllocation(
                    nth, [] { LoadSettings(); }, nth % 2 == 1, AllocationScope::kEveryThread)) {
                break;
            }
            ++reached;
            // A second load with memory available, and no reset before it: whatever the stopped
            // load left half done must not keep this one from reaching the full result.
            LoadSettings();
            ASSERT_EQ(SnapshotStore(), loaded) << "failed allocation " << nth << " of\n" << file;
            ASSERT_EQ(SettingsLoadFailed, loadFails) << "failed allocation " << nth << " of\n" << file;
        }
        // The lower bound shows that failures really were injected; the upper one shows that the
        // loop ended because the load ran through, and not because it hit the cap.
        EXPECT_GT(reached, 20u) << file;
        EXPECT_LT(reached, kEnoughRuns) << file;
    }
}

} // namespace
