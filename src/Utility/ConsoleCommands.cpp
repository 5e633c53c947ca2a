/*
 * Builds console lines from typed arguments and sends them to the game. Two paths lead to
 * RunConsoleCommand, which executes the line first and logs it afterwards: commands on a reference
 * go through RunRefCommand, which drops reference 0 and writes form IDs in hexadecimal, while
 * script calls fill a template through RunFormatted, with no test for 0. None of these functions
 * returns a result, so a caller cannot learn from them whether the game accepted the line.
 */
#include "Utility/ConsoleCommands.h"

#include "Utility/FormLabel.h"
#include "Utility/Log.h"
#include "host/Operations.h"

#include <fmt/format.h>

namespace {
// The companion script's call forms; a function with a form of its own names it inside.
constexpr const char* kScriptCallUnquoted = "cgf \"zzQuorvane.{}\" {}";
// The first placeholder takes the function name and the quoted ones its arguments:
// CallAddKeywordForLoot(20) sends cgf "zzQuorvane.AddKeywordForLoot" "20".
constexpr const char* kScriptCallOne = "cgf \"zzQuorvane.{}\" \"{}\"";
constexpr const char* kScriptCallTwo = "cgf \"zzQuorvane.{}\" \"{}\" \"{}\"";
constexpr const char* kScriptCallThree = "cgf \"zzQuorvane.{}\" \"{}\" \"{}\" \"{}\"";
constexpr const char* kScriptCallFour = "cgf \"zzQuorvane.{}\" \"{}\" \"{}\" \"{}\" \"{}\"";

// The templates must stay constexpr, since fmt::format_string checks them while compiling: a call
// with fewer arguments than its template has placeholders does not build.
template <class... Args> void RunFormatted(fmt::format_string<Args...> format, Args&&... args) {
    RunConsoleCommand(fmt::format(format, std::forward<Args>(args)...));
}
} // namespace

void RunConsoleCommand(std::string_view command) {
    // A string_view need not end in a null character; the copy supplies the one c_str() promises,
    // and serves the log line too.
    const std::string line(command);
    host::ExecuteConsoleCommand(line.c_str());
    // The line has gone out: a failure to write it must not stop the work it belongs to.
    try {
        LogInfo("  ConsoleCommand: {}", line);
    } catch (...) {
    }
}

std::string ToHexFormID(std::uint32_t formID) {
    // Goes through the HexFormID formatter, so console lines and log labels spell a form ID alike.
    return fmt::format("{}", HexFormID{formID});
}

void RunRefCommand(std::uint32_t refFormID, std::string_view command) {
    if (refFormID == 0) {
        return;
    }
    // Reference 20 with "EquipItem 0x1f" becomes "0x14.EquipItem 0x1f".
    RunFormatted("{}.{}", ToHexFormID(refFormID), command);
}

void AddItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID) {
    RunRefCommand(refFormID, fmt::format("additem {} {}", ToHexFormID(itemFormID), 1));
}

void RemoveItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID, std::int32_t count) {
    // The count is written in decimal beside the hexadecimal ID: item 31 and count 2 give
    // "RemoveItem 0x1f 2".
    RunRefCommand(refFormID, fmt::format("RemoveItem {} {}", ToHexFormID(itemFormID), count));
}

void UnequipItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID) {
    RunRefCommand(refFormID, fmt::format("UnequipItem {}", ToHexFormID(itemFormID)));
}

void EquipItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID) {
    RunRefCommand(refFormID, fmt::format("EquipItem {}", ToHexFormID(itemFormID)));
}

void CallAddKeywordForCandidates(std::uint32_t refFormID, bool forcedOrDead) {
    // fmt writes a bool as a word, so reference 20 with forcedOrDead false sends "20" "false"
    // "true"; the last argument is fixed.
    RunFormatted(kScriptCallThree, "AddKeywordForCandidates", refFormID, forcedOrDead, true);
}

void CallSetKeywordDialogTarget(std::uint32_t refFormID) {
    RunFormatted(kScriptCallOne, "SetKeywordDialogTarget", refFormID);
}

void CallRemoveCandidateKeywords(std::uint32_t refFormID) {
    // This template leaves the argument bare: reference 20 ends the line as 20, without quotes.
    RunFormatted(kScriptCallUnquoted, "RemoveCandidateKeywords", refFormID);
}

void CallAddKeywordForLoot(std::uint32_t refFormID) {
    RunFormatted(kScriptCallOne, "AddKeywordForLoot", refFormID);
}

void CallAddKeywordForCorpses(std::uint32_t refFormID) {
    RunFormatted(kScriptCallOne, "AddKeywordForCorpses", refFormID);
}

void CallUnequipItem2(std::uint32_t refFormID, std::uint32_t armorFormID, std::int32_t timer, bool canSteal) {
    RunFormatted(kScriptCallFour, "UnequipItem2", refFormID, armorFormID, timer, canSteal);
}

void CallDropObject2(std::uint32_t refFormID, std::uint32_t armorFormID, std::int32_t timer, bool canSteal) {
    RunFormatted(kScriptCallFour, "DropObject2", refFormID, armorFormID, timer, canSteal);
}

void CallQVAddKeywordFromSFSE(std::uint32_t refFormID, std::string_view editorID) {
    RunFormatted(kScriptCallTwo, "QVAddKeywordFromSFSE", refFormID, editorID);
}

void CallQVRemoveKeywordFromSFSE(std::uint32_t refFormID, std::string_view editorID) {
    RunFormatted(kScriptCallTwo, "QVRemoveKeywordFromSFSE", refFormID, editorID);
}

void CallPlayEffect(std::uint32_t refFormID, std::string_view effectFormID) {
    // The effect's form ID arrives as text and keeps the caller's spelling, unlike the numeric
    // IDs, which come out in decimal. The fixed third argument is written as "0.5".
    RunFormatted(kScriptCallThree, "PlayEffect", refFormID, effectFormID, 0.5f);
}

void CallRemoveCorpseKeywords(std::uint32_t refFormID) {
    RunFormatted(kScriptCallUnquoted, "RemoveCorpseKeywords", refFormID);
}

void CallChangingCorpse(std::uint32_t refFormID, std::uint32_t suitFormID, std::int32_t highOrLow,
                        std::int32_t corpseTimer) {
    // The last two values are signed, so a negative one keeps its minus sign inside the quotes.
    RunFormatted(kScriptCallFour, "ChangingCorpse", refFormID, suitFormID, highOrLow, corpseTimer);
}

void CallStealItemFromOtherInventory(std::uint32_t refFormID, std::uint32_t armorFormID) {
    RunFormatted(kScriptCallTwo, "StealItemFromOtherInventory", refFormID, armorFormID);
}

void CallRemovePickpocketKeywords(std::uint32_t refFormID) {
    RunFormatted(kScriptCallUnquoted, "RemovePickpocketKeywords", refFormID);
}

void CallPrintMessage(std::string_view message) {
    RunFormatted(kScriptCallOne, "PrintMessage", message);
}

void CallDebugMessageBox(std::string_view message) {
    // The function belongs to another script, so the zzQuorvane templates do not fit and the line
    // has its own format.
    RunFormatted("cgf \"debug.messagebox\" \"{}\"", message);
}
