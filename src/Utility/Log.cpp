#include "Utility/Log.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

std::atomic<std::int32_t> PluginLogLevel{0};

namespace {
constexpr std::int32_t kErrorThreshold = 2;
constexpr std::int32_t kInfoThreshold = 1;
constexpr std::int32_t kDebugThreshold = 0;

void PassAtOrBelow(std::int32_t threshold, std::string_view message) {
    if (PluginLogLevel.load() <= threshold) {
        Notification(message);
    }
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Every plug-in line carries this one location, whoever composed it.
void WriteLine(std::string_view message) {
    spdlog::default_logger_raw()->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION},
                                      spdlog::level::info,
                                      // Finished text, handed over as it is: never read as a format again.
                                      spdlog::string_view_t(message.data(), message.size()));
}
} // namespace

void Notification(std::string_view message) {
    // A listing line's own indent is made of tabs; only what follows it can carry outside text.
    const std::size_t indent = std::min(message.find_first_not_of('\t'), message.size());
    const std::string_view text = message.substr(indent);
    if (std::none_of(text.begin(), text.end(), IsControl)) {
        WriteLine(message);
        return;
    }
    WriteLine(std::string(message.substr(0, indent)) + EscapeForLog(text));
}

void LogInfoWithBreaks(std::string_view message) {
    if (PluginLogLevel.load() <= kInfoThreshold) {
        WriteLine(message);
    }
}

void LogError(std::string_view message) {
    PassAtOrBelow(kErrorThreshold, message);
}

void LogInfo(std::string_view message) {
    PassAtOrBelow(kInfoThreshold, message);
}

void LogDebug(std::string_view message) {
    PassAtOrBelow(kDebugThreshold, message);
}

void SetPluginLogLevel(std::int32_t level) {
    // Composed first: a line that cannot be made leaves the level as it was, with the settings it came from.
    const std::string line = fmt::format("SetLogLevel: {} => {}", level, level);
    PluginLogLevel.store(level);
    Notification(line);
}

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!IsControl(c)) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += fmt::format("\\x{:02x}", byte);
        }
    }
    return out;
}

void LogCaughtException(std::string_view where) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            LogError("{}: stopped by an exception: {}", where, error.what());
        } catch (...) {
            LogError("{}: stopped by an unknown exception", where);
        }
    } catch (...) {
        // Composing the report needed memory that is not there; the caller goes on without it.
    }
}
