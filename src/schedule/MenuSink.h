#pragma once
// The sink the game's UI calls for every menu that opens or closes.

#include "host/GameTypes.h"

namespace Events {

// Laid out as the game calls it: the first word is the hand-built vtable
// (slot 0 destructor, slot 1 ProcessEvent). It holds no data.
class EventHandlerForMenu : public RE::BSTEventSink<RE::MenuOpenCloseEvent> {
public:
    static EventHandlerForMenu* GetSingleton();
    RE::EventResult ProcessEvent(const RE::MenuOpenCloseEvent* event, void* source);

private:
    EventHandlerForMenu();
};

}  // namespace Events
