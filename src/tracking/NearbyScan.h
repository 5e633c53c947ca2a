#pragma once
// Which characters are near the player right now.

#include "Utility/Collectors.h"
#include "host/GameTypes.h"

// The cached player reference. Worker thread only; set by RefreshPlayerRef, never cleared.
extern RE::TESObjectREFR* PlayerRef;

void RefreshPlayerRef();
// Valid non-player characters of the player's cell within the search radius.
Utility::ReferenceMap GetTargetBodies();
