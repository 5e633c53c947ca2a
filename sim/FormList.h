#pragma once
// quorvane-sim --list-forms: the forms the simulated game builds in, and a scenario file's own.

#include <string>

namespace sim {

// Prints editor ID, form ID, record type, keywords and slots of every built-in form, then (with a
// file) the file's forms. Answers the runner's exit status: 2 for a missing or malformed file.
int ListForms(const std::string& file);

} // namespace sim
