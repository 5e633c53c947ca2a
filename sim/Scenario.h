#pragma once
// A scenario file read into plain data (docs/scenarios.md is the format), the
// world built from it, its timeline steps and its expectations.

#include "World.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A malformed scenario: the file and line of the fault.
class ScenarioError : public std::runtime_error {
  public:
    ScenarioError(const std::string& file, std::int64_t line, const std::string& what);
};

struct ItemDescription {
    std::string item;
    std::vector<std::uint32_t> stacks;
    bool equipped = false;
    std::int64_t line = 0;
};

struct FormDescription {
    std::string kind; // keyword, armor, weapon, misc, cell
    std::string id;
    RE::FormID formID = 0;
    std::vector<std::string> keywords;
    bool playable = true;
};

struct ActorDescription {
    CharacterDescription character;
    std::string reuses; // made by a "reuse" step in the memory of this freed character
    std::string cell;
    std::vector<std::string> keywords;
    std::vector<ItemDescription> inventory;
};

struct RankDescription {
    std::string form;
    std::int8_t rank = 0;
    std::int64_t line = 0;
};

struct PlayerDescription {
    std::string cell;
    RE::NiPoint3 position{0, 0, 0};
    std::vector<ItemDescription> inventory;
    std::vector<RankDescription> ranks;
    bool present = true;
};

struct Step {
    std::uint64_t frame = 0;
    std::string action;
    std::uint64_t holdFrames = 1; // tap: frames the key stays down
    std::string ref;
    int key = 0;
    std::string menu;
    std::string cell;
    std::optional<RE::NiPoint3> position;
    std::string item;
    std::optional<std::uint32_t> count;
    bool equipped = false;
    std::string keyword;
    std::optional<std::string> settingsText;
    std::string consoleLine;                  // console: the line typed
    std::optional<ActorDescription> newcomer; // reuse: the character it makes
    std::int64_t line = 0;
};

struct ItemExpectation {
    std::string ref;
    std::string item;
    std::uint32_t count = 0;
    std::optional<bool> equipped;
    std::int64_t line = 0;
};

struct KeywordExpectation {
    std::string ref;
    std::string keyword;
    bool present = true;
    std::int64_t line = 0;
};

struct Expectation {
    std::optional<std::uint64_t> frame; // none: after the last frame
    std::vector<std::string> consoleInOrder;
    std::vector<std::string> consoleContains;
    std::vector<std::string> consoleAbsent;
    std::vector<std::pair<std::string, std::size_t>> consoleCount;
    std::vector<std::string> logContains;
    std::vector<std::string> logAbsent;
    std::vector<std::string> logInOrder;     // each part of a log line, in this order
    std::optional<std::size_t> consoleTotal; // exact number of console lines in all
    std::vector<ItemExpectation> items;
    std::vector<KeywordExpectation> keywords;
    std::int64_t line = 0;
    bool holdsAnything = false; // any key besides the frame
};

// When the game's UI exists relative to the loader's messages.
enum class LoaderOrder {
    kUIAtMessageZero,   // the UI exists before message 0 (every scenario unless it says otherwise)
    kReal,              // messages 0 and 1, the UI built, 2 and 3 after the data load
    kRealMainMenuOpen,  // as kReal, with the main menu already open when message 2 comes
    kUIAfterAllMessages // all four messages before the UI exists: the worker registers the sink
};

struct Scenario {
    std::string path;
    std::string name;
    std::uint64_t frames = 30;
    bool dataFile = true;
    bool boot = true;
    // Played with a script slower than the file's (the runner's delay options): frames added at the
    // end, and only what any script within the timing contract must leave true is held.
    bool latency = false;
    LoaderOrder loaderOrder = LoaderOrder::kUIAtMessageZero;
    ScriptAnswers script; // the scenario's script timing: its characters' defaults
    std::optional<std::string> settingsText;
    std::vector<FormDescription> forms;
    PlayerDescription player;
    std::vector<ActorDescription> characters;
    std::vector<Step> steps;
    std::vector<Expectation> checks; // frame-bound, then the final one
};

// Throws ScenarioError for a missing or malformed file.
Scenario LoadScenario(const std::string& path);

// The script's timing of every character, whatever the file says (the runner's --keyword-delay and
// --answer-delay): a delay for every keyword call, one for every answer.
void OverrideScriptTiming(Scenario& scenario, std::optional<int> keywordDelay,
                          std::optional<int> answerDelay);
void OverrideScriptTiming(ScriptAnswers& answers, std::optional<int> keywordDelay,
                          std::optional<int> answerDelay);
// The file's text read as LoadScenario reads it; path names it in errors.
Scenario ParseScenario(std::string_view text, const std::string& path);

// Builds the scenario's world into an empty one.
void BuildWorld(const Scenario& scenario, World& world);

// Writes Data/SFSE/Plugins/Quorvane.ini under the folder (removes it for none).
void WriteSettingsFile(const std::optional<std::string>& text);

// The step as the transcript shows it where it happens, without the ">> " that
// marks it there: "tap T", "kill Miner", "Raider: player takes Spacesuit_Raider x1".
std::string DescribeStep(const Step& step);

// A virtual-key code as steps show it: the letter or digit, else its hex code.
std::string KeyName(int key);

// Applies one timeline step; answers a failure text when it cannot be done.
std::optional<std::string> ApplyStep(const Step& step, World& world);

// The first expectation that does not hold, described with what was seen.
std::optional<std::string> Evaluate(const Expectation& expectation, const World& world,
                                    const std::vector<std::string>& logLines);

// The plug-in's log file lines under the current folder (Documents stands there).
std::vector<std::string> ReadLogLines();

} // namespace sim
