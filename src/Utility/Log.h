#pragma once
// The plug-in's log filter: one sink and three level gates in front of it.
// A gate takes a finished text, or a format and its arguments, which it composes
// first: the text is made whether or not the level lets it through.

#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>

// Read by every thread that logs; written by the settings load. Atomic, so a
// reader on another thread sees the old or the new level, never a torn one.
extern std::atomic<std::int32_t> PluginLogLevel;

// Writes the text at info level to the default logger, its control characters
// escaped (EscapeForLog) but for a leading indent of tabs: text from the game or
// the settings file, which every kind of line may carry, can never forge a line
// of its own.
void Notification(std::string_view message);

void LogError(std::string_view message); // passes at level 2 or less
void LogInfo(std::string_view message);  // passes at level 1 or less
void LogDebug(std::string_view message); // passes at level 0 or less
// LogInfo for the few reports whose line breaks are their own (the settings
// file's exception lines): written as given, so any outside text in them must
// have been put through EscapeForLog.
void LogInfoWithBreaks(std::string_view message);

// The gates above for a message still to be composed; the format is checked
// against its arguments when the call is compiled.
template <typename... Args> void LogError(fmt::format_string<Args...> format, Args&&... args) {
    LogError(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <typename... Args> void LogInfo(fmt::format_string<Args...> format, Args&&... args) {
    LogInfo(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <typename... Args> void LogDebug(fmt::format_string<Args...> format, Args&&... args) {
    LogDebug(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <typename... Args> void LogInfoWithBreaks(fmt::format_string<Args...> format, Args&&... args) {
    LogInfoWithBreaks(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// Stores the level and writes "SetLogLevel: {} => {}" ungated.
void SetPluginLogLevel(std::int32_t level);

// Text as it may stand in a log line: control characters (below 0x20, and 0x7F)
// become \n, \r, \t or \xNN; everything else, a backslash too, stays. Console
// lines never take this: they carry text byte for byte.
std::string EscapeForLog(std::string_view text);

// Inside a catch block: writes with LogError what stopped `where` and what was
// thrown. A report that cannot be composed (no memory left) is dropped.
void LogCaughtException(std::string_view where) noexcept;
