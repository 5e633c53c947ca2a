#pragma once
// What every companion script that keeps the timing contract (docs/data-file.md) must leave
// true, however slow it is: judged by the runner's latency mode and by the soak, which play
// scripts too slow for a scenario's frame-bound expectations.

#include "World.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sim {

// Pieces of the characters' own armor in the world. A piece may move (looted, stolen, dropped)
// and the plug-in may add spares, but no piece leaves the world unless the game's own events
// take it (a step, a loading screen freeing its holder), and the player never holds more
// pieces of an armor than there are in the world besides the spares.
class ItemLedger {
  public:
    explicit ItemLedger(const World& world) : world_(world) {}
    // The world as it stands is the start.
    void Start();
    // Around everything that is the game's own doing rather than the plug-in's or its script's.
    void BeforeGameEvents();
    void AfterGameEvents();
    // The first piece lost or duplicated since the start, described.
    std::optional<std::string> Judge() const;

  private:
    using Holding = std::map<std::pair<RE::FormID, const RE::TESForm*>, std::int64_t>; // holder, armor
    // Pieces of each of the characters' own armors: held by a live reference or dropped.
    std::map<const RE::TESForm*, std::int64_t> Count(const Holding& held) const;
    void ReadSpares();
    bool Own(const RE::TESForm* armor) const;

    const World& world_;
    std::map<const RE::TESForm*, std::int64_t> expected_; // pieces the world should hold
    std::map<const RE::TESForm*, std::int64_t> before_;
    Holding heldBefore_;
    std::map<const RE::TESForm*, std::int64_t> spares_; // pieces the player took that may be spares
    Holding madeSpares_;                                // spares the plug-in gave, not yet gone
    std::size_t consoleRead_ = 0;
};

// A keyword of the plug-in's or of its script's answers still on a living character that has
// left every route: no dialogue or pickpocket menu open that could still own it.
std::optional<std::string> LeftoverKeyword(const World& world);

// A pickpocket dummy still with the player while the pickpocket menu is closed.
std::optional<std::string> DummyWithPlayer(const World& world);

} // namespace sim
