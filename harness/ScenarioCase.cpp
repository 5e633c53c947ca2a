// A scenario file played through the real DLL: the sim's engine drives the
// frames and judges the expectations, exactly as the native runner does; the
// loading is this process's, as the game and the loader would do it.
#include "Cases.h"
#include "Lockstep.h"
#include "PluginLoader.h"
#include "ScenarioEngine.h"
#include "ScenarioPlay.h"
#include "World.h"

#include <cstdio>
#include <iostream>

namespace harness {
namespace {

// Answers an empty string on success, otherwise the reason. The steps are chained with &&, so the
// first failure stops the rest and its `why` is the one reported. The imports are patched after
// mapping but before CallLoad, so the load function already runs against the replacements.
std::string StartThroughLoader(PluginLoader& loader, ImportRedirect prepare) {
    std::string why;
    const bool ready =
        loader.Map(Setup().dll, why) && loader.CheckExports(why) && loader.CheckVersionRecord(why) &&
        loader.RedirectImport("kernel32.dll", "Sleep", reinterpret_cast<const void*>(&sim::ProcessSleep),
                              true, why) &&
        loader.RedirectImport("kernel32.dll", "SleepEx", reinterpret_cast<const void*>(&sim::ProcessSleepEx),
                              true, why) &&
        loader.RedirectImport("user32.dll", "GetKeyState",
                              reinterpret_cast<const void*>(&sim::ProcessKeyState), true, why) &&
        loader.RedirectImport("shell32.dll", "SHGetKnownFolderPath", DocumentsFolderReplacement(), true,
                              why) &&
        (!prepare || prepare(loader, why));
    if (!ready) {
        return why;
    }
    if (!loader.CallLoad(true, why)) {
        return "SFSEPlugin_Load answered false" + (why.empty() ? "" : ": " + why);
    }
    return "";
}

} // namespace

// The engine prints "FAIL <file>: <why>"; the last such line is the verdict.
std::string FailureOfScenario(const std::string& file) {
    // Stays the answer when the output holds no FAIL line.
    std::string failure = "the scenario failed without saying why";
    for (const std::string& line : ReadLines(Setup().folder / "stdout.txt")) {
        if (line.rfind("FAIL ", 0) == 0) {
            failure = line.substr(5);
        }
    }
    // With the file "a.txt", the line "FAIL a.txt: no armor" was cut to "a.txt: no armor" above
    // and becomes "no armor" here.
    const std::string named = file + ": ";
    return failure.rfind(named, 0) == 0 ? failure.substr(named.size()) : failure;
}

int PlayScenarioWithDll(const sim::Scenario& scenario, PluginLoader& loader,
                        const sim::FrameObserver& observe, ImportRedirect prepare) {
    // Carries a failure from one callback to the other: writing the library returns nothing, so
    // its error waits here until `load` reports it instead of starting the plug-in.
    std::string libraryError;
    sim::PluginHost host;
    host.writeAddressLibrary = [&] {
        std::vector<std::uint8_t> file;
        // The current world is asked for when the callback runs, not when it is set up, since the
        // library's entries come from that world's operations.
        if (GoodLibrary(EntriesFor(sim::World::Current()->Operations()), file, libraryError)) {
            WriteFile(LibraryPath(Setup().platform), file, libraryError);
        }
    };
    host.load = [&]() -> std::string {
        return libraryError.empty() ? StartThroughLoader(loader, prepare) : libraryError;
    };
    host.send = [&](std::uint32_t type) { loader.Send(type); };
    return sim::PlayScenarioThrough(scenario, false, host, observe);
}

void PlayScenario(const CaseDescription& testCase) {
    sim::Scenario scenario;
    try {
        scenario = sim::LoadScenario(testCase.argument);
    } catch (const std::exception& error) {
        // Finish has to end the case here, or the lines below would play an empty scenario.
        Finish(std::string("malformed scenario: ") + error.what());
    }
    PluginLoader loader;
    const int code = PlayScenarioWithDll(scenario, loader, {}, nullptr);
    // Both output layers are flushed because FailureOfScenario reads the verdict back from
    // stdout.txt, and a FAIL line still in a buffer would be missed.
    std::cout.flush();
    std::fflush(stdout);
    if (code == 2) {
        Finish("the scenario's world cannot be built (see stderr.txt)");
    }
    Finish(code == 0 ? "" : FailureOfScenario(scenario.path));
}

} // namespace harness
