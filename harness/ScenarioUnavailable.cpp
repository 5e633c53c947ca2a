// Built when the simulated game is not part of this build: each scenario
// case fails and says why, so no scenario passes unplayed.
#include "Cases.h"

namespace harness {

void PlayScenario(const CaseDescription& testCase) {
    Finish("the simulated game (quorvane_sim) is not in this build");
}

void PlayExhaustion(const CaseDescription& testCase) {
    Finish("the simulated game (quorvane_sim) is not in this build");
}

} // namespace harness
