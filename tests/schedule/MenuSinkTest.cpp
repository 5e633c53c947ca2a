/*
 * Sends the menu sink open and close events and checks what each leaves behind: the return value,
 * the log lines, the main-menu flags, the reset request and the work posted for the worker. The
 * sink itself only records and posts, so a map build or a settings reload shows no effect until
 * RunPostedWork drains the queue; the tests look on both sides of that call. Flags, map and log
 * level are process globals, which the fixture puts back around each test.
 */
#include "config/Settings.h"
#include "schedule/ScheduleState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using MenuSink = ScheduleTest;

TEST_F(MenuSink, GameCallsSlotOneAndAlwaysGetsContinue) {
    auto* sink = Events::EventHandlerForMenu::GetSingleton();
    EXPECT_EQ(sink, Events::EventHandlerForMenu::GetSingleton());
    EXPECT_EQ(sizeof(Events::EventHandlerForMenu), sizeof(void*)) << "the sink holds no data";

    for (const char* menu : {"MainMenu", "PauseMenu", "LoadingMenu", "DialogueMenu", "HUDMenu", ""}) {
        for (bool opening : {true, false}) {
            EXPECT_EQ(Deliver(menu, opening), RE::EventResult::kContinue) << menu << " " << opening;
        }
    }
    // Deliver always builds an event with a name, so these two calls go through the typed table
    // instead: one event whose name pointer is null, then no event at all.
    const RE::MenuOpenCloseEvent nameless{{nullptr}, true};
    auto* slots = static_cast<const RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>*>(sink->vtable);
    EXPECT_EQ(slots->ProcessEvent(sink, &nameless, nullptr), RE::EventResult::kContinue);
    EXPECT_EQ(slots->ProcessEvent(sink, nullptr, nullptr), RE::EventResult::kContinue);
}

TEST_F(MenuSink, LogsEveryEventWithItsNameAsSent) {
    Deliver("InventoryMenu", true);
    Deliver("pausemenu", false);
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"Menu: name:InventoryMenu, opening:true",
                                                      "Menu: name:pausemenu, opening:false"}));
}

// The main-menu flags only ever rise, and "closed" needs a prior "opened".
TEST_F(MenuSink, MainMenuClosesOnlyAfterItOpened) {
    struct Case {
        std::vector<std::pair<const char*, bool>> events;
        bool opened;
        bool closed;
    };
    // The fourth row shows that case is ignored and that opening the menu again does not lower the
    // closed flag. The last row shows that the whole name must match: neither a longer name nor a
    // prefix counts.
    const std::vector<Case> cases{
        {{{"MainMenu", false}}, false, false},
        {{{"MainMenu", true}}, true, false},
        {{{"MainMenu", true}, {"MainMenu", false}}, true, true},
        {{{"MAINMENU", true}, {"mainmenu", false}, {"MainMenu", true}}, true, true},
        {{{"MainMenu2", true}, {"Main", false}, {"", true}}, false, false},
    };
    for (const Case& c : cases) {
        // The flags outlive a row; without this, the third row's raised flags would still stand in
        // the last one, which expects both down.
        ResetScheduleState();
        for (const auto& [menu, opening] : c.events) {
            Deliver(menu, opening);
        }
        EXPECT_EQ(Events::MainMenuOpened, c.opened);
        EXPECT_EQ(Events::MainMenuClosed, c.closed);
    }
}

TEST_F(MenuSink, LoadingScreenAfterTheMainMenuRequestsResetAndMapBuild) {
    game_.AddKeyword("QVStateLooted");

    Deliver("LoadingMenu", false); // start-up screens: nothing yet
    EXPECT_FALSE(ResetRequested.load());
    Deliver("MainMenu", true);
    Deliver("LoadingMenu", false);
    EXPECT_FALSE(ResetRequested.load()) << "the main menu has not been left";

    Deliver("MainMenu", false);
    Deliver("LoadingMenu", true);
    EXPECT_FALSE(ResetRequested.load()) << "only closing counts";
    Deliver("loadingmenu", false);
    EXPECT_TRUE(ResetRequested.load());
    EXPECT_TRUE(KeywordMap.empty()) << "the UI thread leaves KeywordMap to the worker";
    EXPECT_FALSE(Logged("MakeKeywordMapIfNeeded"));

    RunPostedWork();
    EXPECT_EQ(KeywordMap.size(), 1u);
    EXPECT_TRUE(Logged("MakeKeywordMapIfNeeded: start: KeywordMap:0"));
}

TEST_F(MenuSink, PauseMenuReloadIsRunByTheWorkerOncePerOpening) {
    const std::string reload = "SetLogLevel: 0 => 0";
    // Of these four events two are openings of the pause menu, whatever the case; the close and
    // the longer name post nothing. Two waiting requests are not merged, hence the count of 2
    // below.
    Deliver("PauseMenu", true);
    Deliver("PauseMenu", false);
    Deliver("PAUSEMENU", true);
    Deliver("PauseMenus", true);
    EXPECT_EQ(CountLogged(reload), 0) << "nothing of the settings runs on the UI thread";

    RunPostedWork();
    EXPECT_EQ(CountLogged(reload), 2);
    RunPostedWork();
    EXPECT_EQ(CountLogged(reload), 2) << "each request runs once";
}

TEST_F(MenuSink, DialogueEventsAskTheGameWhetherTheDialogueIsOpen) {
    game_.Open("DialogueMenu");
    Deliver("DialogueMenu", true);
    game_.Close("DialogueMenu");
    Deliver("dialoguemenu", false);
    Deliver("DialogueMenuX", true);

    EXPECT_EQ(game_.MenuQueries(), (std::vector<std::string>{"DialogueMenu", "DialogueMenu"}));
    EXPECT_EQ(game_.StringsOutstanding(), 0);
    EXPECT_TRUE(Logged("Menu: name:DialogueMenu openstate:true"));
    EXPECT_TRUE(Logged("Menu: name:dialoguemenu openstate:false"));

    // At level 1 the openstate line is held back, while the line for the event itself is still
    // written.
    PluginLogLevel.store(1);
    log_.Clear();
    Deliver("DialogueMenu", true);
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{"Menu: name:DialogueMenu, opening:true"});
}

} // namespace
