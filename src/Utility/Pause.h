#pragma once
// The extra waits routes make inside a frame. The worker loop's own pacing sleep
// is the platform's, at the top of the worker's stack; these are always deeper.

#include <cstdint>

void WaitMilliseconds(std::int32_t milliseconds);
