#pragma once
// The one way the plug-in stops the game: only at start-up, only when it cannot
// run at all (no loader interface, any address-library problem).

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace host {

// Logs the message at critical level, shows "{file}({line}): {message}" in a
// message box captioned with the library's file name, and ends the process
// with exit code 1.
[[noreturn]] void FatalReport(std::string_view message,
                              std::source_location where = std::source_location::current());

// The box text: the failing check's source path cut to what follows its first
// folder named include or src, its line, then the message.
std::string FatalReportText(std::string_view file, std::uint32_t line, std::string_view message);

} // namespace host
