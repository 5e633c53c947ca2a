#pragma once
// How a log line names a form: its editor ID, then its form ID in hexadecimal in
// brackets, "Npc(0x100001)". Formatted as fmt::format("{}", FormLabel{form}).

#include "host/GameTypes.h"

#include <fmt/format.h>

struct FormLabel {
    const RE::TESForm* form;
};

template <> struct fmt::formatter<FormLabel> {
    // The label takes no format specification.
    constexpr format_parse_context::iterator parse(format_parse_context& context) { return context.begin(); }
    format_context::iterator format(const FormLabel& label, format_context& context) const;
};
