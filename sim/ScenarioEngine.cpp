#include "ScenarioEngine.h"

#include "Latency.h"
#include "Lockstep.h"

#include <chrono>
#include <condition_variable>
#include <fmt/format.h>
#include <iostream>
#include <mutex>
#include <optional>

namespace sim {
namespace {

// The game's own start-up: out of the main menu, through a loading screen, into the HUD.
void Boot(World& world) {
    if (!world.MenuOpen("MainMenu")) {
        world.OpenMenu("MainMenu");
    }
    world.CloseMenu("MainMenu");
    world.OpenMenu("LoadingMenu");
    world.CloseMenu("LoadingMenu");
    world.OpenMenu("HUDMenu");
}

// The loader's messages, with the UI built where the order puts it: the real loader sends 0 and 1
// before the game's WinMain builds its UI, and 2 and 3 when the data load ends.
void SendLoaderMessages(LoaderOrder order, World& world, const PluginHost& host) {
    if (order == LoaderOrder::kUIAtMessageZero) {
        host.send(0);
        return;
    }
    host.send(0);
    host.send(1);
    if (order != LoaderOrder::kUIAfterAllMessages) {
        world.SetUIExists(true);
    }
    if (order == LoaderOrder::kRealMainMenuOpen) {
        world.OpenMenu("MainMenu");
    }
    host.send(2);
    host.send(3);
    world.SetUIExists(true);
}

struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> failure;
    std::uint64_t frame = 0;
    std::optional<ItemLedger> ledger; // latency mode
};

// Latency mode: the ledger at every boundary, and at the end what a slow script must leave settled.
std::optional<std::string> JudgeSlowScript(const Scenario& s, const World& world, Outcome& outcome,
                                           std::uint64_t frame) {
    if (!outcome.ledger) {
        outcome.ledger.emplace(world);
        outcome.ledger->Start();
    }
    std::optional<std::string> failure = outcome.ledger->Judge();
    if (!failure && frame == s.frames) {
        failure = LeftoverKeyword(world);
        failure = failure ? failure : DummyWithPlayer(world);
    }
    return failure ? std::optional(fmt::format("slow script, frame {}: {}", frame, *failure)) : std::nullopt;
}

// One frame boundary on the worker: the world moves, then the run is judged.
void DriveFrame(const Scenario& s, World& world, Outcome& outcome, const FrameObserver& observe) {
    world.Boundary(true);
    const std::uint64_t frame = world.Frame() - 1;
    std::optional<std::string> failure;
    // With the UI built only after the loader's last message, the worker's first pass finds it
    // before the game shows its first menu, as it does when the game takes seconds to get there.
    const std::uint64_t bootFrame = s.loaderOrder == LoaderOrder::kUIAfterAllMessages ? 1 : 0;
    if (frame == bootFrame && s.boot) {
        Boot(world);
    }
    if (s.latency) {
        failure = JudgeSlowScript(s, world, outcome, frame);
    }
    for (const Expectation& e : s.checks) {
        const bool due = !s.latency && (e.frame ? *e.frame == frame : frame == s.frames);
        if (!failure && due) {
            failure = Evaluate(e, world, ReadLogLines());
            if (failure) {
                *failure = fmt::format("expectation of line {} at frame {}: {}", e.line, frame, *failure);
            }
        }
    }
    if (!world.Violations().empty()) {
        failure = fmt::format("at frame {}: {}", frame, world.Violations().front());
    }
    for (const Step& step : s.steps) {
        if (failure || frame >= s.frames) {
            break;
        }
        if (step.frame == frame) {
            if (outcome.ledger) {
                outcome.ledger->BeforeGameEvents();
            }
            world.NoteStep(DescribeStep(step));
            if (auto error = ApplyStep(step, world)) {
                failure = fmt::format("step at frame {}: {}", frame, *error);
            }
            if (outcome.ledger) {
                outcome.ledger->AfterGameEvents();
            }
        } else if (step.action == "tap" && step.frame + step.holdFrames == frame) {
            world.SetKey(step.key, false);
        }
    }
    if (observe) {
        observe(world, frame);
    }
    if (!failure && frame < s.frames) {
        return;
    }
    {
        // Notified under the lock: the waiting thread may return and destroy the outcome as soon as it
        // can take the lock, so the signal must be over by then.
        std::lock_guard lock(outcome.mutex);
        outcome.finished = true;
        outcome.failure = failure;
        outcome.frame = frame;
        outcome.done.notify_all();
    }
    Park();
}

} // namespace

int PlayScenarioThrough(const Scenario& s, bool quiet, const PluginHost& host, const FrameObserver& observe) {
    static World world;
    std::mutex printing;
    std::uint64_t shownFrame = ~std::uint64_t{0};
    world.SetTranscript([&](const std::string& line) {
        if (quiet) {
            return;
        }
        std::lock_guard lock(printing);
        const std::uint64_t frame = world.Frame() ? world.Frame() - 1 : 0;
        if (frame != shownFrame) {
            shownFrame = frame;
            std::cout << "-- frame " << frame << '\n';
        }
        std::cout << line << '\n';
    });
    try {
        BuildWorld(s, world);
    } catch (const std::exception& error) {
        std::cerr << s.path << ": " << error.what() << '\n';
        return 2;
    }
    WriteSettingsFile(s.settingsText);
    host.writeAddressLibrary();
    world.SetUIExists(s.loaderOrder == LoaderOrder::kUIAtMessageZero);

    Outcome outcome;
    SetFrameDriver([&] { DriveFrame(s, world, outcome, observe); });
    if (const std::string error = host.load(); !error.empty()) {
        std::cout << "FAIL " << s.path << ": " << error << std::endl;
        return 1;
    }
    SendLoaderMessages(s.loaderOrder, world, host);
    OpenStartGate();

    std::unique_lock lock(outcome.mutex);
    // A guard against a plug-in that hangs, not a measure of anything.
    if (!outcome.done.wait_for(lock, std::chrono::minutes(5), [&] { return outcome.finished; })) {
        std::cout << "FAIL " << s.path << ": the worker never reached frame " << world.Frame() << std::endl;
        return 1;
    }
    if (outcome.failure) {
        std::cout << "FAIL " << s.path << ": " << *outcome.failure << std::endl;
        return 1;
    }
    std::cout << "PASS " << s.path << " (" << s.frames << " frames)" << std::endl;
    return 0;
}

} // namespace sim
