/*
 * Hands the bytes to the scenario reader as text and judges what comes back. A ScenarioError
 * counts as a proper refusal, another standard exception as a failure, and an accepted scenario is
 * searched for steps, checks or expectations it should not hold.
 */
#include "FuzzEntries.h"
#include "Scenario.h"

#include <algorithm>
#include <fmt/format.h>
#include <string_view>

namespace fuzz {

std::string CheckScenarioFile(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::Scenario s;
    try {
        s = sim::ParseScenario(text, "fuzz.toml");
    } catch (const sim::ScenarioError&) {
        return {};
    } catch (const std::exception& error) {
        return fmt::format("the reader let out an exception that is not a ScenarioError: {}", error.what());
    }
    // What the reader accepted is a file the runner can play as written.
    for (const sim::Step& step : s.steps) {
        // Step frames count from 0: with 10 frames, 9 passes and 10 is reported.
        if (step.frame >= s.frames) {
            return fmt::format("a step at frame {} of a {}-frame scenario was accepted", step.frame,
                               s.frames);
        }
    }
    for (const sim::Expectation& e : s.checks) {
        // A check may also sit just after the last frame: with 10 frames, 10 passes and 11 is
        // reported. One without a frame is skipped.
        if (e.frame && *e.frame > s.frames) {
            return fmt::format("a check at frame {} of a {}-frame scenario was accepted", *e.frame, s.frames);
        }
    }
    // An empty list satisfies none_of too, so a file without checks is reported.
    if (std::none_of(s.checks.begin(), s.checks.end(),
                     [](const sim::Expectation& e) { return e.holdsAnything; })) {
        return "a file that expects nothing was accepted";
    }
    return {};
}

} // namespace fuzz
