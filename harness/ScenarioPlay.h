#pragma once
// Playing a scenario through the real DLL, for the cases that do it with a
// twist of their own (ExhaustionCase.cpp).

#include "PluginLoader.h"
#include "Scenario.h"
#include "ScenarioEngine.h"

#include <string>

namespace harness {

// Redirects more of the plug-in's imports after the clock, keyboard and
// Documents ones; false, with why, when it cannot.
using ImportRedirect = bool (*)(const PluginLoader& loader, std::string& why);

// Maps the DLL, redirects its imports (then `prepare`'s), loads it as the
// loader does and plays the scenario to its end; PlayScenarioThrough's answer.
int PlayScenarioWithDll(const sim::Scenario& scenario, PluginLoader& loader,
                        const sim::FrameObserver& observe, ImportRedirect prepare);

// The reason the scenario engine printed for the last failure.
std::string FailureOfScenario(const std::string& file);

} // namespace harness
