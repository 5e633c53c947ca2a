#pragma once
// Every route's per-character bookkeeping taken as a whole: forgotten at once (a fresh process's
// state, for the tests and the soak) and walked (for the soak's checks). Worker thread only, or
// while the worker stands still.

#include "host/GameTypes.h"

#include <functional>
#include <optional>
#include <string_view>

// One entry of a per-character store: the store's name, the reference, and the form ID the entry
// was made for when the store keeps one.
struct RememberedCharacter {
    std::string_view store;
    const RE::TESObjectREFR* reference;
    std::optional<RE::FormID> formID;
};

void ForgetEveryCharacter();
void ForEachRememberedCharacter(const std::function<void(const RememberedCharacter&)>& visit);
