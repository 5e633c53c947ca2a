/*
 * Checks which game menus the menu queries ask about, in what order, and what they decide from the
 * answers. A TestWorld stands for the game's menu state: a test opens menus by name, calls a
 * query, and reads back the names that were asked. The name lists below are the expected order of
 * each group, and Concat joins them into the longer sequences of the combined queries. The tests
 * also compare the numbers of strings made and released, so a query that keeps a string fails.
 */
#include "Utility/MenuQueries.h"

#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// The order within these four lists is part of the expectation, since recorded queries are
// compared element by element. FaderMenu stands in both the system and the crafting list, so a
// full sweep asks it twice.
const Names kSystem{"PauseMenu", "Console", "FaderMenu", "LoadingMenu", "MainMenu", "GalaxyStarMapMenu"};
const Names kCrafting{"ResearchMenu",      "ArmorCraftingMenu",      "FaderMenu",          "FoodCraftingMenu",
                      "DrugsCraftingMenu", "IndustrialCraftingMenu", "WeaponsCraftingMenu"};
const Names kTerminal{"MissionBoard", "DataMenu", "GenesisTerminalMenu"};
const Names kTrade{"ContainerMenu", "BarterMenu", "SpaceshipEditorMenu"};

Names Concat(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

void OpenAll(TestWorld& ui, const std::vector<const char*>& menus) {
    for (const char* menu : menus) {
        ui.Open({menu});
    }
}

struct GateCase {
    const char* name;
    bool player;
    std::vector<const char*> open;
    bool skipMenuChecks;
    bool expected;
};

// The rows fix the precedence. Without a player or HUD the answer is no, and the end credits and
// the main menu refuse even when menu checks are skipped. After that an open dialogue wins over
// blocking menus such as the pause menu or the console. The main menu is asked before dialogue, so
// with both open the frame is refused.
TEST(CanProcessFrame, DecidesByPlayerHudAndMenus) {
    const std::vector<GateCase> cases{
        {"no game loaded", false, {"HUDMenu"}, false, false},
        {"no game loaded, skipping", false, {"HUDMenu"}, true, false},
        {"no HUD", true, {}, false, false},
        {"no HUD, skipping", true, {"PauseMenu"}, true, false},
        {"in play", true, {"HUDMenu"}, false, true},
        {"end credits", true, {"HUDMenu", "EndGameCreditsMenu"}, true, false},
        {"main menu", true, {"HUDMenu", "MainMenu"}, true, false},
        {"main menu in dialogue", true, {"HUDMenu", "MainMenu", "DialogueMenu"}, false, false},
        {"pause menu, skipping", true, {"HUDMenu", "PauseMenu"}, true, true},
        {"barter, skipping", true, {"HUDMenu", "BarterMenu"}, true, true},
        {"pause menu", true, {"HUDMenu", "PauseMenu"}, false, false},
        {"dialogue under the pause menu", true, {"HUDMenu", "DialogueMenu", "PauseMenu"}, false, true},
        {"dialogue with the console", true, {"HUDMenu", "DialogueMenu", "Console"}, false, true},
        {"console", true, {"HUDMenu", "Console"}, false, false},
        {"pickpocket alone", true, {"HUDMenu", "PickpocketMenu"}, false, true},
        {"container", true, {"HUDMenu", "ContainerMenu"}, false, false},
        {"barter", true, {"HUDMenu", "BarterMenu"}, false, false},
        {"crafting", true, {"HUDMenu", "WeaponsCraftingMenu"}, false, false},
        {"terminal", true, {"HUDMenu", "GenesisTerminalMenu"}, false, false},
        {"fader", true, {"HUDMenu", "FaderMenu"}, false, false},
        {"star map", true, {"HUDMenu", "GalaxyStarMapMenu"}, false, false},
    };
    for (const GateCase& test : cases) {
        SCOPED_TRACE(test.name);
        TestWorld ui;
        ui.SetPlayerLoaded(test.player);
        OpenAll(ui, test.open);
        EXPECT_EQ(CanProcessFrame(test.skipMenuChecks), test.expected);
        EXPECT_EQ(ui.StringsMade(), ui.StringsReleased());
        EXPECT_FALSE(ui.AskedOtherUI());
    }
}

// With checks skipped, three queries settle the answer. The full pass makes 24: five single ones,
// then 6 system, 7 crafting, 3 terminal and 3 trade menus. Console is asked on its own and again
// within the system group.
TEST(CanProcessFrame, AsksInOrderAndStopsAtTheFirstDecision) {
    TestWorld ui;
    EXPECT_FALSE(CanProcessFrame(false));
    EXPECT_TRUE(ui.Queries().empty()) << "no menu is asked before a game is loaded";

    ui.SetPlayerLoaded(true);
    ui.Open({"HUDMenu"});
    EXPECT_TRUE(CanProcessFrame(true));
    EXPECT_EQ(ui.Queries(), (Names{"HUDMenu", "EndGameCreditsMenu", "MainMenu"}));

    ui.ClearQueries();
    // Strings made by the earlier call are already counted, so the check uses the difference: one
    // string for each name asked.
    const int madeBefore = ui.StringsMade();
    EXPECT_TRUE(CanProcessFrame(false));
    EXPECT_EQ(ui.Queries(), Concat({{"HUDMenu", "EndGameCreditsMenu", "MainMenu", "DialogueMenu", "Console"},
                                    kSystem,
                                    kCrafting,
                                    kTerminal,
                                    kTrade}));
    EXPECT_EQ(ui.StringsMade() - madeBefore, static_cast<int>(ui.Queries().size()));
    EXPECT_EQ(ui.StringsReleased(), ui.StringsMade());
}

// First a sweep with unrelated menus open must ask the whole list and find nothing. Then each menu
// is opened alone, and the query must stop there: with DataMenu open, the terminal group asks
// MissionBoard and DataMenu and leaves GenesisTerminalMenu unasked. No player is loaded in that
// second part, so the groups do not depend on one.
TEST(MenuGroups, EachGroupAsksItsMenusInOrderAndStopsAtTheFirstOpen) {
    struct GroupCase {
        const char* name;
        bool (*test)();
        Names menus;
    };
    const std::vector<GroupCase> groups{
        {"system", &IsSystemMenuOpen, kSystem},
        {"crafting", &IsCraftingMenuOpen, kCrafting},
        {"terminal", &IsTerminalMenuOpen, kTerminal},
        {"trade", &IsTradeMenuOpen, kTrade},
    };
    for (const GroupCase& group : groups) {
        SCOPED_TRACE(group.name);
        {
            TestWorld ui;
            ui.SetPlayerLoaded(true);
            ui.Open({"HUDMenu", "PickpocketMenu", "DialogueMenu"});
            EXPECT_FALSE(group.test());
            EXPECT_EQ(ui.Queries(), group.menus);
        }
        for (std::size_t i = 0; i < group.menus.size(); ++i) {
            TestWorld ui;
            ui.Open({group.menus[i].c_str()});
            EXPECT_TRUE(group.test()) << group.menus[i];
            EXPECT_EQ(ui.Queries(), Names(group.menus.begin(), group.menus.begin() + i + 1));
        }
    }
}

TEST(MenuGroups, BlockingAsksSystemCraftingTerminalTradeAndStops) {
    TestWorld ui;
    EXPECT_FALSE(IsBlockingMenuOpen());
    EXPECT_EQ(ui.Queries(), Concat({kSystem, kCrafting, kTerminal, kTrade}));

    ui.ClearQueries();
    // DataMenu is second in the third group, so the sweep ends after 6 + 7 + 2 = 15 queries and
    // the trade group is never reached.
    ui.Open({"DataMenu"});
    EXPECT_TRUE(IsBlockingMenuOpen());
    EXPECT_EQ(ui.Queries(), Concat({kSystem, kCrafting, {"MissionBoard", "DataMenu"}}));
}

struct ByNameCase {
    const char* name;
    std::vector<const char*> open;
    std::string asked;
    bool expected;
};

// Precedence is the reverse of CanProcessFrame: here a blocking menu hides an open dialogue. Other
// names are answered directly, so pickpocketing counts even with the container menu open.
TEST(IsMenuOpenByName, DialogueCountsOnlyWithoutABlockingMenu) {
    const std::vector<ByNameCase> cases{
        {"dialogue", {"HUDMenu", "DialogueMenu"}, "DialogueMenu", true},
        {"dialogue under the pause menu", {"DialogueMenu", "PauseMenu"}, "DialogueMenu", false},
        {"dialogue under barter", {"DialogueMenu", "BarterMenu"}, "DialogueMenu", false},
        {"dialogue closed", {"HUDMenu"}, "DialogueMenu", false},
        {"pickpocket", {"PickpocketMenu", "ContainerMenu"}, "PickpocketMenu", true},
        {"pickpocket closed", {"HUDMenu"}, "PickpocketMenu", false},
        {"other case is another name", {"DialogueMenu"}, "dialoguemenu", false},
    };
    for (const ByNameCase& test : cases) {
        SCOPED_TRACE(test.name);
        TestWorld ui;
        OpenAll(ui, test.open);
        EXPECT_EQ(IsMenuOpenByName(test.asked), test.expected);
        EXPECT_EQ(ui.StringsMade(), ui.StringsReleased());
    }
}

// A closed dialogue does not cut the check short: the blocking groups are still asked, which makes
// 1 + 19 = 20 queries. Any other name costs a single one.
TEST(IsMenuOpenByName, DialogueAlwaysMakesBothQueries) {
    TestWorld ui;
    EXPECT_FALSE(IsMenuOpenByName("DialogueMenu"));
    EXPECT_EQ(ui.Queries(), Concat({{"DialogueMenu"}, kSystem, kCrafting, kTerminal, kTrade}));

    ui.ClearQueries();
    EXPECT_FALSE(IsMenuOpenByName("PickpocketMenu"));
    EXPECT_EQ(ui.Queries(), Names{"PickpocketMenu"});
}

TEST(IsMenuOpenByName, EmptyNameIsAskedWithoutMakingAString) {
    TestWorld ui;
    EXPECT_FALSE(IsMenuOpenByName(""));
    EXPECT_EQ(ui.Queries(), Names{"<empty>"});
    EXPECT_EQ(ui.StringsMade(), 0);
    EXPECT_EQ(ui.StringsReleased(), 0);
}

} // namespace
