/*
 * Loads every scenario before playing any, then plays them in turn, each in a forked child that
 * enters a new folder before the plug-in is loaded. A result travels back only as an exit code:
 * RunInChild passes 0 to 2 through and turns anything else into 1 with a printed reason, and
 * RunFiles keeps the highest. As each child is forked from the same runner, what one play changes
 * in memory never reaches the next.
 */
#include "Runner.h"

#include "ScenarioEngine.h"
#include "ScriptExtender.h"
#include "Timeline.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace sim {

int PlayScenario(const Scenario& s, const RunOptions& options) {
    PluginHost host;
    host.writeAddressLibrary = &WriteAddressLibrary;
    host.load = [&] { return LoadPlugin(options.plugin); };
    host.send = &SendLoaderMessage;
    if (options.timeline.empty()) {
        return PlayScenarioThrough(s, options.quiet, host);
    }
    Timeline timeline;
    std::optional<ScenarioRecorder> recorder;
    const int code =
        PlayScenarioThrough(s, options.quiet, host, [&](const World& world, std::uint64_t frame) {
            // The recorder needs the world, which is first at hand in this callback, so it is
            // built on the first frame reported and reused for the rest.
            if (!recorder) {
                recorder.emplace(timeline, s, world);
            }
            recorder->Frame(frame);
        });
    // The picture is written whatever the scenario's result, so a failed run can be looked at too.
    // If writing fails, even a run that held answers 2.
    if (!WriteTimelineFile(options.timeline,
                           timeline.Svg(s.frames, fmt::format("{} ({})", s.name, s.path)))) {
        std::cerr << "quorvane-sim: cannot write " << options.timeline << '\n';
        return std::max(code, 2);
    }
    return code;
}

int RunInChild(const std::string& label, int (*fn)(const void*), const void* argument) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    // A kept folder goes where it is found again and cleared with the build: under the build
    // tree, or under the folder QUORVANE_SIM_KEEP names; the others under the temporary folder.
    // The runner's own thread is its only one until the child starts the plug-in.
    const char* keep = std::getenv("QUORVANE_SIM_KEEP"); // NOLINT(concurrency-mt-unsafe)
    std::error_code ignored;
    const std::filesystem::path base = !keep ? std::filesystem::temp_directory_path()
                                       : std::string_view(keep) == "1"
                                           ? std::filesystem::path(QUORVANE_SIM_KEPT_DIR)
                                           : std::filesystem::path(keep);
    // An error here is dropped because mkdtemp then fails on the missing folder and reports it.
    std::filesystem::create_directories(base, ignored);
    std::string pattern = (base / "quorvane-sim-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on pattern is the real folder name, for the
    // child and for the clean-up.
    if (!mkdtemp(pattern.data())) {
        std::cerr << label << ": cannot make a temporary folder\n";
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(pattern.c_str()) != 0) {
            _exit(1);
        }
        setenv("HOME", pattern.c_str(), 1); // NOLINT(concurrency-mt-unsafe): before the plug-in starts
        ForgetSharedTables();
        const int code = fn(argument);
        ForgetSharedTables();
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        // Ends the child without the exit handlers and static destructors it shares with the
        // runner, which is why the streams are flushed by hand just before.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (keep) {
        std::cerr << label << ": game folder kept at " << pattern << '\n';
    } else {
        std::filesystem::remove_all(pattern, ignored);
    }
    // fn must answer 0 to 2: an exit code of 3 or more is reported as a crash, just like a signal,
    // and becomes 1.
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 2) {
        return WEXITSTATUS(status);
    }
    std::cout << "FAIL " << label << ": the run crashed ("
              << (WIFSIGNALED(status) ? fmt::format("signal {}", WTERMSIG(status))
                                      : fmt::format("exit code {}", WEXITSTATUS(status)))
              << ")" << std::endl;
    return 1;
}

int RunFiles(const std::vector<std::string>& files, const RunOptions& options) {
    if (files.empty()) {
        std::cerr << "quorvane-sim: no scenario file given (see --help)\n";
        return 2;
    }
    std::vector<Scenario> scenarios;
    bool malformed = false;
    // A malformed file does not stop the loop, so all the bad files are named in one go, but a
    // single one keeps every scenario from being played.
    for (const std::string& file : files) {
        try {
            scenarios.push_back(LoadScenario(file));
            OverrideScriptTiming(scenarios.back(), options.keywordDelay, options.answerDelay);
        } catch (const ScenarioError& error) {
            std::cerr << error.what() << '\n';
            malformed = true;
        }
    }
    if (malformed) {
        return 2;
    }
    struct Job {
        const Scenario* scenario;
        const RunOptions* options;
    };
    int result = 0;
    for (const Scenario& scenario : scenarios) {
        if (!options.quiet) {
            std::cout << "== " << scenario.path << std::endl;
        }
        const Job job{&scenario, &options};
        // The lambda captures nothing, as RunInChild takes a plain function pointer; what it needs
        // goes through job. The child can follow those pointers because fork gives it a copy of
        // this memory.
        const int code = RunInChild(
            scenario.path,
            [](const void* p) {
                const auto* j = static_cast<const Job*>(p);
                return PlayScenario(*j->scenario, *j->options);
            },
            &job);
        // A failure does not stop the later scenarios. Codes 0, 1, 0 give 1.
        result = std::max(result, code);
    }
    return result;
}

} // namespace sim
