#include "Utility/Log.h"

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
    PluginLogLevel.store(level);
    Notification(fmt::format("SetLogLevel: {} => {}", level, level));
}
