#pragma once
// The start-up benchmark of the DLL under Wine (`make bench`, scripts/bench.sh).

#include <filesystem>

namespace harness {

// Writes the library into the work folder, plays `runs` children and prints
// each run, the best of each row, "wine_load_ORDER/floor=X.XX" for the files
// in each order and "wine_load/floor=X.XX" as its last line.
int RunBench(const std::filesystem::path& self, const std::filesystem::path& dll,
             const std::filesystem::path& work, unsigned runs);

// One run, in the work folder: prints "floor_ms=… load_ms=… straightforward_ms=…".
int RunBenchChild(const std::filesystem::path& dll);

// Where the time of a load goes, measured in this process in the work folder
// by the resolver's own functions (`--bench-phases`).
int RunBenchPhases();

} // namespace harness
