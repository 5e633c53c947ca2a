#pragma once
// Forms by name in a scenario's texts: in console_* and log_* expectations and
// in console steps, "{Guard}" stands for the form ID of Guard as the console
// writes it in reference commands (0x100001), "{Guard:dec}" as companion-script
// calls write it (1048577), and "{{" and "}}" for literal braces. A name is a
// form of the file with a form_id, a character with one, or a built-in form.
//
// The same texts can be found in the file's own bytes, so a file can be shown
// with every name expanded (quorvane-sim --expand) and, the other way, its
// literal form IDs can be replaced by names (quorvane-sim --name-forms), each
// leaving every other byte as it was.

#include "host/GameTypes.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <vector>

namespace sim {

using FormNameTable = std::map<std::string, RE::FormID, std::less<>>;

// A text that names no form it can name, or holds a lone brace.
class FormNameError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Every name the file's texts may use: the built-in forms, then the file's forms
// and characters that give a form_id. The file's own win over nothing: the world
// refuses a second form under one editor ID.
FormNameTable FormNamesOf(const toml::table& root);

// The text with every name replaced by its ID; throws FormNameError.
std::string ExpandFormNames(std::string_view text, const FormNameTable& names);

// The text with every form ID that the table names, written as the console
// writes it, replaced by its name, and every brace doubled.
std::string NameFormIDs(std::string_view text, const FormNameTable& names);

// The file's bytes with fn applied to the inside of every string that may name
// forms, every other byte left as it was. Throws FormNameError (with the line).
std::string RewriteNamedTexts(std::string_view file, const toml::table& root,
                              std::string (*fn)(std::string_view, const FormNameTable&));

} // namespace sim
