#pragma once
// One long generated session: characters come and go, die, are stripped and
// looted, loading screens and pauses with settings edits, all checked as a
// scenario is (no rejected line, balanced reader locks, nothing freed used).

#include <cstdint>

#include "Runner.h"

namespace sim {

int RunSoak(std::uint64_t frames, unsigned seed, const RunOptions& options);

}  // namespace sim
