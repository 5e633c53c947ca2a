#pragma once
// Puts the scheduling state, the vocabulary and the bookkeeping back to a fresh
// process's state around each test, and drains anything a previous test left
// posted for the worker.

#include "GameStringPool.h"
#include "equipment/DummySuits.h"
#include "schedule/LayoutCheck.h"
#include "schedule/MenuSink.h"
#include "schedule/SinkRegistration.h"
#include "schedule/Worker.h"
#include "support/Bookkeeping.h"
#include "support/LogCapture.h"
#include "support/MenuGame.h"
#include "support/SettingsState.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/Keywords.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_map>

inline void ResetScheduleState() {
    FirstFrame = true;
    ResetRequested.store(false);
    Events::MainMenuOpened = false;
    Events::MainMenuClosed = false;
    KeywordMap.clear();
    ForgetEveryCharacter();
    LayoutRefused.store(false);
    // As the loader leaves it when the UI exists at its message 0.
    ForgetSinkRegistration();
    RegisterSinkAtLoaderMessage(0);
}

class ScheduleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            LogCapture discard;
            RunPostedWork();
        }
        ResetSettingsToDefaults();
        ResetScheduleState();
    }
    void TearDown() override {
        {
            LogCapture discard;
            RunPostedWork();
        }
        ResetSettingsToDefaults();
        ResetScheduleState();
    }

    // The game calls the sink through the first word of the object, slot 1.
    static RE::EventResult Deliver(const char* menu, bool opening) {
        static sim::GameStringPool names;
        const RE::MenuOpenCloseEvent event{{names.Intern(menu)}, opening};
        auto* sink = Events::EventHandlerForMenu::GetSingleton();
        void* object = sink;
        auto* const* slots = *static_cast<void* const* const*>(object);
        using ProcessEventFn = RE::EventResult (*)(void*, const RE::MenuOpenCloseEvent*, void*);
        return reinterpret_cast<ProcessEventFn>(slots[1])(object, &event, nullptr);
    }

    bool Logged(const std::string& text) const {
        for (const std::string& line : log_.Lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    int CountLogged(const std::string& text) const {
        int count = 0;
        for (const std::string& line : log_.Lines()) {
            count += line == text ? 1 : 0;
        }
        return count;
    }
    // Lines equal to any of these texts, in log order.
    std::vector<std::string> Picked(const std::vector<std::string>& texts) const {
        std::vector<std::string> picked;
        for (const std::string& line : log_.Lines()) {
            for (const std::string& text : texts) {
                if (line == text) {
                    picked.push_back(line);
                }
            }
        }
        return picked;
    }

    MenuGame game_;
    LogCapture log_;
};
