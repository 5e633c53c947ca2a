/*
 * Reads two known objects back through the host calls and compares their form types, and the
 * player's form ID, with what they must be. Each object becomes a Reading, which serves both the
 * verdict and the error line. A mismatch raises the flag, then logs, then shows the box.
 */
#include "schedule/LayoutCheck.h"

#include "Utility/ConsoleCommands.h"
#include "Utility/Log.h"
#include "host/Operations.h"
#include "vocabulary/EditorIDs.h"

#include <cstdint>
#include <fmt/format.h>
#include <string>

std::atomic<bool> LayoutRefused{false};

namespace {
// A keyword of the game itself, not of the data file, so the check does not depend on it.
// A literal's view, so its data ends in the NUL a game string needs.
constexpr const char* kGameKeyword = armortype::kSpacesuitBody.data();

// Holds copies, so the log shows the very values that were judged, not a second read.
struct Reading {
    bool found = false;
    std::uint32_t formID = 0;
    std::uint8_t formType = 0;
};

Reading Read(const RE::TESForm* form) {
    return {form != nullptr, host::GetFormID(form), host::GetFormType(form)};
}

// The scoped string lives to the end of the function, so the name outlasts the lookup.
Reading ReadGameKeyword() {
    const host::ScopedGameString name(kGameKeyword);
    return Read(host::LookupFormByEditorID(name.get()));
}

std::string Describe(const Reading& reading) {
    return reading.found ? fmt::format("form ID {:#x}, form type {}", reading.formID, reading.formType)
                         : std::string("nothing: no form");
}

void ShowLayoutBox() {
    // The underscores are the message box's line marks.
    const std::string message = std::string("ERROR::") + kPluginName +
                                " cannot read this game's objects where it expects them and has switched "
                                "itself off for this session._ Nothing was changed in your game._ "
                                "Please check that the game version is 1.9.71.0 and look for an update of " +
                                kPluginName + ".";
    CallDebugMessageBox(message);
}
} // namespace

bool CheckGameLayout() {
    const Reading player = Read(host::LookupFormByID(RE::kPlayerFormID));
    const Reading keyword = ReadGameKeyword();
    const bool playerHolds =
        player.found && player.formID == RE::kPlayerFormID && player.formType == RE::FormType::kCharacter;
    // A keyword that is not found passes, since its absence says nothing about the layout; one
    // found with another form type fails. The player has no such allowance.
    const bool keywordHolds = !keyword.found || keyword.formType == RE::FormType::kKeyword;
    if (playerHolds && keywordHolds) {
        return true;
    }
    // Raised before the log and the box, so the menu sink already ignores events while those are
    // under way.
    LayoutRefused.store(true, std::memory_order_release);
    LogError("Layout check failed: the form found by ID 0x14 reads {} (expected form ID 0x14, form type {}); "
             "{} reads {} (expected form type {})",
             Describe(player), RE::FormType::kCharacter, kGameKeyword, Describe(keyword),
             RE::FormType::kKeyword);
    ShowLayoutBox();
    return false;
}
