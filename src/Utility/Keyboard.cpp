/*
 * Tests bit 15 of the key state and ignores the others.
 */
#include "Utility/Keyboard.h"

#include "platform/Platform.h"

bool IsVirtualKeyDown(int virtualKey) {
    return (static_cast<std::uint16_t>(platform::GetKeyState(virtualKey)) & 0x8000u) != 0;
}
