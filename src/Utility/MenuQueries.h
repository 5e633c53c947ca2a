#pragma once
// Questions to the game's UI, asked by the worker before and during each frame
// and by the settings loader before it shows an error. Below src/config, so the
// loader can ask the gate while arrows still point down.

#include <string_view>

// The processing gate; skipMenuChecks stops after the main-menu test.
bool CanProcessFrame(bool skipMenuChecks);

// One menu by its name, nothing else asked; an empty name is asked as an empty game string.
// The game's menus the plug-in names, each spelled once.
namespace menu {
inline constexpr std::string_view kHUD = "HUDMenu";
inline constexpr std::string_view kMain = "MainMenu";
inline constexpr std::string_view kLoading = "LoadingMenu";
inline constexpr std::string_view kPause = "PauseMenu";
inline constexpr std::string_view kConsole = "Console";
inline constexpr std::string_view kDialogue = "DialogueMenu";
inline constexpr std::string_view kPickpocket = "PickpocketMenu";
inline constexpr std::string_view kEndGameCredits = "EndGameCreditsMenu";
} // namespace menu

bool IsSingleMenuOpen(std::string_view name);

// "DialogueMenu" is open only while no blocking menu group is open.
bool IsMenuOpenByName(std::string_view name);

bool IsSystemMenuOpen();
bool IsCraftingMenuOpen();
bool IsTerminalMenuOpen();
bool IsTradeMenuOpen();
// System, crafting, terminal, trade, stopping at the first open group.
bool IsBlockingMenuOpen();
