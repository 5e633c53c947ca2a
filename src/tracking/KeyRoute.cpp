#include "tracking/KeyRoute.h"

std::int32_t ToggleCooldown = 0;

void State_StrippingByKey() {}
void State_Dialog() {}
void ToggleArmorsByKey() {}
