/*
 * Gives a built-in form's fixed ID by its exact, case-sensitive editor ID, and a kind's printed
 * name.
 */
#include "BuiltinForms.h"

#include <fmt/format.h>
#include <stdexcept>

namespace sim {

RE::FormID BuiltinFormID(std::string_view editorID) {
    if (const BuiltinForm* form = FindBuiltinForm(editorID)) {
        return form->formID;
    }
    throw std::logic_error(
        fmt::format("the built-in form \"{}\" has no fixed ID in BuiltinForms.h", editorID));
}

const char* BuiltinKindName(BuiltinKind kind) {
    switch (kind) {
    case BuiltinKind::kRace:
        return "race";
    case BuiltinKind::kKeyword:
        return "keyword";
    case BuiltinKind::kMisc:
        return "misc";
    case BuiltinKind::kArmor:
        return "armor";
    case BuiltinKind::kWeapon:
        return "weapon";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about an unhandled new kind.
    return "form";
}

} // namespace sim
