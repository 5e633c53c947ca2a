#include "Utility/Log.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <exception>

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
} // namespace

void Notification(std::string_view message) {
    // Every plug-in line carries this location, whoever composed it.
    spdlog::default_logger_raw()->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION},
                                      spdlog::level::info, "{}", message);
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
        if (byte >= 0x20 && byte != 0x7F) {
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
            LogError(fmt::format("{}: stopped by an exception: {}", where, EscapeForLog(error.what())));
        } catch (...) {
            LogError(fmt::format("{}: stopped by an unknown exception", where));
        }
    } catch (...) {
        // Composing the report needed memory that is not there; the caller goes on without it.
    }
}
