/*
 * Turns one console line into a ConsoleCommand, or into a reason for refusing it. The first two
 * characters choose between a reference command and a script call. Both paths cut out the function
 * name, look up its shape in a table, split the remaining text into arguments, then check their
 * count and the spelling of each. The Arg readers convert those stored strings later and do no
 * checking of their own, so they rely on a command that parsed successfully.
 */
#include "ConsoleParser.h"

#include <charconv>
#include <cstdlib>
#include <map>

namespace sim {
namespace {

// What a script function demands of its line: quoted picks the splitter, and args gives both the
// number of arguments and the kind each position must pass.
struct Shape {
    bool quoted;
    std::vector<ArgKind> args;
};

// Every companion-script function the plug-in calls, with its argument forms.
const std::map<std::string, Shape, std::less<>>& ScriptShapes() {
    using K = ArgKind;
    // Built on the first call and shared afterwards. Lookups are case-sensitive, so a name must be
    // spelled exactly as it is here.
    static const std::map<std::string, Shape, std::less<>> shapes = {
        {"zzQuorvane.AddKeywordForCandidates", {true, {K::kFormID, K::kBool, K::kBool}}},
        {"zzQuorvane.SetKeywordDialogTarget", {true, {K::kFormID}}},
        {"zzQuorvane.RemoveCandidateKeywords", {false, {K::kFormID}}},
        {"zzQuorvane.AddKeywordForLoot", {true, {K::kFormID}}},
        {"zzQuorvane.AddKeywordForCorpses", {true, {K::kFormID}}},
        {"zzQuorvane.UnequipItem2", {true, {K::kFormID, K::kFormID, K::kInt, K::kBool}}},
        {"zzQuorvane.DropObject2", {true, {K::kFormID, K::kFormID, K::kInt, K::kBool}}},
        {"zzQuorvane.QVAddKeywordFromSFSE", {true, {K::kFormID, K::kText}}},
        {"zzQuorvane.QVRemoveKeywordFromSFSE", {true, {K::kFormID, K::kText}}},
        {"zzQuorvane.PlayEffect", {true, {K::kFormID, K::kText, K::kFloat}}},
        {"zzQuorvane.RemoveCorpseKeywords", {false, {K::kFormID}}},
        {"zzQuorvane.ChangingCorpse", {true, {K::kFormID, K::kFormID, K::kInt, K::kInt}}},
        {"zzQuorvane.StealItemFromOtherInventory", {true, {K::kFormID, K::kFormID}}},
        {"zzQuorvane.RemovePickpocketKeywords", {false, {K::kFormID}}},
        {"zzQuorvane.PrintMessage", {true, {K::kText}}},
        {"debug.messagebox", {true, {K::kText}}},
    };
    return shapes;
}

// These arguments are written bare, with item IDs in hex, unlike the decimal form IDs of script
// calls. The match is exact here too: "additem" is found, "AddItem" is not.
const std::map<std::string, std::vector<ArgKind>, std::less<>>& ReferenceShapes() {
    using K = ArgKind;
    static const std::map<std::string, std::vector<ArgKind>, std::less<>> shapes = {
        {"additem", {K::kHexFormID, K::kInt}},
        {"RemoveItem", {K::kHexFormID, K::kInt}},
        {"UnequipItem", {K::kHexFormID}},
        {"EquipItem", {K::kHexFormID}},
    };
    return shapes;
}

// Hex accepts lowercase letters only, so "3f" passes and "3F" fails. Empty text is no number.
bool IsDigits(std::string_view text, bool hex) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool lowerHex = hex && c >= 'a' && c <= 'f';
        if (!digit && !lowerHex) {
            return false;
        }
    }
    return true;
}

// The plug-in writes numbers without leading zeros; a line that has them was not ours.
bool IsCanonicalNumber(std::string_view text, bool hex) {
    // A single "0" is canonical, while "00" and "014" are not.
    return IsDigits(text, hex) && (text.size() == 1 || text.front() != '0');
}

// from_chars reports overflow through ec, and comparing end with the end of the text refuses
// leftovers. In base 10, "4294967295" passes and "4294967296" fails.
bool FitsU32(std::string_view text, int base) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// Judges the spelling of an argument as well as its value, since the parser checks how a line is
// written. The argument stays a string; nothing converted here is kept.
bool Accepts(ArgKind kind, std::string_view text) {
    switch (kind) {
    case ArgKind::kFormID:
        return IsCanonicalNumber(text, false) && FitsU32(text, 10);
    case ArgKind::kHexFormID:
        // The size test comes first so that a bare "0x" is refused. "0x14" passes, but "0x014"
        // fails on its leading zero.
        return text.size() > 2 && text.substr(0, 2) == "0x" && IsCanonicalNumber(text.substr(2), true) &&
               FitsU32(text.substr(2), 16);
    case ArgKind::kInt: {
        std::int32_t value = 0;
        // The sign is removed for the spelling check alone. The range check reads the whole text,
        // which lets "-2147483648" through although its digits alone would overflow. "-0" needs
        // its own test because its digits, "0", are canonical.
        const std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return IsCanonicalNumber(digits, false) && ec == std::errc() && end == text.data() + text.size() &&
               text != "-0";
    }
    case ArgKind::kBool:
        return text == "true" || text == "false";
    case ArgKind::kFloat:
        // Compared as text, so equal values in another spelling, such as "0.50", are refused.
        return text == "0.5";
    case ArgKind::kText:
        // Empty text is accepted, as are spaces, because the splitter for quoted arguments keeps
        // them inside one text.
        return text.find('"') == std::string_view::npos && text.find('\n') == std::string_view::npos;
    }
    return false;
}

ParseResult Reject(std::string reason) {
    return ParseResult{std::nullopt, std::move(reason)};
}

// Splits " a b" into tokens separated by exactly one space.
bool SplitBare(std::string_view rest, std::vector<std::string>& out) {
    // No text at all gives no arguments and succeeds; the caller's count check decides whether
    // that is enough. Two spaces in a row or a trailing space leave an empty token, which fails.
    while (!rest.empty()) {
        if (rest.front() != ' ') {
            return false;
        }
        rest.remove_prefix(1);
        const std::size_t end = rest.find(' ');
        const std::string_view token = rest.substr(0, end);
        if (token.empty()) {
            return false;
        }
        out.emplace_back(token);
        // The next space is left at the front, so the check at the top of the loop sees it as the
        // separator.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    return true;
}

// Splits ' "a" "b"' into texts; quotes never appear inside a text.
bool SplitQuoted(std::string_view rest, std::vector<std::string>& out) {
    while (!rest.empty()) {
        // The shortest piece is a space and two quotes, three characters. Testing the size first
        // also keeps the two index reads inside the text.
        if (rest.size() < 3 || rest[0] != ' ' || rest[1] != '"') {
            return false;
        }
        rest.remove_prefix(2);
        const std::size_t close = rest.find('"');
        if (close == std::string_view::npos) {
            return false;
        }
        // An empty pair of quotes gives close 0 and is stored as an empty argument, so positions
        // stay aligned with the shape.
        out.emplace_back(rest.substr(0, close));
        rest.remove_prefix(close + 1);
    }
    return true;
}

// Reads "0x14.RemoveItem 0x3f 99" as reference 0x14 (20), function RemoveItem and the arguments
// "0x3f" and "99". The first point ends the reference, as a hex ID cannot contain one.
ParseResult ParseReference(std::string_view line) {
    const std::size_t dot = line.find('.');
    if (dot == std::string_view::npos) {
        return Reject("reference command without a point");
    }
    const std::string_view ref = line.substr(0, dot);
    if (!Accepts(ArgKind::kHexFormID, ref)) {
        return Reject("malformed reference form ID");
    }
    std::string_view rest = line.substr(dot + 1);
    const std::size_t space = rest.find(' ');
    const std::string_view verb = rest.substr(0, space);
    const auto shape = ReferenceShapes().find(verb);
    if (shape == ReferenceShapes().end()) {
        return Reject("unknown reference command \"" + std::string(verb) + "\"");
    }
    ConsoleCommand command;
    command.reference = true;
    // The ID has already passed the 32-bit check, so the cast loses nothing. strtoul needs a
    // terminated string, which a string_view does not promise, hence the copy.
    command.referenceFormID =
        static_cast<std::uint32_t>(std::strtoul(std::string(ref.substr(2)).c_str(), nullptr, 16));
    command.function = std::string(verb);
    // Without a space the argument list stays empty, and the count check below refuses the line,
    // as each verb in the table takes at least one argument.
    if (space != std::string_view::npos && !SplitBare(rest.substr(space), command.args)) {
        return Reject("malformed arguments");
    }
    if (command.args.size() != shape->second.size()) {
        return Reject("wrong argument count for " + command.function);
    }
    for (std::size_t i = 0; i < command.args.size(); ++i) {
        if (!Accepts(shape->second[i], command.args[i])) {
            return Reject("bad argument " + std::to_string(i + 1) + " of " + command.function);
        }
    }
    return ParseResult{std::move(command), {}};
}

// The prefix includes the quote that opens the function name, so the next quote closes it and what
// follows is arguments.
ParseResult ParseScriptCall(std::string_view line) {
    constexpr std::string_view prefix = "cgf \"";
    if (!line.starts_with(prefix)) {
        return Reject("not a console command the plug-in sends");
    }
    std::string_view rest = line.substr(prefix.size());
    const std::size_t close = rest.find('"');
    if (close == std::string_view::npos) {
        return Reject("unterminated function name");
    }
    ConsoleCommand command;
    command.function = std::string(rest.substr(0, close));
    rest.remove_prefix(close + 1);
    const auto shape = ScriptShapes().find(command.function);
    if (shape == ScriptShapes().end()) {
        return Reject("unknown function \"" + command.function + "\"");
    }
    // The function decides the quoting, not the line. Quotes around the ID of a function with bare
    // arguments stay part of the token, which then fails as a form ID.
    command.quoted = shape->second.quoted;
    const bool split = command.quoted ? SplitQuoted(rest, command.args) : SplitBare(rest, command.args);
    if (!split) {
        return Reject("malformed arguments of " + command.function);
    }
    if (command.args.size() != shape->second.args.size()) {
        return Reject("wrong argument count for " + command.function);
    }
    // The count check above keeps i within the shape's list. Reasons number arguments from 1.
    for (std::size_t i = 0; i < command.args.size(); ++i) {
        if (!Accepts(shape->second.args[i], command.args[i])) {
            return Reject("bad argument " + std::to_string(i + 1) + " of " + command.function);
        }
    }
    return ParseResult{std::move(command), {}};
}

} // namespace

ParseResult ParseConsoleLine(std::string_view line) {
    if (line.starts_with("0x")) {
        return ParseReference(line);
    }
    return ParseScriptCall(line);
}

// Reads both spellings, so "0x14" and "20" each give 20. An index past the last argument throws
// std::out_of_range, as in the other two readers.
std::uint32_t ArgFormID(const ConsoleCommand& command, std::size_t index) {
    const std::string& text = command.args.at(index);
    const bool hex = text.starts_with("0x");
    return static_cast<std::uint32_t>(std::strtoul(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10));
}

// An argument accepted as kInt already fits 32 bits, so the narrowing is exact.
std::int32_t ArgInt(const ConsoleCommand& command, std::size_t index) {
    return static_cast<std::int32_t>(std::strtol(command.args.at(index).c_str(), nullptr, 10));
}

bool ArgBool(const ConsoleCommand& command, std::size_t index) {
    return command.args.at(index) == "true";
}

} // namespace sim
