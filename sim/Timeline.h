#pragma once
// A picture of a run (quorvane-sim --timeline): one lane per character with its
// loot stage over the frames, marks for what the plug-in did to it, and a track
// of the menus and loading screens. Drawn as one self-contained SVG; long runs
// are aggregated per pixel column so the picture stays readable.

#include "Scenario.h"
#include "World.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class MarkKind { kStrip, kLoot, kCorpseLook, kPickpocket, kCheckRequest, kCheckAnswer };

class Timeline {
  public:
    // Lanes are drawn in the order their characters were first named; a lane
    // with neither stage nor mark is left out.
    void NameLane(std::uint32_t formID, const std::string& name);
    // The character's stage from this frame on; none: no longer followed.
    void SetStage(std::uint64_t frame, std::uint32_t formID, std::optional<int> stage);
    // The plug-in forgot every character (a reset after a loading screen).
    void ForgetStages(std::uint64_t frame);
    void Mark(std::uint64_t frame, std::uint32_t formID, MarkKind kind);
    // A menu is drawn open over the passes that ran while it was open.
    void Menu(std::uint64_t frame, const std::string& name, bool opening);
    // A key held down over the passes that ran while it was down.
    void Key(std::uint64_t frame, const std::string& name, bool down);
    void LoadingScreen(std::uint64_t frame);
    // Stages come from the plug-in's log, which has them only at LogLevel 0.
    void SetStagesUnknown() { stagesUnknown_ = true; }

    // The marks of the console lines from `from` on: check requests
    // ("AddKeywordForCandidates", "AddKeywordForLoot", "AddKeywordForCorpses"), strips ("UnequipItem2",
    // "DropObject2", and an "UnequipItem" whose piece goes to the player in the
    // next line), pickpockets ("StealItemFromOtherInventory", with the
    // "UnequipItem" just before it), corpse looks ("ChangingCorpse") and loots
    // (any other "UnequipItem" of a character's piece).
    void ReadConsole(const std::vector<ConsoleRecord>& records, std::size_t& from);
    // One line of the plug-in's log, written in that frame: stage changes and resets.
    void ReadLogLine(std::uint64_t frame, const std::string& line);

    // The picture of frames 0 to frames - 1.
    std::string Svg(std::uint64_t frames, const std::string& title) const;

  private:
    struct Lane {
        std::string name;
        std::vector<std::pair<std::uint64_t, int>> stages; // from frame on; -1 not followed
        std::map<std::pair<MarkKind, std::uint64_t>, int> marks;
    };
    Lane& LaneOf(std::uint32_t formID);

    std::map<std::uint32_t, Lane> lanes_;
    std::vector<std::uint32_t> order_;
    using Spans = std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>>; // from, until
    static void Track(std::map<std::string, Spans>& tracks, std::vector<std::string>& order,
                      std::uint64_t frame, const std::string& name, bool on);
    std::string TrackRows(const std::map<std::string, Spans>& tracks, const std::vector<std::string>& order,
                          const char* kind, int top, std::uint64_t frames) const;
    std::map<std::string, Spans> menus_;
    std::vector<std::string> menuOrder_;
    std::map<std::string, Spans> keys_;
    std::vector<std::string> keyOrder_;
    std::vector<std::uint64_t> loadingScreens_;
    bool stagesUnknown_ = false;
};

// Feeds a timeline from a scenario run, one frame boundary at a time, before the
// frame's pass: the new log lines and console lines of the pass before, the
// menus open and the keys down now, the script's answers to checks, and the
// loading screens of this frame's steps.
class ScenarioRecorder {
  public:
    ScenarioRecorder(Timeline& timeline, const Scenario& scenario, const World& world);
    void Frame(std::uint64_t frame);

  private:
    void ReadLog(std::uint64_t frame);
    void ReadWorld(std::uint64_t frame);

    Timeline& timeline_;
    const Scenario& scenario_;
    const World& world_;
    std::size_t console_ = 0;
    std::uint64_t logOffset_ = 0;
    std::string partial_;
    std::vector<std::string> menuNames_;
    std::map<std::string, bool> menuOpen_;
    std::map<std::string, bool> keyDown_;
    std::size_t answers_ = 0;
};

// Writes the text to the file; false when it cannot be written.
bool WriteTimelineFile(const std::string& path, const std::string& svg);

} // namespace sim
