// Static construction at library load. The game's addresses come first: the
// resolution of ExecuteConsoleCommand is the process's first, and every other
// operation's follows, so a missing or wrong address library, or one without
// an ID the plug-in uses, stops the game before anything else is built.

#include "host/Operations.h"

namespace {
struct ResolveAtLoad {
    ResolveAtLoad() { host::ResolveOperations(); }
};

// Ahead of every other static object of the library (default priority).
__attribute__((init_priority(101))) ResolveAtLoad resolveAtLoad;
} // namespace
