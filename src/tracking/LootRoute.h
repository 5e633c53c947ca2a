#pragma once
// Bodies near the player: taken in, prepared for looting, followed stage by stage.

#include "host/GameTypes.h"

void SearchBodies();
void SelectStatusForLoot(RE::TESObjectREFR* body);
void MonitoringBodiesForLoot();
void ProcessForStageDead(RE::TESObjectREFR* body);
void ProcessForStageLootCandidate(RE::TESObjectREFR* body);
void ProcessForStageCorpseCandidate(RE::TESObjectREFR* body);
void ProcessForStageCorpsed(RE::TESObjectREFR* body);
