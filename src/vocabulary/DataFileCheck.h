#pragma once

// Shows the game's message box once when the companion data file is missing.
void CheckCompanionDataFile();
