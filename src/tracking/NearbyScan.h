#pragma once
// Which characters are near the player right now.

#include "Utility/Collectors.h"
#include "host/GameTypes.h"

// The cached player reference. Worker thread only. RefreshPlayerRef sets it and looks it up again
// when it no longer reads the player's form ID; in play nothing clears it (the tests' fresh-process
// reset does).
extern RE::TESObjectREFR* PlayerRef;

void RefreshPlayerRef();
// Valid non-player characters of the player's cell within the search radius.
Utility::ReferenceMap GetTargetBodies();
