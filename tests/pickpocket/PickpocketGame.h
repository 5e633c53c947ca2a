#pragma once
// The simulated game bound for a pickpocket test, with the few words these
// tests speak: the five pickpocket dummies of the companion data file (some
// may be left out), a player with a theft rank, characters near the player,
// worn and carried items, keywords on characters, and the console lines.
//
// The route never waits, so the console's effects stay queued while a test
// runs: a test changes the world itself between frames, as the script's
// answers would.

#include "BoundWorld.h"
#include "DataFile.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class PickpocketGame {
  public:
    PickpocketGame() {
        world_->CreatePlayer(world_->AddCell("PickpocketRoom"));
        theftRank_ = world_->AddMisc("TheftRankForm", RE::kTheftRankFormID);
        otherRank_ = world_->AddMisc("OtherRankForm", RE::kTheftRankFormID + 1);
    }

    sim::World& World() { return *world_; }

    // The dummies of the data file, but those named in leftOut.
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

    RE::BGSKeyword* Keyword(const std::string& editorID) { return world_->KeywordNamed(editorID); }
    // An armor whose type comes from its keywords, as the game's armors do.
    RE::TESObjectARMO* ArmorWith(const std::string& editorID, const std::vector<std::string>& keywordIDs) {
        return world_->AddArmor(editorID, keywordIDs);
    }
    RE::TESObjectARMO* Armor(const std::string& editorID, const std::string& typeKeyword) {
        return ArmorWith(editorID, {typeKeyword});
    }
    RE::TESObjectWEAP* Weapon(const std::string& editorID, const std::vector<std::string>& keywordIDs) {
        return world_->AddWeapon(editorID, keywordIDs);
    }

    // A human in the player's cell, distance away from the player.
    RE::TESObjectREFR* Character(const std::string& editorID, float distance = 1.0f) {
        sim::CharacterDescription wanted;
        wanted.editorID = editorID;
        wanted.position = {distance, 0.0f, 0.0f};
        return world_->AddCharacter(wanted);
    }

    // An entry of its own, as each pickup is.
    void Give(RE::TESObjectREFR* owner, RE::TESBoundObject* object, std::uint32_t count, bool equipped) {
        world_->AddStacks(owner, object, {count}, equipped);
    }
    void Wear(RE::TESObjectREFR* owner, RE::TESObjectARMO* armor) { Give(owner, armor, 1, true); }
    void Take(RE::TESObjectREFR* owner, RE::TESBoundObject* object) {
        world_->RemoveItem(owner, object, world_->ItemCount(owner, object));
    }

    void Tag(RE::TESObjectREFR* reference, const std::string& keywordID) {
        world_->AddRefKeyword(reference, Keyword(keywordID));
    }
    void Untag(RE::TESObjectREFR* reference, const std::string& keywordID) {
        world_->RemoveRefKeyword(reference, Keyword(keywordID));
    }

    // A lower rank of another form first, so the walk must match by form ID.
    void SetTheftRank(std::int8_t rank) { world_->SetPlayerRanks({{otherRank_, 7}, {theftRank_, rank}}); }
    void RemovePlayer() { world_->SetPlayerPresent(false); }
    bool Playable(const RE::TESForm* form) const { return world_->Playable(form); }
    void SetPlayableFlag(RE::TESForm* form, bool playable) { world_->SetPlayable(form, playable); }

    RE::TESObjectREFR* Player() { return world_->FindReference("player"); }
    // The console lines since the last ClearLines.
    std::vector<std::string> Lines() const {
        const std::vector<std::string> lines = world_->ConsoleLines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(mark_), lines.end());
    }
    void ClearLines() { mark_ = world_->ConsoleLines().size(); }
    int OpenLocks() const { return static_cast<int>(world_->LocksHeld()); }

  private:
    mutable sim::BoundWorld world_;
    RE::TESForm* theftRank_ = nullptr;
    RE::TESForm* otherRank_ = nullptr;
    std::size_t mark_ = 0;
};
