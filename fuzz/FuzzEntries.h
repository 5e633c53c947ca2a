#pragma once
// One entry per reader of outside input, shared by the libFuzzer targets and
// the corpus replay test. Each answers an empty text when the input left every
// invariant standing, otherwise a description of what broke.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The bytes as Quorvane.ini, through the whole settings load.
std::string CheckSettingsFile(const std::uint8_t* data, std::size_t size);

// The first byte picks a setting, the rest is its string value in the file,
// read by that setting's value reader alone.
std::string CheckSettingValue(const std::uint8_t* data, std::size_t size);

// The bytes as an address library file: decoded and looked up, or refused.
std::string CheckAddressLibrary(const std::uint8_t* data, std::size_t size);

// Fuzzed form IDs, numbers and texts through every command function; each line
// the console receives must parse back to the same command and arguments.
std::string CheckConsoleLines(const std::uint8_t* data, std::size_t size);

// The bytes as a scenario file: read, or refused with a ScenarioError; never a
// crash, and nothing accepted that the runner would have to skip.
std::string CheckScenarioFile(const std::uint8_t* data, std::size_t size);

// Sends the plug-in's log nowhere, so the targets spend their time reading input.
void SilenceLog();

} // namespace fuzz
