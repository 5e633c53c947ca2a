#pragma once
// Plays scenario files, each in a fresh child process with a temporary game
// folder of its own, against the native plug-in loaded as the loader loads it.

#include "Scenario.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct RunOptions {
    std::string plugin;   // path of Quorvane.so
    bool quiet = false;   // no transcript, only the results
    std::string timeline; // absolute path of the SVG picture of the run, or empty
    // The script's timing for every character, over the file's (--keyword-delay, --answer-delay).
    std::optional<int> keywordDelay;
    std::optional<int> answerDelay;
};

// In this process, which must be fresh: plays one scenario to its end.
// Answers 0 when everything held, 1 otherwise, 2 when the world cannot be built.
int PlayScenario(const Scenario& scenario, const RunOptions& options);

// Runs fn in a child process inside a new temporary folder (also HOME) and
// answers its exit code; a crash counts as 1 and is reported.
int RunInChild(const std::string& label, int (*fn)(const void*), const void* argument);

// The exit status of the runner for these files (2, 1 or 0).
int RunFiles(const std::vector<std::string>& files, const RunOptions& options);

} // namespace sim
