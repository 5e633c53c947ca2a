#pragma once
// A game with no world: no player, no menus, no forms. Enough for the start-up
// cases, which look at the loader's side of the plug-in, not at the sim.

#include "host/Operations.h"

#include <cstdint>

namespace harness::inert {

const host::OperationTable& Operations();

// The worker's first Sleep signals it has started and then parks it for good,
// so nothing after start-up runs.
void ParkingSleep(std::uint32_t milliseconds);
std::int16_t NoKeys(int virtualKey);
bool WaitForWorker(std::uint32_t milliseconds);

struct SinkRegistration {
    int count = 0;
    void* source = nullptr;
    void* sink = nullptr;
};
SinkRegistration Registrations();
void* MenuEventSource();
// The game builds its UI after the loader's first messages; until then the UI global reads null.
void SetUIExists(bool exists);
// A game string from the game's pool, as a menu event carries its name.
RE::GameString MakeGameString(const char* text);

} // namespace harness::inert
