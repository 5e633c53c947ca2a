#include "schedule/Worker.h"

#include "Utility/Keyboard.h"
#include "Utility/Log.h"
#include "Utility/MenuQueries.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "equipment/DummySuits.h"
#include "pickpocket/PickpocketRoute.h"
#include "platform/Platform.h"
#include "tracking/KeyRoute.h"
#include "tracking/LootRoute.h"
#include "tracking/StageModel.h"
#include "vocabulary/DataFileCheck.h"
#include "vocabulary/Keywords.h"

#include <cstdint>
#include <string>

bool FirstFrame = true;
std::atomic<bool> ResetRequested{false};

namespace {
constexpr std::int32_t kToggleCooldownPasses = 10;

std::atomic<std::uint32_t> PendingReloads{0};
std::atomic<std::uint32_t> PendingMapBuilds{0};

// A negative setting would reach Sleep as a wait of weeks.
std::uint32_t PacingMilliseconds() {
    const std::int32_t value = GetTimePerFrame();
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

void RunFirstFrameBlock() {
    LogDebug("atOnce Start");
    FirstFrame = false;
    RunPostedWork();
    ResetParameter();
    CheckCompanionDataFile();
    LogDebug("atOnce finish");
}

void PollToggleKey() {
    if (!GetToggleNormalOrOthers()) {
        return;
    }
    if (ToggleCooldown > 0) {
        --ToggleCooldown;
        return;
    }
    if (!IsVirtualKeyDown(KeyCodeFromText(StringSettings("GeneralMajor")["ToggleKey"]))) {
        return;
    }
    ToggleCooldown = kToggleCooldownPasses;
    ToggleArmorsByKey();
}

void RunWorldRoutes() {
    SearchBodies();
    MonitoringBodiesForLoot();
    State_StrippingByKey();
    PollToggleKey();
}

void HouseKeepAfterMenus() {
    if (!IsMenuOpenByName("PickpocketMenu") && !PickpocketTargetList.empty()) {
        HouseKeepPickpocket();
    }
    if (!IsMenuOpenByName("DialogueMenu")) {
        if (CurrentSpeaker) {
            RemoveFromSelection(CurrentSpeaker);
        }
        CurrentSpeaker = nullptr;
    }
}
} // namespace

void PostToWorker(PostedWork work) {
    std::atomic<std::uint32_t>& pending =
        work == PostedWork::kReloadSettings ? PendingReloads : PendingMapBuilds;
    pending.fetch_add(1, std::memory_order_release);
}

void RunPostedWork() {
    for (std::uint32_t n = PendingReloads.exchange(0, std::memory_order_acquire); n > 0; --n) {
        LoadSettings();
    }
    for (std::uint32_t n = PendingMapBuilds.exchange(0, std::memory_order_acquire); n > 0; --n) {
        MakeKeywordMapIfNeeded();
    }
}

void WorkerThreadMain() {
    LogInfo("Main Start");
    LoadSettings();
    for (;;) {
        platform::SleepMilliseconds(PacingMilliseconds());
        RunFramePass();
    }
}

void RunFramePass() {
    RunPostedWork();
    if (!CanProcessFrame(false)) {
        return;
    }
    if (FirstFrame) {
        RunFirstFrameBlock();
    }
    if (ResetRequested.load(std::memory_order_acquire)) {
        RunPostedWork();
        ResetParameter();
    } else {
        DispatchFrame();
    }
}

void ResetParameter() {
    LogDebug("ResetParameter");
    ResetRequested.store(false, std::memory_order_release);
    ToggleCooldown = 0;
    MemberMap.clear();
    ArmorClothCombinationCache.clear();
    LogDebug("ClearListForPickpocketTarget");
    PickpocketTargetList.clear();
    LogDebug("ClearListForForKeytap Dialog");
    DialogMap.clear();
    KeytappedMap.clear();
    // Pointers to characters freed by the loading screen would otherwise survive in these too.
    CandidateMap.clear();
    ShowSpaceSuitCache.clear();
    CurrentSpeaker = nullptr;
}

void DispatchFrame() {
    if (IsMenuOpenByName("DialogueMenu")) {
        State_Dialog();
    } else if (IsMenuOpenByName("PickpocketMenu")) {
        State_Pickpocket();
    } else {
        RunWorldRoutes();
    }
    HouseKeepAfterMenus();
}
