#include "schedule/MenuSink.h"

namespace Events {

namespace {
void* Destroy(RE::BSTEventSink<RE::MenuOpenCloseEvent>* self, std::uint32_t) { return self; }

RE::EventResult Process(RE::BSTEventSink<RE::MenuOpenCloseEvent>* self, const RE::MenuOpenCloseEvent* event,
                        void* source) {
    return static_cast<EventHandlerForMenu*>(self)->ProcessEvent(event, source);
}

const RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent> kVTable{&Destroy, &Process};
}  // namespace

EventHandlerForMenu::EventHandlerForMenu() { vtable = &kVTable; }

EventHandlerForMenu* EventHandlerForMenu::GetSingleton() {
    static EventHandlerForMenu instance;
    return &instance;
}

RE::EventResult EventHandlerForMenu::ProcessEvent(const RE::MenuOpenCloseEvent*, void*) {
    return RE::EventResult::kContinue;
}

}  // namespace Events
