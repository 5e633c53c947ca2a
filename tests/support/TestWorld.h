#pragma once
// The simulated game bound for a unit test, with the few words the tests speak
// about it: forms, characters and what they wear, keywords on characters, the
// player, menus and the game's queries, the console lines, and the boundary at
// which the console's effects land. Every form, inventory and host operation
// is the sim's own; the host operations reach this world while it lives, and
// the previous binding comes back afterwards.
//
// A route's own wait (Utility::WaitMilliseconds) is a boundary, as in the game;
// Settle() draws one. A route that never waits leaves the console's effects
// queued, so a test changes the world itself between frames, as the script's
// answers would.
//
// StrippingWorld and LootWorld are the two fresh starts the suites share:
// default settings, empty per-character maps, a captured log, the player in one
// room; the first knows only the keywords a test names, the second has the
// companion data file installed and KeywordMap built from it.

#include "BoundWorld.h"
#include "DataFile.h"
#include "equipment/DummySuits.h"
#include "support/Bookkeeping.h"
#include "support/LogCapture.h"
#include "support/SettingsState.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/Keywords.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class TestWorld {
  public:
    // Whether a keyword a test names enters KeywordMap, so a test decides what
    // the vocabulary knows.
    enum class KeywordNaming { kLookUpOnly, kEnterIntoKeywordMap };

    explicit TestWorld(KeywordNaming naming = KeywordNaming::kLookUpOnly) : naming_(naming) {}
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    sim::World& World() { return *world_; }

    // --- Forms ---------------------------------------------------------------

    // A keyword of the data file; mapped enters it into KeywordMap when this
    // world's keywords do.
    RE::BGSKeyword* Keyword(const std::string& editorID, bool mapped = true) {
        RE::BGSKeyword* keyword = world_->KeywordNamed(editorID);
        if (mapped && naming_ == KeywordNaming::kEnterIntoKeywordMap) {
            KeywordMap[editorID] = keyword;
        }
        return keyword;
    }
    // An armor whose type comes from its keywords, as the game's armors do.
    RE::TESObjectARMO* Armor(const std::string& editorID, const std::vector<std::string>& keywords = {}) {
        return world_->AddArmor(Unique(editorID), keywords);
    }
    RE::TESObjectARMO* Armor(const std::string& editorID, RE::FormID formID, const std::string& typeKeyword) {
        return world_->AddArmor(editorID, {typeKeyword}, formID);
    }
    RE::TESObjectARMO* DataFileArmor(const std::string& editorID) {
        return static_cast<RE::TESObjectARMO*>(world_->FindForm(editorID));
    }
    RE::TESObjectWEAP* Weapon(const std::string& editorID, const std::vector<std::string>& keywordIDs) {
        return world_->AddWeapon(editorID, keywordIDs);
    }
    RE::TESObjectCELL* Cell(const std::string& editorID = "Cell") {
        return world_->AddCell(Unique(editorID));
    }
    bool Playable(const RE::TESForm* form) const { return world_->Playable(form); }
    void SetPlayableFlag(RE::TESForm* form, bool playable) { world_->SetPlayable(form, playable); }

    // The pickpocket dummies of the data file, but those named in leftOut.
    void AddPickpocketDummies(const std::set<std::string>& leftOut = {}) {
        for (const char* name : sim::kPickpocketDummies) {
            if (!leftOut.contains(name)) {
                world_->AddWeapon(name, {"QVForPickpocket"});
            }
        }
    }
    RE::TESObjectWEAP* Dummy(const std::string& type) {
        return static_cast<RE::TESObjectWEAP*>(world_->FindForm("Dummy_" + type + "_for_PickPocket"));
    }

    // --- Characters ----------------------------------------------------------

    // A character in the cell (in none when cell is null); not human is another race.
    RE::TESObjectREFR* Character(const std::string& editorID, RE::TESObjectCELL* cell,
                                 RE::NiPoint3 position = {}, bool human = true) {
        sim::CharacterDescription wanted;
        wanted.editorID = Unique(editorID);
        wanted.cell = cell;
        wanted.position = position;
        wanted.race = human ? "human" : "other";
        wanted.present = cell != nullptr;
        return world_->AddCharacter(wanted);
    }
    // A human in the player's cell, distance away from the player.
    RE::TESObjectREFR* Nearby(const std::string& editorID, float distance = 1.0f) {
        sim::CharacterDescription wanted;
        wanted.editorID = editorID;
        wanted.position = {distance, 0.0f, 0.0f};
        return world_->AddCharacter(wanted);
    }
    // A body next to the player; present false leaves it in no cell.
    RE::TESObjectREFR* Body(const std::string& editorID, RE::FormID formID, bool dead = true,
                            RE::TESObjectCELL* cell = nullptr, bool present = true) {
        sim::CharacterDescription traits;
        traits.editorID = editorID;
        traits.formID = formID;
        traits.displayName = editorID + " name";
        traits.cell = cell;
        traits.position = {1, 0, 0};
        traits.dead = dead;
        traits.present = present;
        return world_->AddCharacter(traits);
    }
    void Kill(RE::TESObjectREFR* reference) { world_->SetDead(reference, true); }

    // Count pieces in an entry of their own, worn or carried, as each pickup is.
    void Give(RE::TESObjectREFR* reference, RE::TESBoundObject* object, std::uint32_t count = 1,
              bool worn = true) {
        world_->AddStacks(reference, object, {count}, worn);
    }
    // Put on as the game does: into the entry already held, freeing the slots it takes.
    void Wear(RE::TESObjectREFR* body, RE::TESObjectARMO* armor, std::uint32_t count = 1) {
        world_->AddItem(body, armor, count, true);
    }
    void Take(RE::TESObjectREFR* owner, RE::TESBoundObject* object) {
        world_->RemoveItem(owner, object, world_->ItemCount(owner, object));
    }

    void Tag(RE::TESObjectREFR* reference, const std::string& keyword) {
        world_->AddRefKeyword(reference, Keyword(keyword));
    }
    void Untag(RE::TESObjectREFR* reference, const std::string& keyword) {
        world_->RemoveRefKeyword(reference, world_->KeywordNamed(keyword));
    }
    void Mark(RE::TESObjectREFR* reference, const std::vector<std::string>& keywords) {
        for (const std::string& keyword : keywords) {
            world_->AddRefKeyword(reference, world_->KeywordNamed(keyword));
        }
    }

    // --- The player ----------------------------------------------------------

    // Null while the player is out of play.
    RE::TESObjectREFR* Player() { return world_->Player(); }
    // The player is in play in the cell (in none when cell is null).
    void LoadPlayer(RE::TESObjectCELL* cell, RE::NiPoint3 position = {}) {
        if (!world_->Player()) {
            world_->CreatePlayer(cell, position);
            return;
        }
        world_->Move(world_->Player(), cell, position);
    }
    void SetPlayerLoaded(bool loaded) {
        if (loaded && !world_->Player()) {
            world_->CreatePlayer(world_->AddCell("MenuWorldRoom"));
        }
        world_->SetPlayerPresent(loaded);
    }
    void RemovePlayer() { world_->SetPlayerPresent(false); }
    // The theft rank form and a lower rank of another form first, so the walk
    // must match by form ID.
    void AddTheftRanks() {
        theftRank_ = world_->AddMisc("TheftRankForm", RE::kTheftRankFormID);
        otherRank_ = world_->AddMisc("OtherRankForm", RE::kTheftRankFormID + 1);
    }
    void SetTheftRank(std::int8_t rank) { world_->SetPlayerRanks({{otherRank_, 7}, {theftRank_, rank}}); }

    // --- Menus ---------------------------------------------------------------

    // No sink is registered in a menu test, so opening only changes the answers.
    void Open(std::initializer_list<const char*> menus) {
        for (const char* menu : menus) {
            world_->OpenMenu(menu);
        }
    }
    // The menu queries the game received; a query without a name shows as "<empty>".
    std::vector<std::string> Queries() const {
        std::vector<std::string> queries = world_->MenuQueries();
        for (std::string& query : queries) {
            query = query.empty() ? "<empty>" : query;
        }
        return queries;
    }
    void ClearQueries() { world_->ClearMenuQueries(); }
    int StringsMade() const { return static_cast<int>(world_->GameStringsMade()); }
    int StringsReleased() const { return static_cast<int>(world_->GameStringsReleased()); }
    // The sim notes a query of anything but its UI as a violation.
    bool AskedOtherUI() const { return !world_->Violations().empty(); }

    // --- The console and the frame -------------------------------------------

    // The console lines since the last ClearConsole.
    std::vector<std::string> Console() const {
        const std::vector<std::string> lines = world_->ConsoleLines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(consoleMark_),
                                        lines.end());
    }
    void ClearConsole() { consoleMark_ = world_->ConsoleLines().size(); }
    std::size_t OpenLocks() const { return world_->LocksHeld(); }
    void Settle() { world_->Boundary(false); }

  private:
    // The sim keeps editor IDs apart; a test that makes several "Body"s gets
    // "Body", "Body_2", ... as the game's own duplicates would be told apart.
    std::string Unique(const std::string& editorID) {
        std::string name = editorID;
        for (int n = 2; world_->FindForm(name); ++n) {
            name = editorID + "_" + std::to_string(n);
        }
        return name;
    }

    mutable sim::BoundWorld world_;
    KeywordNaming naming_;
    std::size_t consoleMark_ = 0;
    RE::TESForm* theftRank_ = nullptr;
    RE::TESForm* otherRank_ = nullptr;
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
    TestWorld game{TestWorld::KeywordNaming::kEnterIntoKeywordMap};
    sim::World& world = game.World();
    RE::TESObjectCELL* room = nullptr;
};

class LootWorld : public ::testing::Test, public TestWorld {
  protected:
    LootWorld() : previousKeywords_(KeywordMap) {}

    void SetUp() override {
        ResetSettingsToDefaults();
        ForgetEveryCharacter();
        if (dataFile) {
            world.InstallDataFile();
        }
        KeywordMap.clear();
        MakeKeywordMapIfNeeded();
        room = world.AddCell("Room", 0x700001);
        world.CreatePlayer(room);
        log.Clear();
    }
    void TearDown() override {
        ForgetEveryCharacter();
        KeywordMap = previousKeywords_;
        ResetSettingsToDefaults();
    }

    bool dataFile = true; // a fixture may start without the companion data file
    std::unordered_map<std::string, RE::BGSKeyword*> previousKeywords_;
    LogCapture log;
    sim::World& world = World();
    RE::TESObjectCELL* room = nullptr;
};
