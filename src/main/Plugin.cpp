// The loader's entry points: the version record, the load function, and the
// listener that hooks the menu sink into the game's UI.

#include "host/Loader.h"
#include "main/Identity.h"
#include "main/LoaderState.h"
#include "main/LogSetup.h"
#include "main/OpeningLines.h"
#include "platform/Platform.h"
#include "schedule/SinkRegistration.h"
#include "schedule/Worker.h"

#include <spdlog/spdlog.h>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#define QUORVANE_EXPORT
#else
// Keeps the two entry points visible to a symbol lookup even when the library is built with hidden
// visibility.
#define QUORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
// Evaluated at compile time for the constinit record below, so a name or author longer than its
// array stops the build instead of writing past it.
constexpr SFSE::PluginVersionData MakeVersionRecord() {
    // The braces zero the whole record. The loops below stop before copying the '\0', so the
    // terminator of each text comes from here.
    SFSE::PluginVersionData record{};
    record.dataVersion = 1;
    record.pluginVersion = plugin::kRecordVersion;
    for (std::size_t i = 0; plugin::kName[i] != '\0'; ++i) {
        record.pluginName[i] = plugin::kName[i];
    }
    for (std::size_t i = 0; plugin::kAuthor[i] != '\0'; ++i) {
        record.author[i] = plugin::kAuthor[i];
    }
    record.compatibleVersions[0] = SFSE::PackRuntimeVersion(1, 9, 71, 0);
    return record;
}

// Passes on every message type unfiltered; RegisterSinkAtLoaderMessage gets the type alone, none
// of the message's data.
void OnLoaderMessage(SFSE::MessagingInterface::Message* message) {
    if (message) {
        RegisterSinkAtLoaderMessage(message->type);
    }
}

bool RegisterListener(const plugin::LoaderState& loader) {
    // A missing messaging interface is a refused registration.
    const auto* messaging = loader.messaging;
    // The order matters: the interface, then its function pointer, is tested before the call.
    return messaging && messaging->RegisterListener &&
           messaging->RegisterListener(loader.pluginHandle, plugin::kLoaderName, &OnLoaderMessage);
}
} // namespace

extern "C" {

// constinit puts the finished record in the library's image, so it can be read before any
// constructor or function here has run.
QUORVANE_EXPORT constinit SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

QUORVANE_EXPORT bool SFSEPlugin_Load(const SFSE::LoadInterface* loader) {
    platform::PrepareForMemoryExhaustion();
    // Must precede RegisterListener, which takes the messaging interface and plug-in handle from
    // this state.
    plugin::InitLoader(loader);
    const std::string versionText = std::to_string(plugin::kVersion);
    plugin::SetupLog(plugin::kName, versionText);
    SPDLOG_INFO("{} v{} loaded", plugin::kName, plugin::kVersion);
    plugin::LogOpeningLines();
    // Tested before the worker starts: that thread is detached and could not be called back after
    // a refused load.
    if (!RegisterListener(plugin::Loader())) {
        SPDLOG_ERROR("Failed to register messaging listener for {}", plugin::kLoaderName);
        return false;
    }
    platform::StartThread(&WorkerThreadMain);
    return true;
}

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
#endif

} // extern "C"
