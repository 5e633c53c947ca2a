#include "main/LogSetup.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "main/Identity.h"
#include "platform/Platform.h"

namespace plugin {
namespace {
std::filesystem::path LogPath(std::string_view name) {
    // An empty Documents folder leaves the path relative to the current folder.
    return platform::DocumentsFolder() / "My Games" / "Starfield" / "SFSE" / "Logs" / (std::string(name) + ".log");
}

std::shared_ptr<spdlog::logger> MakeLogger(const std::filesystem::path& path) {
    try {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // The path's own encoding: on Windows wide, so a Documents folder outside
        // the ANSI code page still gets its log.
        const spdlog::filename_t file = path.native();
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
        sink->set_pattern("[%D %T][%l](%s:%#) %v");
        return std::make_shared<spdlog::logger>("global log", std::move(sink));
    } catch (...) {
        // No file: the plug-in still runs and logs nowhere.
        return std::make_shared<spdlog::logger>("global log");
    }
}
}  // namespace

void SetupLog(std::string_view name, std::string_view versionText) {
    auto logger = MakeLogger(LogPath(name));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
    SPDLOG_INFO("Logger init - {} {}", kGameName, versionText);
}

}  // namespace plugin
