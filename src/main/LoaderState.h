#pragma once
// What the plug-in keeps of the loader for its lifetime. Written once by
// SFSEPlugin_Load on the loader's thread, before the worker exists.

#include "host/Loader.h"

#include <cstdint>

namespace plugin {

struct LoaderState {
    std::uint32_t pluginHandle = 0;
    SFSE::MessagingInterface* messaging = nullptr;
    SFSE::VersionedInterface* trampoline = nullptr;
    SFSE::VersionedInterface* menu = nullptr;
    SFSE::VersionedInterface* task = nullptr;
    bool initialised = false;
};

// Takes the handle and the four interfaces, once; a null interface is a fatal
// report. Newer interfaces than the plug-in was built for are warned about.
void InitLoader(const SFSE::LoadInterface* loader);

const LoaderState& Loader();

} // namespace plugin
