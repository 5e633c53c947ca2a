#pragma once
// The extra waits routes make inside a frame. They reach the host as the
// platform's wait within a frame, never as the worker loop's frame wait.

#include <cstdint>

void WaitMilliseconds(std::int32_t milliseconds);
