#include "schedule/MenuSink.h"

#include "Utility/CaseInsensitive.h"
#include "Utility/Log.h"
#include "Utility/MenuQueries.h"
#include "host/Operations.h"
#include "platform/Platform.h"
#include "schedule/LayoutCheck.h"
#include "schedule/Worker.h"

#include <string_view>

namespace Events {

bool MainMenuOpened = false;
bool MainMenuClosed = false;

namespace {
void* Destroy(RE::BSTEventSink<RE::MenuOpenCloseEvent>* self, std::uint32_t) {
    return self;
}

RE::EventResult Process(RE::BSTEventSink<RE::MenuOpenCloseEvent>* self, const RE::MenuOpenCloseEvent* event,
                        void* source) {
    return static_cast<EventHandlerForMenu*>(self)->ProcessEvent(event, source);
}

const RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent> kVTable{&Destroy, &Process};

// The game does not promise the case of its menu names; an empty name matches nothing.
bool IsMenu(std::string_view name, std::string_view literal) {
    return EqualsIgnoringCase(name, literal);
}

bool IsDialogueMenuOpen() {
    return IsSingleMenuOpen(menu::kDialogue);
}

void TrackMainMenu(std::string_view name, bool opening) {
    if (!IsMenu(name, menu::kMain)) {
        return;
    }
    if (opening) {
        MainMenuOpened = true;
    } else if (MainMenuOpened) {
        MainMenuClosed = true;
    }
}

// The event's own line; a line that cannot be composed is reported, and the event still counts.
void LogMenuEvent(std::string_view name, bool opening) noexcept {
    try {
        LogInfo("Menu: name:{}, opening:{}", name, opening);
    } catch (...) {
        LogCaughtException("Menu sink");
    }
}

void HandleMenuEvent(const RE::MenuOpenCloseEvent& event) {
    const std::string_view name = host::GameStringText(event.menuName);
    const bool opening = event.opening;
    LogMenuEvent(name, opening);
    // Nothing from here to the dialogue line can throw: the flags and the requests for the worker are
    // all set, or the request is dropped whole when no memory is left for it.
    TrackMainMenu(name, opening);
    if (opening && IsMenu(name, menu::kPause)) {
        PostToWorker(PostedWork::kReloadSettings);
    }
    if (!opening && MainMenuClosed && IsMenu(name, menu::kLoading)) {
        PostToWorker(PostedWork::kBuildKeywordMap);
        ResetRequested.store(true, std::memory_order_release);
    }
    if (!opening && IsMenu(name, menu::kDialogue)) {
        PostToWorker(PostedWork::kDialogueClosed);
    }
    if (IsMenu(name, menu::kDialogue)) {
        LogDebug("Menu: name:{} openstate:{}", name, IsDialogueMenuOpen());
    }
}
} // namespace

EventHandlerForMenu::EventHandlerForMenu() {
    vtable = &kVTable;
}

EventHandlerForMenu* EventHandlerForMenu::GetSingleton() {
    static EventHandlerForMenu instance;
    return &instance;
}

// No exception may go back into the game's UI: it is logged, and the game gets its answer.
RE::EventResult EventHandlerForMenu::ProcessEvent(const RE::MenuOpenCloseEvent* event, void*) {
    // A refused layout reads nothing of the game, the event included.
    if (!event || LayoutRefused.load(std::memory_order_acquire)) {
        return RE::EventResult::kContinue;
    }
    // The game's UI thread is not one of ours: readied here, or a failed allocation on its first
    // throw would end the game.
    platform::PrepareThreadForMemoryExhaustion();
    try {
        HandleMenuEvent(*event);
    } catch (...) {
        LogCaughtException("Menu sink");
    }
    return RE::EventResult::kContinue;
}

} // namespace Events
