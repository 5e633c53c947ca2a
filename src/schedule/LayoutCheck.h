#pragma once
// A check, at the first open frame, that the game's objects sit where the plug-in reads them: the
// player found by its form ID must read back that form ID and the character form type, and a
// keyword of the game found by its editor ID must read the keyword form type. A game whose layout
// differs (another runtime, a wrong guess of ours) is refused for the session with one message box,
// instead of reading and calling through wrong places every frame.

#include <atomic>

// Set by the worker when the check fails, never cleared; read by the worker and by the menu sink.
extern std::atomic<bool> LayoutRefused;

// Worker thread. Answers whether the layout holds; on a mismatch logs what was read, shows the
// box and sets LayoutRefused. Writes nothing when it holds.
bool CheckGameLayout();
