#pragma once
// Questions to the game's UI, asked by the worker before and during each frame
// and by the settings loader before it shows an error. Below src/config, so the
// loader can ask the gate while arrows still point down.

#include <string_view>

// The processing gate; skipMenuChecks stops after the main-menu test.
bool CanProcessFrame(bool skipMenuChecks);

// One menu by its name, nothing else asked; an empty name is asked as an empty game string.
bool IsSingleMenuOpen(std::string_view name);

// "DialogueMenu" is open only while no blocking menu group is open.
bool IsMenuOpenByName(std::string_view name);

bool IsSystemMenuOpen();
bool IsCraftingMenuOpen();
bool IsTerminalMenuOpen();
bool IsTradeMenuOpen();
// System, crafting, terminal, trade, stopping at the first open group.
bool IsBlockingMenuOpen();
