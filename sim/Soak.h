#pragma once
// The runner's soak mode: one long generated session, played by the soak
// program (the core linked in, so it can look into the plug-in's maps).

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Replaces this process with the soak program; answers 2 when it cannot start.
// A timeline path, when not empty, is handed on for the picture of the session; with
// midFrameMenus, menu events also reach the sink while the worker is mid-frame.
// The delays, when given, replace the ones the soak draws per character.
int RunSoak(const std::string& program, std::uint64_t frames, unsigned seed, const std::string& timeline,
            bool midFrameMenus, std::optional<int> keywordDelay, std::optional<int> answerDelay);

} // namespace sim
