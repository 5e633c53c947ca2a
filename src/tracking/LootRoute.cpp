#include "tracking/LootRoute.h"

void SearchBodies() {}
void MonitoringBodiesForLoot() {}
