/*
 * Asks the loader once for the plug-in's handle and four interfaces and keeps the answers in one
 * shared state. InitLoader fills it under the mutex, going through Query for each interface.
 * Loader returns a reference to it without locking, so readers must come after InitLoader has
 * finished.
 */
#include "main/LoaderState.h"

#include "host/FatalReport.h"

#include <mutex>
#include <spdlog/spdlog.h>

namespace plugin {
namespace {
// The interface versions this plug-in was written against.
constexpr std::uint32_t kMessagingVersion = 1;
constexpr std::uint32_t kTrampolineVersion = 1;
constexpr std::uint32_t kMenuVersion = 2;
constexpr std::uint32_t kTaskVersion = 1;

std::mutex lock;
LoaderState state;

template <class Interface>
Interface* Query(const SFSE::LoadInterface* loader, std::uint32_t id, std::uint32_t builtFor) {
    // A null answer is passed on without a warning, so users of the stored pointers must check
    // them.
    auto* answer = loader->QueryInterface ? static_cast<Interface*>(loader->QueryInterface(id)) : nullptr;
    if (answer && answer->interfaceVersion > builtFor) {
        // The log file does not exist yet: this reaches the console logger only.
        SPDLOG_WARN("interface definition is out of date");
    }
    return answer;
}
} // namespace

void InitLoader(const SFSE::LoadInterface* loader) {
    if (!loader) {
        host::FatalReport("interface is null");
    }
    std::lock_guard guard(lock);
    // A repeated call changes nothing: the first handle and pointers stay.
    if (state.initialised) {
        return;
    }
    state.pluginHandle = loader->GetPluginHandle ? loader->GetPluginHandle() : 0;
    state.messaging =
        Query<SFSE::MessagingInterface>(loader, SFSE::LoadInterface::kMessaging, kMessagingVersion);
    state.trampoline =
        Query<SFSE::VersionedInterface>(loader, SFSE::LoadInterface::kTrampoline, kTrampolineVersion);
    state.menu = Query<SFSE::VersionedInterface>(loader, SFSE::LoadInterface::kMenu, kMenuVersion);
    state.task = Query<SFSE::VersionedInterface>(loader, SFSE::LoadInterface::kTask, kTaskVersion);
    state.initialised = true;
}

const LoaderState& Loader() {
    return state;
}

} // namespace plugin
