#pragma once
// A fresh start for the stripping concerns: default settings, empty
// per-character maps, a forgotten player, a captured log, and the simulated
// game bound for the test with the player in one room.
//
// StrippingGame is the few words these tests speak about the world; every
// form, inventory and host operation is the sim's own. KeywordMap holds only
// the keywords a test names (Keyword, Tag), so a test decides what the
// vocabulary knows. The sim's console applies a line's effect at the next
// boundary; a route's own wait (Utility::WaitMilliseconds) is one, as in the game.

#include "BoundWorld.h"
#include "equipment/DummySuits.h"
#include "support/Bookkeeping.h"
#include "support/LogCapture.h"
#include "support/SettingsState.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/Keywords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

class StrippingGame {
  public:
    explicit StrippingGame(sim::World& world) : world_(world) {}

    // A keyword of the data file; mapped also enters it into KeywordMap.
    RE::BGSKeyword* Keyword(const std::string& editorID, bool mapped = true) {
        RE::BGSKeyword* keyword = world_.KeywordNamed(editorID);
        if (mapped) {
            KeywordMap[editorID] = keyword;
        }
        return keyword;
    }
    RE::TESObjectARMO* Armor(const std::string& editorID, const std::vector<std::string>& keywords = {}) {
        return world_.AddArmor(Unique(editorID), keywords);
    }
    RE::TESObjectCELL* Cell() { return world_.AddCell(Unique("Cell")); }

    // A character in the cell (in none when cell is null); not human is another race.
    RE::TESObjectREFR* Character(const std::string& editorID, RE::TESObjectCELL* cell,
                                 RE::NiPoint3 position = {}, bool human = true) {
        sim::CharacterDescription wanted;
        wanted.editorID = Unique(editorID);
        wanted.cell = cell;
        wanted.position = position;
        wanted.race = human ? "human" : "other";
        wanted.present = cell != nullptr;
        return world_.AddCharacter(wanted);
    }

    RE::TESObjectREFR* Player() { return world_.Player(); }
    // The player is in play in the cell (in none when cell is null).
    void LoadPlayer(RE::TESObjectCELL* cell, RE::NiPoint3 position = {}) {
        if (!world_.Player()) {
            world_.CreatePlayer(cell, position);
            return;
        }
        world_.Move(world_.Player(), cell, position);
    }

    // Count pieces of the armor in an entry of their own, worn or carried.
    void Give(RE::TESObjectREFR* reference, RE::TESObjectARMO* armor, std::uint32_t count = 1,
              bool worn = true) {
        world_.AddStacks(reference, armor, {count}, worn);
    }
    void Tag(RE::TESObjectREFR* reference, const std::string& keyword) {
        world_.AddRefKeyword(reference, Keyword(keyword));
    }
    void Untag(RE::TESObjectREFR* reference, const std::string& keyword) {
        world_.RemoveRefKeyword(reference, world_.KeywordNamed(keyword));
    }
    void Kill(RE::TESObjectREFR* reference) { world_.SetDead(reference, true); }

    // The console lines since the last ClearConsole.
    std::vector<std::string> Console() const {
        const std::vector<std::string> lines = world_.ConsoleLines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(consoleMark_),
                                        lines.end());
    }
    void ClearConsole() { consoleMark_ = world_.ConsoleLines().size(); }
    std::size_t OpenLocks() const { return world_.LocksHeld(); }

  private:
    // The sim keeps editor IDs apart; a test that makes several "Body"s gets
    // "Body", "Body_2", ... as the game's own duplicates would be told apart.
    std::string Unique(const std::string& editorID) {
        std::string name = editorID;
        for (int n = 2; world_.FindForm(name); ++n) {
            name = editorID + "_" + std::to_string(n);
        }
        return name;
    }

    sim::World& world_;
    std::size_t consoleMark_ = 0;
};

class StrippingWorld : public ::testing::Test {
  protected:
    StrippingWorld() : savedKeywordMap_(KeywordMap) { KeywordMap.clear(); }
    ~StrippingWorld() override { KeywordMap = savedKeywordMap_; }

    void SetUp() override {
        ResetSettingsToDefaults();
        ForgetEveryCharacter();
        room = game.Cell();
        game.LoadPlayer(room);
    }
    void TearDown() override {
        ForgetEveryCharacter();
        ResetSettingsToDefaults();
        EXPECT_EQ(world.LocksHeld(), 0u) << "a walk never unlocked";
        world.Boundary(false); // the game's own checks: game strings released, locks given back
        EXPECT_THAT(world.Violations(), ::testing::IsEmpty());
    }

    // A data-file armor of a body type.
    RE::TESObjectARMO* Clothes(const std::string& name) {
        return game.Armor(name, {"ArmorTypeApparelOrNakedBody"});
    }
    RE::TESObjectARMO* Spacesuit(const std::string& name) {
        return game.Armor(name, {"ArmorTypeSpacesuitBody"});
    }

    std::unordered_map<std::string, RE::BGSKeyword*> savedKeywordMap_;
    LogCapture log;
    sim::BoundWorld bound_;
    sim::World& world = *bound_;
    StrippingGame game{world};
    RE::TESObjectCELL* room = nullptr;
};
