#include "Soak.h"

namespace sim {

int RunSoak(std::uint64_t, unsigned, const RunOptions&) { return 2; }

}  // namespace sim
