#include "schedule/MenuSink.h"

#include "Utility/Log.h"
#include "host/Operations.h"
#include "schedule/Worker.h"

#include <cctype>
#include <fmt/format.h>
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
    if (name.empty() || name.size() != literal.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(literal[i]))) {
            return false;
        }
    }
    return true;
}

bool IsDialogueMenuOpen() {
    const host::ScopedGameString name("DialogueMenu");
    return host::IsMenuOpen(name.get());
}

void TrackMainMenu(std::string_view name, bool opening) {
    if (!IsMenu(name, "MainMenu")) {
        return;
    }
    if (opening) {
        MainMenuOpened = true;
    } else if (MainMenuOpened) {
        MainMenuClosed = true;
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

RE::EventResult EventHandlerForMenu::ProcessEvent(const RE::MenuOpenCloseEvent* event, void*) {
    if (!event) {
        return RE::EventResult::kContinue;
    }
    const std::string_view name =
        event->menuName.data ? std::string_view(event->menuName.data) : std::string_view();
    const bool opening = event->opening;
    LogInfo(fmt::format("Menu: name:{}, opening:{}", name, opening));
    TrackMainMenu(name, opening);
    if (opening && IsMenu(name, "PauseMenu")) {
        PostToWorker(PostedWork::kReloadSettings);
    }
    if (!opening && MainMenuClosed && IsMenu(name, "LoadingMenu")) {
        PostToWorker(PostedWork::kBuildKeywordMap);
        ResetRequested.store(true, std::memory_order_release);
    }
    if (IsMenu(name, "DialogueMenu")) {
        LogDebug(fmt::format("Menu: name:{} openstate:{}", name, IsDialogueMenuOpen()));
    }
    return RE::EventResult::kContinue;
}

} // namespace Events
