#pragma once
// How a log line names a form: its editor ID, then its form ID in hexadecimal in
// brackets, "Npc(0x100001)". Formatted as fmt::format("{}", FormLabel{form}).

#include "host/GameTypes.h"

#include <cstdint>
#include <fmt/format.h>

struct FormLabel {
    const RE::TESForm* form;
};

// A form ID as ToHexFormID writes it, "0x14", formatted in place: no string of its own.
struct HexFormID {
    std::uint32_t formID;
};

template <> struct fmt::formatter<FormLabel> {
    // The label takes no format specification.
    constexpr format_parse_context::iterator parse(format_parse_context& context) { return context.begin(); }
    format_context::iterator format(const FormLabel& label, format_context& context) const;
};

template <> struct fmt::formatter<HexFormID> {
    constexpr format_parse_context::iterator parse(format_parse_context& context) { return context.begin(); }
    format_context::iterator format(const HexFormID& id, format_context& context) const {
        return fmt::format_to(context.out(), "0x{:x}", id.formID);
    }
};
