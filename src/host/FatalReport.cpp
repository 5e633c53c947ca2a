/*
 * Logs a fatal message with its full source location, then shows it in a box with the path
 * shortened and ends the process. Logging comes first because nothing after the box call runs.
 */
#include "host/FatalReport.h"

#include "platform/Platform.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace host {
namespace {
std::string_view TrimmedSourcePath(std::string_view path) {
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        // The last component is the file's own name and is never compared; without a matching
        // folder the whole path is returned.
        if (end == std::string_view::npos) {
            break;
        }
        const std::string_view folder = path.substr(start, end - start);
        // The first match wins: "a/include/src/x.h" gives "src/x.h".
        if (folder == "include" || folder == "src") {
            return path.substr(end + 1);
        }
        start = end + 1;
    }
    return path;
}
} // namespace

std::string FatalReportText(std::string_view file, std::uint32_t line, std::string_view message) {
    return fmt::format("{}({}): {}", TrimmedSourcePath(file), line, message);
}

void FatalReport(std::string_view message, std::source_location where) {
    // The message goes in as an argument, so braces in it are not read as format fields.
    spdlog::default_logger_raw()->log(
        spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()},
        spdlog::level::critical, "{}", message);
    platform::ShowFatalAndExit(platform::OwnLibraryFileName(),
                               FatalReportText(where.file_name(), where.line(), message));
}

} // namespace host
