#pragma once
// Hooking the menu sink into the game's UI, once, as soon as the UI exists.
//
// The loader sends its messages 0 and 1 before the game builds its UI, and 2 and 3 when the data
// load ends. Message 0 registers the sink when the UI already exists, silently; otherwise the first
// later loader message that finds the UI does, and failing that the worker, at the start of each pass.
// One atomic claim makes the registration happen at most once: the game would deliver every event
// twice to a sink registered twice.

#include <cstdint>

// Loader thread, for every loader message.
void RegisterSinkAtLoaderMessage(std::uint32_t type);

// Worker thread, at the start of each pass, before the gate: writes the line of a registration made
// at a loader message since the last pass (so its place in the log is fixed), and registers the sink
// itself when message 0 found no UI and the UI exists now.
void RegisterSinkFromWorker();

// Worker thread, once, at the first open pass: one error line when the sink is still not registered.
void ReportSinkAtFirstOpenPass();

// Tests only: the state before any loader message.
void ForgetSinkRegistration();
