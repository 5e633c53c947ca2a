/*
 * Drives the plug-in's console command functions with fuzzed arguments and checks that the
 * simulated console's parser reads back exactly what was meant. Each round draws one command and
 * its arguments from the input, issues it, and builds the expected reading alongside. The
 * command's line arrives through the host operation table in a process-wide list, which is emptied
 * before each round, so the recorder must be bound before the first command is issued. The result
 * is an empty string on agreement, otherwise a description of the first mismatch.
 */
#include "ByteReader.h"
#include "ConsoleParser.h"
#include "FuzzEntries.h"
#include "Utility/ConsoleCommands.h"
#include "host/Operations.h"

#include <fmt/format.h>
#include <functional>
#include <vector>

namespace fuzz {
namespace {

std::vector<std::string>& Received() {
    static std::vector<std::string> lines;
    return lines;
}

// Copies the text into the list, so the caller's buffer need not outlive the call. A null line is
// stored as an empty one and still counts as a line received.
void Receive(void*, const char* line) {
    Received().emplace_back(line ? line : "");
}

// Starts from the table currently bound and replaces one entry, so the other operations keep
// working. The static initializer runs this once per process, and the recorder then stays bound
// across inputs.
void BindRecorder() {
    static const bool bound = [] {
        host::OperationTable table = host::Operations();
        table.ExecuteConsoleCommand = &Receive;
        host::BindOperations(table);
        return true;
    }();
    (void)bound;
}

// What the product passes as text: never a double quote or a line break, and
// no NUL (its texts are the game's C strings and settings checked as hex).
std::string ProductText(std::string text) {
    // Runs before the text is either sent or expected, so both sides hold the same string: a,
    // quote, b, line break becomes ab.
    std::erase_if(text, [](char c) { return c == '"' || c == '\n' || c == '\r' || c == '\0'; });
    return text;
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

// Holds both what was meant and what the parser read. For a script call, reference is false and
// referenceFormID stays 0.
struct Expected {
    bool reference = false;
    std::uint32_t referenceFormID = 0;
    std::string function;
    std::vector<std::string> args;
};

// For failure messages only: form ID 20 with function EquipItem and argument X gives
// "0x14.EquipItem [X]". A bar inside an argument is not escaped, so comparisons use the fields
// instead.
std::string Describe(const Expected& expected) {
    return fmt::format("{}{} [{}]",
                       expected.reference ? fmt::format("0x{:x}.", expected.referenceFormID) : "",
                       expected.function, fmt::join(expected.args, "|"));
}

// Issues one command chosen by the input and answers what the console must have read.
std::optional<Expected> IssueOne(ByteReader& input) {
    // The remainder is 0 to 21, and 21 lands in the default branch: a byte of 43 gives 21, a byte
    // of 22 gives 0. The fields below are drawn whichever command is chosen, so every command
    // reads the same input layout.
    const std::uint8_t which = input.Take<std::uint8_t>() % 22;
    const std::uint32_t ref = input.Take<std::uint32_t>();
    const std::uint32_t form = input.Take<std::uint32_t>();
    // Signed, so negative counts are tried too.
    const std::int32_t number = input.Take<std::int32_t>();
    const std::int32_t other = input.Take<std::int32_t>();
    const bool flag = input.TakeBool();
    const std::string text = ProductText(input.TakeText());
    // Script calls carry form IDs as decimal arguments, so 0x14 is expected as "20".
    const std::string r = std::to_string(ref);
    const std::string f = std::to_string(form);
    auto refCommand = [&](std::string verb, std::vector<std::string> args) -> std::optional<Expected> {
        return Expected{true, ref, std::move(verb), std::move(args)};
    };
    auto script = [](std::string function, std::vector<std::string> args) -> std::optional<Expected> {
        return Expected{false, 0, std::move(function), std::move(args)};
    };
    switch (which) {
    case 0:
        AddItemCommand(ref, form);
        return refCommand("additem", {ToHexFormID(form), "1"});
    case 1:
        RemoveItemCommand(ref, form, number);
        return refCommand("RemoveItem", {ToHexFormID(form), std::to_string(number)});
    case 2:
        UnequipItemCommand(ref, form);
        return refCommand("UnequipItem", {ToHexFormID(form)});
    case 3:
        EquipItemCommand(ref, form);
        return refCommand("EquipItem", {ToHexFormID(form)});
    case 4:
        CallAddKeywordForCandidates(ref, flag);
        return script("zzQuorvane.AddKeywordForCandidates", {r, Bool(flag), "true"});
    case 5:
        CallSetKeywordDialogTarget(ref);
        return script("zzQuorvane.SetKeywordDialogTarget", {r});
    case 6:
        CallRemoveCandidateKeywords(ref);
        return script("zzQuorvane.RemoveCandidateKeywords", {r});
    case 7:
        CallAddKeywordForLoot(ref);
        return script("zzQuorvane.AddKeywordForLoot", {r});
    case 8:
        CallAddKeywordForCorpses(ref);
        return script("zzQuorvane.AddKeywordForCorpses", {r});
    case 9:
        CallUnequipItem2(ref, form, number, flag);
        return script("zzQuorvane.UnequipItem2", {r, f, std::to_string(number), Bool(flag)});
    case 10:
        CallDropObject2(ref, form, number, flag);
        return script("zzQuorvane.DropObject2", {r, f, std::to_string(number), Bool(flag)});
    case 11:
        CallQVAddKeywordFromSFSE(ref, text);
        return script("zzQuorvane.QVAddKeywordFromSFSE", {r, text});
    case 12:
        CallQVRemoveKeywordFromSFSE(ref, text);
        return script("zzQuorvane.QVRemoveKeywordFromSFSE", {r, text});
    case 13:
        CallPlayEffect(ref, text);
        return script("zzQuorvane.PlayEffect", {r, text, "0.5"});
    case 14:
        CallRemoveCorpseKeywords(ref);
        return script("zzQuorvane.RemoveCorpseKeywords", {r});
    case 15:
        CallChangingCorpse(ref, form, number, other);
        return script("zzQuorvane.ChangingCorpse", {r, f, std::to_string(number), std::to_string(other)});
    case 16:
        CallStealItemFromOtherInventory(ref, form);
        return script("zzQuorvane.StealItemFromOtherInventory", {r, f});
    case 17:
        CallRemovePickpocketKeywords(ref);
        return script("zzQuorvane.RemovePickpocketKeywords", {r});
    case 18:
        CallPrintMessage(text);
        return script("zzQuorvane.PrintMessage", {text});
    case 19:
        CallDebugMessageBox(text);
        return script("debug.messagebox", {text});
    case 20:
        CallAddKeywordForCandidates(ref, !flag);
        return script("zzQuorvane.AddKeywordForCandidates", {r, Bool(!flag), "true"});
    default:
        // Uses a fixed count of 99 in place of the drawn number.
        RemoveItemCommand(ref, form, 99);
        return refCommand("RemoveItem", {ToHexFormID(form), "99"});
    }
}

// Arguments are compared as text, exactly and in order, so even a different spelling of the same
// number is a mismatch.
std::string CheckLine(const Expected& expected, const std::string& line) {
    const sim::ParseResult parsed = sim::ParseConsoleLine(line);
    if (!parsed.command) {
        return fmt::format("the console rejected \"{}\": {} (meant {})", line, parsed.error,
                           Describe(expected));
    }
    const sim::ConsoleCommand& command = *parsed.command;
    const Expected read{command.reference, command.referenceFormID, command.function, command.args};
    if (read.reference != expected.reference || read.referenceFormID != expected.referenceFormID ||
        read.function != expected.function || read.args != expected.args) {
        return fmt::format("\"{}\" reads as {}, meant {}", line, Describe(read), Describe(expected));
    }
    return {};
}

} // namespace

std::string CheckConsoleLines(const std::uint8_t* data, std::size_t size) {
    SilenceLog();
    BindRecorder();
    ByteReader input(data, size);
    for (int i = 0; i < 8; ++i) {
        Received().clear();
        const std::optional<Expected> expected = IssueOne(input);
        // A reference command on form ID 0 must send nothing, while a script call with ref 0 must
        // still send its line. Once the input runs out, all draws are zero, which selects
        // AddItemCommand on reference 0 and so expects silence.
        const bool silent = expected->reference && expected->referenceFormID == 0;
        // Checking the count first also guarantees that front() below has a line to return.
        if (Received().size() != (silent ? 0u : 1u)) {
            return fmt::format("{} console lines for {}", Received().size(), Describe(*expected));
        }
        if (!silent) {
            if (std::string failure = CheckLine(*expected, Received().front()); !failure.empty()) {
                return failure;
            }
        }
    }
    return {};
}

} // namespace fuzz
