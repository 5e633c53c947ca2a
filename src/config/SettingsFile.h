#pragma once
// Reading Data/SFSE/Plugins/Quorvane.ini (a TOML document of strings) into the store.

#include <string>
#include <toml++/toml.h>

extern toml::table SettingsDocument; // replaced whole by a successful parse
extern bool SettingsLoadFailed;      // true while the last parse failed

void LoadSettings(); // never throws
void ReadSettingsFile();
void ReadBoolSetting(std::string category, std::string name);
void ReadStringSetting(std::string category, std::string name);
void ReadIntSetting(std::string category, std::string name);
void ApplyTraditionalLootingOnly();
