#pragma once
// Playing one scenario in this process, whatever loads the plug-in: the native
// runner dlopens Quorvane.so, the Windows harness maps Quorvane.dll. Both play
// the same files through this one engine, so they judge them alike.

#include "Scenario.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sim {

// The loader's part, supplied by the host process.
struct PluginHost {
    // Writes the address library for this executable under the current folder.
    std::function<void()> writeAddressLibrary;
    // Loads and starts the plug-in; an error text, empty on success.
    std::function<std::string()> load;
    // Delivers a loader message of that type.
    std::function<void(std::uint32_t)> send;
};

// Called at every frame boundary, after that frame's steps, with the frame's number.
using FrameObserver = std::function<void(const World& world, std::uint64_t frame)>;

// In this process, which must be fresh: plays one scenario to its end and
// prints PASS or FAIL. Answers 0 when everything held, 1 otherwise, 2 when the
// world cannot be built.
int PlayScenarioThrough(const Scenario& scenario, bool quiet, const PluginHost& host,
                        const FrameObserver& observe = {});

} // namespace sim
