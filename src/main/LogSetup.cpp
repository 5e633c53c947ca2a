#include "main/LogSetup.h"

#include "main/Identity.h"
#include "platform/Platform.h"

#include <filesystem>
#include <memory>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <system_error>

namespace plugin {
namespace {
using Sink = spdlog::sinks::rotating_file_sink_mt;

std::filesystem::path LogPath(std::string_view name) {
    // An empty Documents folder leaves the path relative to the current folder.
    return platform::DocumentsFolder() / "My Games" / "Starfield" / "SFSE" / "Logs" /
           (std::string(name) + ".log");
}

std::shared_ptr<Sink> OpenSink(const std::filesystem::path& path) {
    // The path's own encoding: on Windows wide, so a Documents folder outside
    // the ANSI code page still gets its log.
    const spdlog::filename_t file = path.native();
    try {
        return std::make_shared<Sink>(file, kLogFileBytes, kKeptLogFiles, true);
    } catch (const spdlog::spdlog_ex&) {
        // An older file could not be moved aside (held open by another program,
        // say): this session starts the file afresh instead and still rotates.
    }
    std::error_code ignored;
    std::filesystem::resize_file(path, 0, ignored);
    return std::make_shared<Sink>(file, kLogFileBytes, kKeptLogFiles, false);
}

std::shared_ptr<spdlog::logger> MakeLogger(const std::filesystem::path& path) {
    try {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        auto sink = OpenSink(path);
        sink->set_pattern("[%D %T][%l](%s:%#) %v");
        return std::make_shared<spdlog::logger>("global log", std::move(sink));
    } catch (...) {
        // No file: the plug-in still runs and logs nowhere.
        return std::make_shared<spdlog::logger>("global log");
    }
}
} // namespace

void SetupLog(std::string_view name, std::string_view versionText) {
    auto logger = MakeLogger(LogPath(name));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
    SPDLOG_INFO("Logger init - {} {}", kGameName, versionText);
}

} // namespace plugin
