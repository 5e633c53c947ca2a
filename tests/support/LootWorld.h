#pragma once
// A fresh simulated game for the loot concerns: the companion data file
// installed, KeywordMap built from it, default settings, empty per-character
// maps, a captured log, and the player in one room. Console effects land at the
// next boundary, as in the game; Settle() draws one.

#include "World.h"
#include "equipment/DummySuits.h"
#include "host/Operations.h"
#include "support/Bookkeeping.h"
#include "support/LogCapture.h"
#include "support/SettingsState.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/Keywords.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

class LootWorld : public ::testing::Test {
  protected:
    LootWorld() : previousTable_(host::Operations()), previousKeywords_(KeywordMap) {}

    void SetUp() override {
        ResetSettingsToDefaults();
        ForgetEveryCharacter();
        if (dataFile) {
            world.InstallDataFile();
        }
        host::BindOperations(world.Operations());
        KeywordMap.clear();
        MakeKeywordMapIfNeeded();
        room = world.AddCell("Room", 0x700001);
        world.CreatePlayer(room);
        log.Clear();
    }
    void TearDown() override {
        ForgetEveryCharacter();
        KeywordMap = previousKeywords_;
        host::BindOperations(previousTable_);
        ResetSettingsToDefaults();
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
        return world.AddCharacter(traits);
    }
    RE::TESObjectARMO* Armor(const std::string& editorID, RE::FormID formID, const std::string& typeKeyword) {
        return world.AddArmor(editorID, {typeKeyword}, formID);
    }
    RE::TESObjectARMO* DataFileArmor(const std::string& editorID) {
        return static_cast<RE::TESObjectARMO*>(world.FindForm(editorID));
    }
    void Wear(RE::TESObjectREFR* body, RE::TESObjectARMO* armor, std::uint32_t count = 1) {
        world.AddItem(body, armor, count, true);
    }
    void Mark(RE::TESObjectREFR* reference, const std::vector<std::string>& keywords) {
        for (const std::string& keyword : keywords) {
            world.AddRefKeyword(reference, world.KeywordNamed(keyword));
        }
    }
    void Settle() { world.Boundary(false); }

    bool dataFile = true; // a fixture may start without the companion data file
    host::OperationTable previousTable_;
    std::unordered_map<std::string, RE::BGSKeyword*> previousKeywords_;
    LogCapture log;
    sim::World world;
    RE::TESObjectCELL* room = nullptr;
};
