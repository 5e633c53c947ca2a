#pragma once
// A fresh start for the stripping concerns: default settings, empty
// per-character maps, a forgotten player, a captured log, and a small world
// with the player in one cell.

#include "config/LogCapture.h"
#include "config/SettingsState.h"
#include "equipment/DummySuits.h"
#include "tracking/FakeGame.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "support/Bookkeeping.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class StrippingWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettingsToDefaults();
        ForgetEveryCharacter();
        room = game.Cell();
        game.LoadPlayer(room);
    }
    void TearDown() override {
        ForgetEveryCharacter();
        ResetSettingsToDefaults();
    }

    // A data-file armor of a body type, optionally a dummy suit.
    RE::TESObjectARMO* Clothes(const std::string& name) {
        return game.Armor(name, {"ArmorTypeApparelOrNakedBody"});
    }
    RE::TESObjectARMO* Spacesuit(const std::string& name) {
        return game.Armor(name, {"ArmorTypeSpacesuitBody"});
    }

    bool Logged(const std::string& line) const {
        for (const std::string& logged : log.Lines()) {
            if (logged == line) {
                return true;
            }
        }
        return false;
    }

    LogCapture log;
    FakeGame game;
    RE::TESObjectCELL* room = nullptr;
};
