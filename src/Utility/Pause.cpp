/*
 * Waits through the platform, clamping negatives to 0: cast to unsigned, -1 would become
 * 4294967295.
 */
#include "Utility/Pause.h"

#include "platform/Platform.h"

void WaitMilliseconds(std::int32_t milliseconds) {
    platform::WaitWithinFrame(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0);
}
