#pragma once
// Reading Data/SFSE/Plugins/Quorvane.ini (a TOML document of strings) into the store.

#include <cstddef>
#include <cstdint>
#include <string>
#include <toml++/toml.h>

// Far beyond any real settings file (a few KB, two levels deep), far below what
// would stall a pause or exhaust the reading stack. A larger file is refused
// unread, a deeper one unparsed.
constexpr std::uintmax_t kMaxSettingsFileBytes = 1024 * 1024;
constexpr std::size_t kMaxSettingsNesting = 128;
// The file is read and parsed on a thread with this stack, whatever the caller's
// thread has left. The deepest document let through, in every shape, parses in
// a quarter of it in the sanitised test build (tests/config).
constexpr std::size_t kSettingsReadingStackBytes = 4 * 1024 * 1024;

extern toml::table SettingsDocument; // replaced whole by a successful parse
extern bool SettingsLoadFailed;      // true while the last parse failed

void LoadSettings(); // never throws
void ReadSettingsFile();
void ReadBoolSetting(std::string category, std::string name);
void ReadStringSetting(std::string category, std::string name);
void ReadIntSetting(std::string category, std::string name);
void ApplyTraditionalLootingOnly();
