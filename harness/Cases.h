#pragma once
// The catalogue of cases. The parent lists them and judges each child's end;
// the child, started with a case's kind and argument, plays it.

#include "CaseFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harness {

struct CaseDescription {
    std::string name;     // printed after "ok: " or "FAIL: "
    std::string kind;     // startup, fatal, shared-mapping, log, scenario
    std::string argument; // which variant, or the scenario file
    Platform platform = Platform::kSteam;
    // A scenario that must fail, with a text its failure has to contain.
    bool mustFail = false;
    std::string expectedFailure;
};

CaseDescription Case(std::string name, std::string kind, std::string argument, Platform platform);

// The fixed cases, then each scenario of scenarioFolder, then each scenario of
// failingFolder, which must fail as its first line "# expect failure: TEXT" says.
std::vector<CaseDescription> AllCases(const std::filesystem::path& scenarioFolder,
                                      const std::filesystem::path& failingFolder);

// The folder the plug-in is told is Documents: the case folder, or one below
// it whose name no ANSI code page can spell.
std::filesystem::path DocumentsFolderFor(const CaseDescription& testCase,
                                         const std::filesystem::path& folder);

// A fatal case ends with exit code 1 and one message box. Empty when the
// recorded caption and text are the expected ones, else why not.
bool IsFatalCase(const CaseDescription& testCase);
std::string JudgeFatalReport(const CaseDescription& testCase, const std::filesystem::path& folder,
                             const std::string& caption, const std::string& text);

// The offset the "offset-outside" library gives the UI global: its pointer's last bytes lie past this
// executable's image.
std::uint64_t OutsideOffset();

// The child's side: plays the case in this process and never returns.
[[noreturn]] void PlayCase(const CaseDescription& testCase);

// Log cases (LogCases.cpp).
[[noreturn]] void PlayLogCase(const CaseDescription& testCase);

// Scenario cases (ScenarioCase.cpp).
[[noreturn]] void PlayScenario(const CaseDescription& testCase);

// Scenarios while the DLL's allocations fail (ExhaustionCase.cpp).
[[noreturn]] void PlayExhaustion(const CaseDescription& testCase);

} // namespace harness
