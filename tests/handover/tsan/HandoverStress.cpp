// The game's UI thread hammers the menu sink with the events that hand work to
// the worker (pause menus, loading screens after the main menu, dialogue) while
// the worker runs frame passes that read the settings store and KeywordMap.
// ThreadSanitizer fails the run on any unsynchronised access; the checks at the
// end show that every hand-over arrived.

#include "GameStringPool.h"
#include "Utility/Log.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "schedule/MenuSink.h"
#include "schedule/Worker.h"
#include "support/MenuGame.h"
#include "vocabulary/Keywords.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kEventRounds = 1500;
constexpr int kPassesAfterEvents = 3;
constexpr int kFirstTimePerFrame = 77;
constexpr int kReloadedTimePerFrame = 91;

int failures = 0;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// The game calls the sink through the first word of the object, slot 1.
void Deliver(const char* menu, bool opening) {
    static sim::GameStringPool names;
    const RE::MenuOpenCloseEvent event{{names.Intern(menu)}, opening};
    void* object = Events::EventHandlerForMenu::GetSingleton();
    auto* const* slots = *static_cast<void* const* const*>(object);
    using ProcessEventFn = RE::EventResult (*)(void*, const RE::MenuOpenCloseEvent*, void*);
    reinterpret_cast<ProcessEventFn>(slots[1])(object, &event, nullptr);
}

const char* const kSettingsPath = "Data/SFSE/Plugins/Quorvane.ini";

// Replaces the file in one step, so a reload the worker runs meanwhile reads the
// old text or the new, never half of one.
void WriteSettings(int timePerFrame) {
    const std::string temporary = std::string(kSettingsPath) + ".new";
    std::ofstream(temporary)
        << "[GeneralMajor]\nTraditionalLootingOnly = \"false\"\nToggleNormalOrOthers = \"true\"\n"
           "[GeneralMinor]\nTimePerFrame = \""
        << timePerFrame << "\"\n";
    std::filesystem::rename(temporary, kSettingsPath);
}

void Pause(MenuGame& game) {
    game.Open("PauseMenu");
    Deliver("PauseMenu", true);
    game.Close("PauseMenu");
    Deliver("PauseMenu", false);
}

// Starts once the worker has made its own first load, so only a reload posted by
// the sink can bring the value written before the last pause.
void UIThread(MenuGame& game, const std::atomic<bool>& workerLoaded, std::atomic<bool>& done) {
    while (!workerLoaded.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
    Deliver("MainMenu", true);
    Deliver("MainMenu", false);
    for (int round = 0; round < kEventRounds; ++round) {
        Deliver("LoadingMenu", true);
        Deliver("LoadingMenu", false);
        Pause(game);
        game.Open("DialogueMenu");
        Deliver("DialogueMenu", true);
        game.Close("DialogueMenu");
        Deliver("DialogueMenu", false);
    }
    WriteSettings(kReloadedTimePerFrame);
    Pause(game);
    done.store(true, std::memory_order_release);
}

void WorkerThread(const std::atomic<bool>& uiDone, std::atomic<bool>& loaded, int& passes) {
    LoadSettings();
    loaded.store(true, std::memory_order_release);
    while (!uiDone.load(std::memory_order_acquire)) {
        RunFramePass();
        ++passes;
    }
    for (int i = 0; i < kPassesAfterEvents; ++i) {
        RunFramePass();
        ++passes;
    }
}

} // namespace

int main() {
    auto quiet =
        std::make_shared<spdlog::logger>("global log", std::make_shared<spdlog::sinks::null_sink_mt>());
    spdlog::set_default_logger(quiet);
    PluginLogLevel.store(0);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvane-handover-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Data/SFSE/Plugins");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    WriteSettings(kFirstTimePerFrame);

    MenuGame game;
    for (const std::string& editorID : KeywordList()) {
        game.AddKeyword(editorID);
    }
    game.AddForm("QVHasDummySuit", RE::FormType::kMisc);
    game.EnterPlay();

    std::atomic<bool> uiDone{false};
    std::atomic<bool> workerLoaded{false};
    int passes = 0;
    std::thread worker(WorkerThread, std::cref(uiDone), std::ref(workerLoaded), std::ref(passes));
    std::thread ui(UIThread, std::ref(game), std::cref(workerLoaded), std::ref(uiDone));
    ui.join();
    worker.join();

    Check(passes >= kPassesAfterEvents, "the worker ran passes");
    Check(!FirstFrame, "the start-up block ran");
    Check(KeywordMap.size() == KeywordList().size(), "the posted map build reached the worker");
    Check(!ResetRequested.load(), "the last requested reset ran");
    Check(GetTimePerFrame() == kReloadedTimePerFrame && GetToggleNormalOrOthers(),
          "the reload posted by the last pause menu reached the worker");
    Check(game.StringsOutstanding() == 0, "every game string was released");

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    std::printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
