// A scenario played through the real DLL while its own allocation imports (msvcrt's malloc, calloc and
// realloc) fail: from a chosen frame on, calls are numbered from 0, and a run of them fails (one, a few,
// or every call until a later frame). The scenario's own expectations do not apply to a game short of
// memory, so they are left out; what is judged is what must hold whatever failed: the game goes on to the
// last frame with nothing the game forbids, no character that wore clothes or a suit is left bare, and
// once the failures stop the worker runs whole passes again and says, once, how many it had to stop.
#include "Cases.h"
#include "DataFile.h"
#include "PluginLoader.h"
#include "ScenarioEngine.h"
#include "ScenarioPlay.h"
#include "World.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

namespace harness {
namespace {

constexpr std::uint64_t kUnending = std::numeric_limits<std::uint64_t>::max();

// Read on every thread that allocates in the DLL; set on the worker at a frame boundary.
std::atomic<bool> Counting{false};
std::atomic<std::uint64_t> Calls{0};
std::atomic<std::uint64_t> Failed{0};
std::uint64_t FailFrom = 0;
std::uint64_t FailRun = 0;

bool NextCallFails() {
    if (!Counting.load()) {
        return false;
    }
    const std::uint64_t call = Calls.fetch_add(1);
    if (call < FailFrom || call - FailFrom >= FailRun) {
        return false;
    }
    Failed.fetch_add(1);
    return true;
}

void* __cdecl FailingMalloc(std::size_t size) {
    return NextCallFails() ? nullptr : std::malloc(size);
}
void* __cdecl FailingCalloc(std::size_t count, std::size_t size) {
    return NextCallFails() ? nullptr : std::calloc(count, size);
}
void* __cdecl FailingRealloc(void* block, std::size_t size) {
    return NextCallFails() ? nullptr : std::realloc(block, size);
}

bool RedirectAllocations(const PluginLoader& loader, std::string& why) {
    return loader.RedirectImport("msvcrt.dll", "malloc", reinterpret_cast<const void*>(&FailingMalloc), true,
                                 why) &&
           loader.RedirectImport("msvcrt.dll", "calloc", reinterpret_cast<const void*>(&FailingCalloc), true,
                                 why) &&
           loader.RedirectImport("msvcrt.dll", "realloc", reinterpret_cast<const void*>(&FailingRealloc),
                                 true, why);
}

struct Plan {
    std::string scenario;
    std::uint64_t armFrame = 0;
    std::uint64_t first = 0;
    std::uint64_t run = 0; // kUnending: until stopFrame; 0: none fail, and `first` bounds the calls made
    bool forGood = false;  // unending, in a window that may stop no pass
    std::uint64_t stopFrame = 0;
    std::uint64_t frames = 0;
};

// "scenario|arm frame|first failing call|run (a count or unending)|stop frame|last frame"
bool ParsePlan(const std::string& argument, Plan& plan) {
    std::vector<std::string> parts;
    std::stringstream in(argument);
    for (std::string part; std::getline(in, part, '|');) {
        parts.push_back(part);
    }
    if (parts.size() != 6) {
        return false;
    }
    plan.scenario = parts[0];
    plan.armFrame = std::stoull(parts[1]);
    plan.first = std::stoull(parts[2]);
    plan.forGood = parts[3] == "forgood";
    plan.run = parts[3] == "unending" || plan.forGood ? kUnending : std::stoull(parts[3]);
    plan.stopFrame = std::stoull(parts[4]);
    plan.frames = std::stoull(parts[5]);
    return plan.armFrame < plan.stopFrame && plan.stopFrame < plan.frames;
}

bool IsBodyArmor(const std::vector<std::string>& keywords) {
    for (const std::string& keyword : keywords) {
        if (keyword == "ArmorTypeApparelOrNakedBody" || keyword == "ArmorTypeSpacesuitBody") {
            return true;
        }
    }
    return false;
}

// The armors that cover a body: the scenario's own and the data file's suits.
std::vector<const RE::TESForm*> BodyArmors(const sim::Scenario& scenario, const sim::World& world) {
    std::vector<const RE::TESForm*> armors;
    for (const sim::FormDescription& form : scenario.forms) {
        if (form.kind == "armor" && IsBodyArmor(form.keywords)) {
            armors.push_back(world.FindForm(form.id));
        }
    }
    for (const sim::DataFileArmor& suit : sim::kDataFileArmors) {
        armors.push_back(world.FindForm(suit.editorID));
    }
    return armors;
}

bool WearsABody(const sim::World& world, const RE::TESObjectREFR* character,
                const std::vector<const RE::TESForm*>& armors) {
    for (const RE::TESForm* armor : armors) {
        if (armor && world.Equipped(character, armor)) {
            return true;
        }
    }
    return false;
}

std::string Judge(const Plan& plan, const std::vector<std::string>& bare) {
    if (plan.run == 0 && Calls.load() >= plan.first) {
        return "the window made " + std::to_string(Calls.load()) + " allocation calls, not fewer than the " +
               std::to_string(plan.first) + " positions swept";
    }
    if (!bare.empty()) {
        std::string names;
        for (const std::string& name : bare) {
            names += " " + name;
        }
        return "left bare:" + names;
    }
    int reports = 0;
    bool stoppedSinceReport = false;
    for (const std::string& line : ReadLines(LogFilePath())) {
        if (line.find("frame passes were stopped before this one ran whole") != std::string::npos) {
            ++reports;
            stoppedSinceReport = false;
        } else if (line.find("Worker: frame pass: stopped by an exception") != std::string::npos) {
            stoppedSinceReport = true;
        }
    }
    if (stoppedSinceReport) {
        return "a stopped pass was never followed by a whole one";
    }
    if (plan.run == kUnending && !plan.forGood && reports != 1) {
        return std::to_string(reports) +
               " lines counting the stopped passes after unending failures, expected 1";
    }
    if (reports > 1) {
        return std::to_string(reports) + " lines counting the stopped passes after one run of failures";
    }
    return "";
}

} // namespace

void PlayExhaustion(const CaseDescription& testCase) {
    Plan plan;
    if (!ParsePlan(testCase.argument, plan)) {
        Finish("malformed plan " + testCase.argument);
    }
    sim::Scenario scenario;
    try {
        scenario = sim::LoadScenario(plan.scenario);
    } catch (const std::exception& error) {
        Finish(std::string("malformed scenario: ") + error.what());
    }
    scenario.checks.clear();
    scenario.frames = plan.frames;
    FailFrom = plan.first;
    FailRun = plan.run;

    std::vector<std::string> dressed;
    std::vector<std::string> bare;
    const sim::FrameObserver observe = [&](const sim::World& world, std::uint64_t frame) {
        if (frame == plan.armFrame) {
            for (const sim::ActorDescription& actor : scenario.characters) {
                const RE::TESObjectREFR* character = world.FindReference(actor.character.editorID);
                if (character && WearsABody(world, character, BodyArmors(scenario, world))) {
                    dressed.push_back(actor.character.editorID);
                }
            }
            Calls.store(0);
            Counting.store(true);
        }
        if (frame == plan.stopFrame) {
            Counting.store(false);
            std::cout << "allocation calls while armed: " << Calls.load() << ", failed: " << Failed.load()
                      << std::endl;
        }
        if (frame == plan.frames) {
            for (const std::string& name : dressed) {
                const RE::TESObjectREFR* character = world.FindReference(name);
                if (character && !WearsABody(world, character, BodyArmors(scenario, world))) {
                    bare.push_back(name);
                }
            }
        }
    };
    PluginLoader loader;
    const int code = PlayScenarioWithDll(scenario, loader, observe, &RedirectAllocations);
    std::cout.flush();
    std::fflush(stdout);
    if (code == 2) {
        Finish("the scenario's world cannot be built (see stderr.txt)");
    }
    if (code != 0) {
        Finish(FailureOfScenario(scenario.path));
    }
    Finish(Judge(plan, bare));
}

} // namespace harness
