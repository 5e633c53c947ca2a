#pragma once
// Every per-character container and cached reference back to a fresh process's
// state, so a test never meets characters another test allocated and freed.

#include "equipment/DummySuits.h"
#include "pickpocket/PickpocketRoute.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"

inline void ForgetEveryCharacter() {
    MemberMap.clear();
    CandidateMap.clear();
    DialogMap.clear();
    KeytappedMap.clear();
    PickpocketTargetList.clear();
    ResolvedPickpocketTypes.clear();
    CurrentSpeaker = nullptr;
    ArmorClothCombinationCache.clear();
    ShowSpaceSuitCache.clear();
    PlayerRef = nullptr;
    ToggleCooldown = 0;
}
