#pragma once

// Shows the game's message box when the companion data file is missing. The
// worker calls it once per process, in its first open pass.
void CheckCompanionDataFile();
