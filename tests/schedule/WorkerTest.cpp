/*
 * Calls RunFramePass by hand against a simulated game and checks what one pass does and in which
 * order. Posted requests are drained first, then the gate decides whether the pass goes on. Behind
 * the gate the first open pass runs the start-up block and still dispatches, whereas a requested
 * reset uses up its pass; other passes do the housekeeping and take the route the open menus call
 * for. This state lives in globals shared with the menu sink, so a test of the later steps must
 * first get past the start-up block with StartPlaying. Results are read from those globals, the
 * captured log and the console.
 */
#include "BoundWorld.h"
#include "config/Settings.h"
#include "schedule/ScheduleState.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Expected when the first open pass finds no data file, which the fake game stands for with the
// form QVHasDummySuit. The adjacent literals join into one command that is compared whole, so
// spaces and underscores count.
const std::string kMessageBox =
    R"(cgf "debug.messagebox" "ERROR::There is an error about the Quorvane._ Quorvane.esm cannot be found._ )"
    R"(Perhaps you have failed to install the Plugin.txt Enabler or have made a mistake in its configuration._ )"
    R"(Please review the Plugin.txt Enabler and its settings.")";
// The world routes' first line: the pass went to the world branch.
const std::string kWorldMarker = "SearchBodies: before: readyForHouseKeep";

// Fixture for tests that need characters in the bookkeeping or a game already in play.
// FillBookkeeping and ExpectBookkeepingEmpty name the same stores; a new store has to go into
// both, or a reset that forgets it goes unnoticed.
class Worker : public ScheduleTest {
  protected:
    // Bookkeeping with one entry each, pointing at characters this game no longer holds
    // (its form lookup finds only the player), as after a loading screen that freed them.
    void FillBookkeeping() {
        RE::TESObjectREFR* a = game_.NewReference(0x100001);
        RE::TESObjectREFR* b = game_.NewReference(0x100002);
        MemberMap[a] = kLooted;
        ArmorClothCombinationCache[a] = 3;
        PickpocketTargetList[b] = true;
        DialogMap[b] = true;
        KeytappedMap[a] = true;
        CandidateMap[b] = {CandidateAsk::kKey, 1};
        ShowSpaceSuitCache[a] = true;
        PreparedLootBodies[a] = {};
        ResolvedPickpocketTypes[b] = {"Cloth"};
        CurrentSpeaker = b;
        // Not zero, so that finding 0 afterwards proves the reset wrote it.
        ToggleCooldown = 7;
    }
    void ExpectBookkeepingEmpty() {
        EXPECT_TRUE(MemberMap.empty());
        EXPECT_TRUE(ArmorClothCombinationCache.empty());
        EXPECT_TRUE(PickpocketTargetList.empty());
        EXPECT_TRUE(DialogMap.empty());
        EXPECT_TRUE(KeytappedMap.empty());
        EXPECT_TRUE(CandidateMap.empty());
        EXPECT_TRUE(ShowSpaceSuitCache.empty());
        EXPECT_TRUE(PreparedLootBodies.empty());
        EXPECT_TRUE(ResolvedPickpocketTypes.empty());
        EXPECT_EQ(CurrentSpeaker, nullptr);
        EXPECT_EQ(ToggleCooldown, 0);
    }
    // Past the first-frame block, with the data file installed.
    void StartPlaying() {
        // Must be in the game before the pass below, because the start-up block looks for the data
        // file only once.
        game_.AddForm("QVHasDummySuit", RE::FormType::kMisc);
        game_.EnterPlay();
        RunFramePass();
        // A failed ASSERT leaves only this helper, not the test that called it. The log and
        // console are cleared after it so that the caller sees nothing of the start-up block.
        ASSERT_FALSE(FirstFrame);
        log_.Clear();
        game_.ClearConsole();
    }
};

TEST_F(Worker, ResetEmptiesTheBookkeepingInItsOrderButKeepsTheKeywordMap) {
    RE::BGSKeyword* keyword = game_.AddKeyword("QVStateLooted");
    KeywordMap["QVStateLooted"] = keyword;
    FillBookkeeping();
    ResetRequested.store(true);

    // Called directly, without gate or dispatch, so the three lines are everything it logs. It
    // lowers the request flag itself, which is what stops the next pass from resetting again. The
    // keyword map holds no characters and stays.
    ResetParameter();
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"ResetParameter", "ClearListForPickpocketTarget",
                                                      "ClearListForForKeytap Dialog"}));
    EXPECT_FALSE(ResetRequested.load());
    ExpectBookkeepingEmpty();
    EXPECT_EQ(KeywordMap.size(), 1u);
    EXPECT_TRUE(game_.Console().empty());
}

// After a loading screen the stores that outlive the reset keep the characters the game still
// holds, and only those; everything else is emptied as before.
TEST_F(Worker, ResetKeepsWhatTheGameStillHoldsInTheStoresThatOutliveIt) {
    // The small fake finds only the player by form ID, so it cannot show a character surviving.
    // This world has a second character to keep and a loading screen that frees the one left in
    // the other cell.
    sim::BoundWorld world;
    RE::TESObjectCELL* bar = world->AddCell("Bar");
    RE::TESObjectCELL* dock = world->AddCell("Dock");
    world->CreatePlayer(bar);
    sim::CharacterDescription traits;
    traits.editorID = "Kept";
    traits.cell = bar;
    RE::TESObjectREFR* kept = world->AddCharacter(traits);
    traits.editorID = "Freed";
    traits.cell = dock;
    RE::TESObjectREFR* freed = world->AddCharacter(traits);
    for (RE::TESObjectREFR* character : {kept, freed}) {
        MemberMap[character] = kLootWaiting;
        CandidateMap[character] = {CandidateAsk::kKey, 1};
        ShowSpaceSuitCache[character] = true;
        PreparedLootBodies[character] = {};
        KeytappedMap[character] = true;
    }
    CurrentSpeaker = kept;
    // The player arrives in the bar, so the character there is still held afterwards, while the
    // one in the dock is gone.
    world->LoadingScreen(bar, {0, 0, 0});

    ResetParameter();

    // Only these three stores ask whether the game still holds the character. The member map, the
    // key-tapped selection and the speaker are dropped even for the one that was kept.
    EXPECT_TRUE(CandidateMap.contains(kept));
    EXPECT_TRUE(ShowSpaceSuitCache.contains(kept));
    EXPECT_TRUE(PreparedLootBodies.contains(kept));
    EXPECT_EQ(CandidateMap.size(), 1u);
    EXPECT_EQ(ShowSpaceSuitCache.size(), 1u);
    EXPECT_EQ(PreparedLootBodies.size(), 1u);
    EXPECT_TRUE(MemberMap.empty());
    EXPECT_TRUE(KeytappedMap.empty());
    EXPECT_EQ(CurrentSpeaker, nullptr);
}

TEST_F(Worker, ClosedGateSkipsThePassEntirely) {
    struct Case {
        bool player;
        std::vector<std::string> menus;
    };
    // The gate needs a player and the HUD, and none of the menus that block it. The first row
    // lacks the player, the second the HUD, and the other three add one blocking menu to an
    // otherwise open gate.
    const std::vector<Case> cases{
        {false, {"HUDMenu"}},
        {true, {}},
        {true, {"HUDMenu", "MainMenu"}},
        {true, {"HUDMenu", "Console"}},
        {true, {"HUDMenu", "BarterMenu"}},
    };
    for (const Case& c : cases) {
        // Each row gets a game of its own, so a menu opened for one row cannot hold the gate shut
        // in the next.
        MenuGame game;
        game.SetPlayer(c.player);
        for (const std::string& menu : c.menus) {
            game.Open(menu);
        }
        ResetRequested.store(true);
        log_.Clear();
        RunFramePass();
        // A pass stopped at the gate must not use up the start-up block, which would otherwise
        // never run in play.
        EXPECT_TRUE(FirstFrame);
        EXPECT_TRUE(ResetRequested.load()) << "the reset waits for an open pass";
        // front() on an empty list would be undefined, but gtest evaluates the streamed text only
        // when the check fails, and then there is at least one line.
        EXPECT_TRUE(log_.Lines().empty()) << log_.Lines().front();
        EXPECT_TRUE(game.Console().empty());
    }
}

TEST_F(Worker, FirstOpenPassRunsTheStartUpBlockThenDispatches) {
    game_.EnterPlay();
    FillBookkeeping();
    // Raised before the start-up block runs. If the block left it standing, the second pass would
    // be spent on another reset and never reach the world route checked below.
    ResetRequested.store(true);

    RunFramePass();
    EXPECT_FALSE(FirstFrame);
    EXPECT_FALSE(ResetRequested.load()) << "the start-up reset also answers an earlier request";
    const std::string shown = "  ConsoleCommand: " + kMessageBox;
    // Picked returns whole matching lines in log order, so one comparison proves the sequence and
    // that each line came exactly once. The world marker at the end shows that the start-up block
    // does not end its pass.
    EXPECT_EQ(
        Picked({"atOnce Start", "ResetParameter", shown, "atOnce finish", kWorldMarker}),
        (std::vector<std::string>{"atOnce Start", "ResetParameter", shown, "atOnce finish", kWorldMarker}));
    EXPECT_EQ(game_.Console(), std::vector<std::string>{kMessageBox});

    log_.Clear();
    game_.ClearConsole();
    RunFramePass();
    EXPECT_FALSE(Logged("atOnce Start"));
    EXPECT_TRUE(Logged(kWorldMarker));
    EXPECT_TRUE(game_.Console().empty()) << "the message box comes once per process";
}

TEST_F(Worker, LayoutCheckSwitchesThePlugInOffOnAWrongReadingAndIsSilentOtherwise) {
    struct Case {
        const char* name;
        RE::FormID playerID;
        std::uint8_t playerType;
        int keywordType; // the game keyword's form type; -1: the game has none
        bool refused;
    };
    // One reading is wrong in each refused row: the player's form ID, the player's form type, or
    // the type of the game keyword. A keyword that is absent is no evidence of a wrong layout, so
    // the second row passes.
    const Case cases[] = {
        {"as expected", RE::kPlayerFormID, RE::FormType::kCharacter, RE::FormType::kKeyword, false},
        {"as expected, no game keyword", RE::kPlayerFormID, RE::FormType::kCharacter, -1, false},
        {"form ID read elsewhere", 0x2E4B0000, RE::FormType::kCharacter, RE::FormType::kKeyword, true},
        {"form type read elsewhere", RE::kPlayerFormID, 0x00, RE::FormType::kKeyword, true},
        {"game keyword misread", RE::kPlayerFormID, RE::FormType::kCharacter, RE::FormType::kArmor, true},
    };
    const std::string box =
        R"(cgf "debug.messagebox" "ERROR::Quorvane cannot read this game's objects where it expects them )"
        R"(and has switched itself off for this session._ Nothing was changed in your game._ Please check )"
        R"(that the game version is 1.9.71.0 and look for an update of Quorvane.")";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuGame game;
        // Raises FirstFrame and lowers LayoutRefused, so every row meets the check as a new
        // process would. Otherwise the first refused row would leave the plug-in off for the rows
        // after it.
        ResetScheduleState();
        log_.Clear();
        game.AddForm("QVHasDummySuit", RE::FormType::kMisc);
        if (c.keywordType >= 0) {
            game.AddForm("ArmorTypeSpacesuitBody", static_cast<std::uint8_t>(c.keywordType));
        }
        // Planted before the first pass, since that is the pass that makes the check.
        game.PlantPlayerReading(c.playerID, c.playerType);
        game.EnterPlay();

        RunFramePass();
        EXPECT_EQ(Logged("Layout check failed: "), c.refused);
        EXPECT_EQ(Logged("ResetParameter"), !c.refused) << "the check comes before the first change";
        const std::vector<std::string> console = game.Console();
        EXPECT_EQ(std::count(console.begin(), console.end(), box), c.refused ? 1 : 0);

        log_.Clear();
        game.ClearConsole();
        RunFramePass();
        EXPECT_EQ(Logged(kWorldMarker), !c.refused) << "a switched-off plug-in ends every pass at the gate";
        EXPECT_TRUE(game.Console().empty()) << "the box comes once";

        // Switched off, the sink reads no event: the main menu's close builds nothing.
        EXPECT_EQ(Deliver("MainMenu", true), RE::EventResult::kContinue);
        EXPECT_EQ(Deliver("MainMenu", false), RE::EventResult::kContinue);
        EXPECT_EQ(Events::MainMenuClosed, !c.refused);
    }
}

TEST_F(Worker, RequestedResetSpendsThePassAfterTheMapBuild) {
    StartPlaying();
    // Added after the start-up pass, so the single entry expected below can only come from the
    // build the sink posts.
    game_.AddKeyword("QVStateLooted");
    FillBookkeeping();
    // A reset is requested only when a loading screen closes after the main menu has been opened
    // and closed, so the whole sequence is needed.
    Deliver("MainMenu", true);
    Deliver("MainMenu", false);
    Deliver("LoadingMenu", true);
    Deliver("LoadingMenu", false);
    log_.Clear();

    RunFramePass();
    // The world marker is asked for but missing from the expected list: the pass ends after the
    // reset, and the next one dispatches again.
    EXPECT_EQ(Picked({"MakeKeywordMapIfNeeded: process end:", "ResetParameter", kWorldMarker}),
              (std::vector<std::string>{"MakeKeywordMapIfNeeded: process end:", "ResetParameter"}));
    // The stores that can outlive a reset are empty too, because this game's form lookup does not
    // find the two filled-in characters.
    ExpectBookkeepingEmpty();
    EXPECT_EQ(KeywordMap.size(), 1u);

    log_.Clear();
    RunFramePass();
    EXPECT_FALSE(Logged("ResetParameter"));
    EXPECT_TRUE(Logged(kWorldMarker));
}

// A request posted while a pass is already past its first drain is still run before the reset it
// precedes: the map build arrives while the gate asks its first menu question.
TEST_F(Worker, MapBuildPostedMidPassRunsBeforeTheReset) {
    StartPlaying();
    game_.AddKeyword("QVConditionOK");
    ResetRequested.store(true);
    // By the time the gate asks this question the first drain is over, so only a second drain
    // between gate and reset can pick the request up. Without one, the list below would hold
    // ResetParameter alone.
    game_.OnNextQuery("HUDMenu", [] { PostToWorker(PostedWork::kBuildKeywordMap); });
    log_.Clear();

    RunFramePass();
    EXPECT_EQ(Picked({"MakeKeywordMapIfNeeded: process end:", "ResetParameter"}),
              (std::vector<std::string>{"MakeKeywordMapIfNeeded: process end:", "ResetParameter"}));
}

TEST_F(Worker, DispatchFollowsTheOpenMenu) {
    struct Case {
        std::vector<std::string> menus;
        bool world;
        bool dialogue; // State_Dialog looks for a partner
    };
    // A pause menu over the dialogue sends the pass back to the world route. The pickpocket menu
    // alone takes neither route, but with a dialogue open as well the dialogue route is taken.
    const std::vector<Case> cases{
        {{}, true, false},
        {{"DialogueMenu"}, false, true},
        {{"DialogueMenu", "PauseMenu"}, true, false},
        {{"PickpocketMenu"}, false, false},
        {{"PickpocketMenu", "DialogueMenu"}, false, true},
    };
    StartPlaying();
    for (const Case& c : cases) {
        for (const std::string& menu : c.menus) {
            game_.Open(menu);
        }
        log_.Clear();
        RunFramePass();
        const std::string shown = ::testing::PrintToString(c.menus);
        EXPECT_EQ(Logged(kWorldMarker), c.world) << shown;
        EXPECT_EQ(Logged("ClearListForForKeytap Dialog"), c.dialogue) << shown;
        // The rows share one game, so each closes what it opened; a dialogue menu left open would
        // change the route of the following row.
        for (const std::string& menu : c.menus) {
            game_.Close(menu);
        }
    }
}

TEST_F(Worker, HouseKeepingFollowsTheMenusThatClosed) {
    StartPlaying();
    RE::TESObjectREFR* partner = game_.NewReference(0x100003);
    RE::TESObjectREFR* mark = game_.NewReference(0x100004);

    // With only the pickpocket menu open, the dialogue counts as ended and the pickpocketing does
    // not, so one pass must clear the first set of entries and leave the second alone.
    game_.Open("PickpocketMenu");
    CurrentSpeaker = partner;
    KeytappedMap[partner] = true;
    PickpocketTargetList[mark] = true;
    RunFramePass();
    EXPECT_EQ(CurrentSpeaker, nullptr) << "the dialogue is not open";
    EXPECT_TRUE(KeytappedMap.empty()) << "the partner left the selection first";
    EXPECT_EQ(PickpocketTargetList.size(), 1u) << "still in the pickpocket menu";
    EXPECT_TRUE(game_.Console().empty());

    // Now the roles are swapped: the mark must go and the new speaker must stay.
    game_.Close("PickpocketMenu");
    game_.Open("DialogueMenu");
    CurrentSpeaker = partner;
    RunFramePass();
    EXPECT_TRUE(PickpocketTargetList.empty());
    // The command names the mark by its form ID in decimal: 0x100004 is 1048576 + 4 = 1048580.
    EXPECT_EQ(game_.Console().back(), R"(cgf "zzQuorvane.RemovePickpocketKeywords" 1048580)");
    EXPECT_EQ(CurrentSpeaker, partner) << "the dialogue is still open";
}

// The partner has lost its speaker keyword, and a bystander whose key-route
// check came back during the dialogue was collected into the dialogue selection.
TEST_F(Worker, TheDialogueSelectionIsEmptiedWhenTheDialogueEnds) {
    StartPlaying();
    RE::TESObjectREFR* partner = game_.NewReference(0x100003);
    RE::TESObjectREFR* bystander = game_.NewReference(0x100004);
    CurrentSpeaker = partner;
    DialogMap[partner] = true;
    // This one is not CurrentSpeaker, so taking only the partner out of the selection would leave
    // the entry behind.
    DialogMap[bystander] = true;
    RunFramePass();
    EXPECT_EQ(CurrentSpeaker, nullptr);
    EXPECT_TRUE(DialogMap.empty()) << "freed characters would be dumped every frame";
}

// The sink reports every close of the dialogue menu. A dialogue closed and another opened between two
// passes is a new dialogue: its pass takes the old partner out of the selections before it looks for
// the one the player talks to now. Without a close the partner stays.
TEST_F(Worker, ADialogueClosedAndReopenedBetweenPassesLooksForThePartnerAnew) {
    StartPlaying();
    // Each round takes a new ID, 0x100003 and then 0x100004, so nothing remembered about the first
    // partner can affect the second round.
    RE::FormID id = 0x100003;
    for (const bool closedBetween : {true, false}) {
        RE::TESObjectREFR* partner = game_.NewReference(id++);
        game_.Open("DialogueMenu");
        CurrentSpeaker = partner;
        DialogMap[partner] = true;
        if (closedBetween) {
            // Only the sink hears of this; in the game the menu stays open throughout. A pass that
            // relied on asking the game would see one unbroken dialogue and keep the old partner.
            Deliver("DialogueMenu", false);
            Deliver("DialogueMenu", true);
        }
        log_.Clear();
        RunFramePass();
        EXPECT_EQ(Logged("ClearListForForKeytap Dialog"), closedBetween) << closedBetween;
        EXPECT_EQ(CurrentSpeaker, closedBetween ? nullptr : partner) << closedBetween;
        EXPECT_EQ(DialogMap.contains(partner), !closedBetween) << closedBetween;
        game_.Close("DialogueMenu");
        // With the menu closed, this pass ends the dialogue in both cases and leaves no speaker
        // for the next round.
        RunFramePass();
        EXPECT_EQ(CurrentSpeaker, nullptr);
    }
}

// Adds a settings file the worker can really read. The path is relative to the working directory,
// so each test runs inside a temporary folder, whose name carries the process ID to keep test
// processes running side by side apart.
class WorkerSettings : public Worker {
  protected:
    void SetUp() override {
        Worker::SetUp();
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("quorvane-worker-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "Data/SFSE/Plugins");
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // Leave the folder before deleting it, so that the process is not left with a working
        // directory that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        Worker::TearDown();
    }
    void WriteSettings(const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a later pass reads it. Truncating means each call replaces the whole file.
        std::ofstream(folder_ / "Data/SFSE/Plugins/Quorvane.ini", std::ios::trunc) << text;
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(WorkerSettings, PauseMenuSettingsTakeEffectInTheWorkersNextPass) {
    StartPlaying();
    // TraditionalLootingOnly has to be off here: when it is on, the override holds TimePerFrame at
    // 50 and the 120 would never show.
    WriteSettings(
        "[GeneralMajor]\nTraditionalLootingOnly = \"false\"\n[GeneralMinor]\nTimePerFrame = \"120\"\n"
        "[Debug]\nLogLevel = \"1\"\n");
    game_.Open("PauseMenu");
    Deliver("PauseMenu", true);
    EXPECT_EQ(GetTimePerFrame(), 50) << "not on the UI thread";

    RunFramePass();
    EXPECT_EQ(GetTimePerFrame(), 120);
    EXPECT_EQ(PluginLogLevel.load(), 1);
    EXPECT_TRUE(Logged("SetLogLevel: 1 => 1")) << ::testing::PrintToString(log_.Lines());

    // The closing quote is missing, which makes the file broken. A fall-back to the defaults would
    // show as 50 instead of the 120 loaded before.
    WriteSettings("[GeneralMinor]\nTimePerFrame = \"120\n");
    Deliver("PauseMenu", true);
    game_.ClearConsole();
    RunFramePass();
    EXPECT_EQ(GetTimePerFrame(), 120) << "a broken file keeps every value";
    // ASSERT rather than EXPECT, because front() below needs an entry. The rfind call with
    // position 0 tests only the start of the command, so 0 means it begins with this text.
    ASSERT_EQ(game_.Console().size(), 1u);
    EXPECT_EQ(
        game_.Console().front().rfind(R"(cgf "zzQuorvane.PrintMessage" "There is an error in editing)", 0),
        0u);
}

// The sink's requests keep the order of the menus that made them: a loading screen that closes before
// a pause raises the log level still has its map build written at the level it came in under.
TEST_F(WorkerSettings, PostedWorkRunsInTheOrderTheMenusCameIn) {
    StartPlaying();
    WriteSettings("[GeneralMajor]\nTraditionalLootingOnly = \"false\"\n[Debug]\nLogLevel = \"2\"\n");
    Deliver("MainMenu", true);
    Deliver("MainMenu", false);
    Deliver("LoadingMenu", false);
    Deliver("PauseMenu", true);
    // Drops the lines the sink wrote for the events; the requests themselves stay posted.
    log_.Clear();

    RunFramePass();
    EXPECT_EQ(PluginLogLevel.load(), 2);
    // Picked keeps the log's order, so a reload that overtook the map build would put its own line
    // first or leave the build's lines out.
    EXPECT_EQ(Picked({"MakeKeywordMapIfNeeded: start: KeywordMap:0",
                      "MakeKeywordMapIfNeeded: process end:", "SetLogLevel: 2 => 2"}),
              (std::vector<std::string>{"MakeKeywordMapIfNeeded: start: KeywordMap:0",
                                        "MakeKeywordMapIfNeeded: process end:", "SetLogLevel: 2 => 2"}));
}

} // namespace
