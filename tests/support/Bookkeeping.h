#pragma once
// Every per-character container and cached reference back to a fresh process's
// state (ForgetEveryCharacter), so a test never meets characters another test
// allocated and freed. The routes' headers come along for the tests that fill them.

#include "equipment/DummySuits.h"
#include "equipment/Looting.h"
#include "pickpocket/PickpocketRoute.h"
#include "schedule/Bookkeeping.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
