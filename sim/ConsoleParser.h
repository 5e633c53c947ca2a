#pragma once
// The game console's reading of a line, as far as the plug-in's lines go: a
// reference command ("0x14.RemoveItem 0x3f 99") or a companion-script call
// through cgf. Anything else is rejected with a reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class ArgKind { kFormID, kInt, kBool, kText, kHexFormID, kFloat };

struct ConsoleCommand {
    bool reference = false;            // "0x..." prefix
    std::uint32_t referenceFormID = 0; // reference commands only
    std::string function;              // "additem", "UnequipItem2", "debug.messagebox", ...
    std::vector<std::string> args;     // as written, quotes removed
    bool quoted = false;               // script calls: arguments were quoted
};

struct ParseResult {
    std::optional<ConsoleCommand> command;
    std::string error; // set when command is empty
};

ParseResult ParseConsoleLine(std::string_view line);

// Typed readings of an argument already accepted by the parser.
std::uint32_t ArgFormID(const ConsoleCommand& command, std::size_t index);
std::int32_t ArgInt(const ConsoleCommand& command, std::size_t index);
bool ArgBool(const ConsoleCommand& command, std::size_t index);

} // namespace sim
