#include "Utility/Pause.h"

#include "platform/Platform.h"

// A route's wait reaches the same OS Sleep as the loop's pacing, from deeper in
// the worker's stack, which is how a stand-in game tells the two apart.
void WaitMilliseconds(std::int32_t milliseconds) {
    platform::SleepMilliseconds(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0);
}
