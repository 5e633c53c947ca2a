#include "schedule/Worker.h"

#include "Utility/Log.h"
#include "Utility/MenuQueries.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "equipment/DummySuits.h"
#include "equipment/Looting.h"
#include "pickpocket/PickpocketRoute.h"
#include "platform/Platform.h"
#include "schedule/LayoutCheck.h"
#include "schedule/SinkRegistration.h"
#include "tracking/KeyRoute.h"
#include "tracking/LootRoute.h"
#include "tracking/StageModel.h"
#include "vocabulary/DataFileCheck.h"
#include "vocabulary/Keywords.h"

#include <cstdint>
#include <new>
#include <string>

bool FirstFrame = true;
std::atomic<bool> ResetRequested{false};

namespace {
// Requests from the UI thread, newest first. A lock-free stack keeps the sink from ever waiting, and
// the worker, which takes the whole stack at once, runs it oldest first: a map build and a reload keep
// the order of the menus that asked for them (a reload may change the level the build logs at).
struct PostedNode {
    PostedWork work;
    PostedNode* next;
};
std::atomic<PostedNode*> PostedHead{nullptr};

// Passes stopped since the last one that ran whole. While memory is gone most of their reports cannot
// be written; the first whole pass after them writes how many there were. Worker thread only.
std::uint64_t StoppedPasses = 0;

void ReportStoppedPasses() noexcept {
    if (StoppedPasses == 0) {
        return;
    }
    try {
        LogError("Worker: {} frame passes were stopped before this one ran whole", StoppedPasses);
        StoppedPasses = 0;
    } catch (...) {
        // Still no memory for the line: the count waits for the next whole pass.
    }
}

// A negative setting would reach Sleep as a wait of weeks.
std::uint32_t PacingMilliseconds() {
    const std::int32_t value = GetTimePerFrame();
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

void RunGatedPass();

// Answers false when the game's layout was refused: nothing else of the pass may read the game.
bool RunFirstFrameBlock() {
    ReportSinkAtFirstOpenPass();
    LogDebug("atOnce Start");
    FirstFrame = false;
    RunPostedWork();
    if (!CheckGameLayout()) {
        return false;
    }
    ResetParameter();
    CheckCompanionDataFile();
    LogDebug("atOnce finish");
    return true;
}

void PollToggleKey() {
    if (GetToggleNormalOrOthers() && IsToggleKeyPressed()) {
        ToggleArmorsByKey();
    }
}

void RunWorldRoutes() {
    SearchBodies();
    MonitoringBodiesForLoot();
    State_StrippingByKey();
    PollToggleKey();
}

void HouseKeepAfterMenus() {
    if (!IsMenuOpenByName(menu::kPickpocket) && !PickpocketTargetList.empty()) {
        HouseKeepPickpocket();
    }
    if (!IsMenuOpenByName(menu::kDialogue)) {
        ForgetDialoguePartner();
    }
}
} // namespace

void PostToWorker(PostedWork work) {
    // No exception may leave the game's UI callback; without memory the request is dropped.
    auto* node = new (std::nothrow) PostedNode{work, PostedHead.load(std::memory_order_relaxed)};
    if (!node) {
        return;
    }
    while (!PostedHead.compare_exchange_weak(node->next, node, std::memory_order_release,
                                             std::memory_order_relaxed)) {
    }
}

void RunPostedWork() {
    PostedNode* oldestFirst = nullptr;
    for (PostedNode* node = PostedHead.exchange(nullptr, std::memory_order_acquire); node;) {
        PostedNode* next = node->next;
        node->next = oldestFirst;
        oldestFirst = node;
        node = next;
    }
    while (oldestFirst) {
        PostedNode* node = oldestFirst;
        oldestFirst = node->next;
        const PostedWork work = node->work;
        delete node;
        // One request that fails must not lose the ones behind it (nor leak their nodes).
        try {
            switch (work) {
            case PostedWork::kReloadSettings:
                LoadSettings();
                break;
            case PostedWork::kBuildKeywordMap:
                MakeKeywordMapIfNeeded();
                break;
            case PostedWork::kDialogueClosed:
                NoteDialogueClosed();
                break;
            }
        } catch (...) {
            LogCaughtException("Worker: posted work");
        }
    }
}

void WorkerThreadMain() {
    LogInfo("Main Start");
    LoadSettings();
    for (;;) {
        platform::WaitForNextFrame(PacingMilliseconds());
        RunFramePass();
    }
}

void RunFramePass() {
    try {
        RunGatedPass();
    } catch (...) {
        // A route stopped part-way (a failed allocation, a library's exception) may have left its
        // selections and stages half-made. The next open pass spends itself on ResetParameter, as
        // after a loading screen: those are emptied, and what the reset keeps is whole per entry (a
        // map insert either happens or not, and a body prepared only in part is finished later).
        ResetRequested.store(true, std::memory_order_release);
        ++StoppedPasses;
        LogCaughtException("Worker: frame pass");
        return;
    }
    ReportStoppedPasses();
}

namespace {
void RunGatedPass() {
    RegisterSinkFromWorker();
    RunPostedWork();
    if (!CanProcessFrame(false) || LayoutRefused.load(std::memory_order_acquire)) {
        return;
    }
    if (FirstFrame && !RunFirstFrameBlock()) {
        return;
    }
    if (ResetRequested.load(std::memory_order_acquire)) {
        RunPostedWork();
        ResetParameter();
    } else {
        DispatchFrame();
    }
}
} // namespace

void ResetParameter() {
    LogDebug("ResetParameter");
    ResetRequested.store(false, std::memory_order_release);
    ToggleCooldown = 0;
    // Each owner empties or prunes its own stores; what shows is the order of the log lines.
    KeepDummySuitCachesAtLoadingScreen();
    KeepLootPreparationsAtLoadingScreen();
    ClearListForPickpocketTarget();
    KeepTrackedCharactersAtLoadingScreen();
}

void DispatchFrame() {
    FinishStoppedStrips();
    FinishStoppedTheft();
    if (IsMenuOpenByName(menu::kDialogue)) {
        State_Dialog();
    } else if (IsMenuOpenByName(menu::kPickpocket)) {
        State_Pickpocket();
    } else {
        RunWorldRoutes();
    }
    HouseKeepAfterMenus();
}
