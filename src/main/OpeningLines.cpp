#include "main/OpeningLines.h"

#include "host/AddressLibrary.h"
#include "main/BuildCommit.h"
#include "main/Identity.h"

#include <spdlog/spdlog.h>

namespace plugin {

namespace {
void WriteOpeningLines() {
    SPDLOG_INFO("{} version {}, build {}", kName, kVersionText, kBuildCommit);
    // The table is loaded at library load, before the loader calls us; without it no
    // operation could have been resolved, so the fallback only keeps the lines whole.
    const auto source = REL::IDDatabase::get().loadedFrom();
    if (!source) {
        SPDLOG_INFO("Game version {}, platform {}", REL::Module::get().version().string(),
                    REL::PlatformName(REL::DetectPlatform()));
        SPDLOG_INFO("Address library file: none read");
        return;
    }
    SPDLOG_INFO("Game version {}, platform {}", source->version.string(),
                REL::PlatformName(source->platform));
    SPDLOG_INFO("Address library file {}", REL::database::PathText(source->path));
}
} // namespace

void LogOpeningLines() {
    // Lines a failed allocation cannot compose are left out; the start goes on.
    try {
        WriteOpeningLines();
    } catch (...) {
    }
}

} // namespace plugin
