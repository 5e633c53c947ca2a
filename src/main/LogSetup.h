#pragma once
// The one log of the plug-in: Documents/My Games/Starfield/SFSE/Logs/<name>.log,
// installed as spdlog's default logger "global log". Each start begins a new
// file; the previous session's is kept as <name>.1.log and the one before as
// <name>.2.log. A file that outgrows kLogFileBytes during a session moves aside
// the same way, so the plug-in's log files stay within three times that bound.

#include <cstddef>
#include <string_view>

namespace plugin {

inline constexpr std::size_t kLogFileBytes = std::size_t{32} * 1024 * 1024;
inline constexpr std::size_t kKeptLogFiles = 2;

void SetupLog(std::string_view name, std::string_view versionText);

} // namespace plugin
