#pragma once
// The keyboard as the routes see it: is a virtual key down right now.

// True while the key is held (the high bit of the OS key state).
bool IsVirtualKeyDown(int virtualKey);
