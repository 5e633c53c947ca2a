/*
 * Answers which of the game's menus are open and whether a frame may be processed. Every question
 * ends in IsSingleMenuOpen, which asks the host; the group tests run it over fixed name lists, and
 * CanProcessFrame and IsMenuOpenByName combine the results. Nothing is cached, so an answer holds
 * only for the moment of its call.
 */
#include "Utility/MenuQueries.h"

#include "host/Operations.h"

#include <array>
#include <string>

namespace {
constexpr std::array<std::string_view, 6> kSystemMenus{menu::kPause,   menu::kConsole, "FaderMenu",
                                                       menu::kLoading, menu::kMain,    "GalaxyStarMapMenu"};
constexpr std::array<std::string_view, 7> kCraftingMenus{
    "ResearchMenu",      "ArmorCraftingMenu",      "FaderMenu",          "FoodCraftingMenu",
    "DrugsCraftingMenu", "IndustrialCraftingMenu", "WeaponsCraftingMenu"};
constexpr std::array<std::string_view, 3> kTerminalMenus{"MissionBoard", "DataMenu", "GenesisTerminalMenu"};
constexpr std::array<std::string_view, 3> kTradeMenus{"ContainerMenu", "BarterMenu", "SpaceshipEditorMenu"};

// Stops at the first open name. A name may stand in several lists: FaderMenu counts for both the
// system and the crafting group.
template <std::size_t N> bool IsAnyMenuOpen(const std::array<std::string_view, N>& menus) {
    for (std::string_view name : menus) {
        if (IsSingleMenuOpen(name)) {
            return true;
        }
    }
    return false;
}
} // namespace

bool IsSingleMenuOpen(std::string_view name) {
    if (name.empty()) {
        const RE::GameString empty{nullptr};
        return host::IsMenuOpen(&empty);
    }
    // A string_view need not end in a null character, so the name is copied before c_str() hands
    // it on.
    const std::string text(name);
    const host::ScopedGameString menuName(text.c_str());
    return host::IsMenuOpen(menuName.get());
}

bool CanProcessFrame(bool skipMenuChecks) {
    if (!host::GetPlayerCharacter()) {
        return false;
    }
    if (!IsSingleMenuOpen(menu::kHUD)) {
        return false;
    }
    // Tested before skipMenuChecks, so even a caller that skips the menu checks is held back here.
    if (IsSingleMenuOpen(menu::kEndGameCredits) || IsSingleMenuOpen(menu::kMain)) {
        return false;
    }
    if (skipMenuChecks) {
        return true;
    }
    // Talking keeps the gate open even under a menu that would block it elsewhere.
    if (IsSingleMenuOpen(menu::kDialogue)) {
        return true;
    }
    if (IsSingleMenuOpen(menu::kConsole)) {
        return false;
    }
    return !IsBlockingMenuOpen();
}

bool IsMenuOpenByName(std::string_view name) {
    // With DialogueMenu and BarterMenu both open this answers false, while IsSingleMenuOpen
    // answers true for the dialogue.
    if (name == menu::kDialogue) {
        const bool dialogueOpen = IsSingleMenuOpen(name);
        const bool blocked = IsBlockingMenuOpen();
        return dialogueOpen && !blocked;
    }
    return IsSingleMenuOpen(name);
}

bool IsSystemMenuOpen() {
    return IsAnyMenuOpen(kSystemMenus);
}

bool IsCraftingMenuOpen() {
    return IsAnyMenuOpen(kCraftingMenus);
}

bool IsTerminalMenuOpen() {
    return IsAnyMenuOpen(kTerminalMenus);
}

bool IsTradeMenuOpen() {
    return IsAnyMenuOpen(kTradeMenus);
}

bool IsBlockingMenuOpen() {
    return IsSystemMenuOpen() || IsCraftingMenuOpen() || IsTerminalMenuOpen() || IsTradeMenuOpen();
}
