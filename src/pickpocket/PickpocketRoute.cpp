#include "pickpocket/PickpocketRoute.h"

void State_Pickpocket() {}
void HouseKeepPickpocket() {}
