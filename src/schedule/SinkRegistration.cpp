#include "schedule/SinkRegistration.h"

#include "Utility/Log.h"
#include "Utility/MenuQueries.h"
#include "host/Operations.h"
#include "schedule/MenuSink.h"

#include <atomic>

namespace {
enum class SinkState : int {
    kBeforeMessageZero, // no message 0 yet: nothing to do
    kWaitingForUI,      // message 0 found no UI: the next message or pass that finds one registers
    kClaimed,           // one thread is registering right now
    kRegistered,
};

// Written by the loader thread and the worker, through compare-and-swap only.
std::atomic<SinkState> State{SinkState::kBeforeMessageZero};

// The loader message whose registration the worker has yet to log; kNoReport when none.
constexpr std::int64_t kNoReport = -1;
std::atomic<std::int64_t> PendingReport{kNoReport};

bool Claim(SinkState from) {
    return State.compare_exchange_strong(from, SinkState::kClaimed, std::memory_order_acq_rel);
}

// A sink registered after the main menu may have opened: the open event is lost, so the
// menu's next close must still count as the close that follows an opening, or the keyword
// map would never be built. Asked before registering, so the sink's own events come after.
void CountMainMenuIfOpen() {
    if (IsSingleMenuOpen(menu::kMain)) {
        Events::MainMenuOpened = true;
    }
}

// Registers with the claim held; answers whether the game took the sink.
bool RegisterClaimed(bool late) {
    if (late) {
        CountMainMenuIfOpen();
    }
    if (host::RegisterMenuOpenCloseSink(Events::EventHandlerForMenu::GetSingleton())) {
        State.store(SinkState::kRegistered, std::memory_order_release);
        return true;
    }
    State.store(SinkState::kWaitingForUI, std::memory_order_release);
    return false;
}
} // namespace

void RegisterSinkAtLoaderMessage(std::uint32_t type) {
    if (type == 0 && State.load(std::memory_order_acquire) == SinkState::kBeforeMessageZero) {
        if (host::GetUI() && Claim(SinkState::kBeforeMessageZero)) {
            if (RegisterClaimed(false)) {
                return;
            }
        } else {
            SinkState from = SinkState::kBeforeMessageZero;
            State.compare_exchange_strong(from, SinkState::kWaitingForUI, std::memory_order_acq_rel);
            return;
        }
    }
    if (host::GetUI() && Claim(SinkState::kWaitingForUI) && RegisterClaimed(true)) {
        PendingReport.store(type, std::memory_order_release);
    }
}

void RegisterSinkFromWorker() {
    const std::int64_t reported = PendingReport.exchange(kNoReport, std::memory_order_acq_rel);
    if (reported != kNoReport) {
        LogInfo("Menu sink registered at loader message {}", reported);
    }
    if (State.load(std::memory_order_acquire) != SinkState::kWaitingForUI || !host::GetUI()) {
        return;
    }
    if (Claim(SinkState::kWaitingForUI) && RegisterClaimed(true)) {
        LogInfo("Menu sink registered by the worker");
    }
}

void ReportSinkAtFirstOpenPass() {
    if (State.load(std::memory_order_acquire) != SinkState::kRegistered) {
        LogError("Menu sink not registered at the first open frame: menus, pauses and loading screens go "
                 "unseen");
    }
}

void ForgetSinkRegistration() {
    State.store(SinkState::kBeforeMessageZero, std::memory_order_release);
    PendingReport.store(kNoReport, std::memory_order_release);
}
