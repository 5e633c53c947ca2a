#pragma once
// The sink the game's UI calls, on its own thread, for every menu that opens or closes.

#include "host/GameTypes.h"

namespace Events {

// Laid out as the game calls it: the first word is the hand-built vtable
// (slot 0 destructor, slot 1 ProcessEvent). It holds no data.
class EventHandlerForMenu : public RE::BSTEventSink<RE::MenuOpenCloseEvent> {
  public:
    static EventHandlerForMenu* GetSingleton();
    // Always answers kContinue, so the game's other sinks still get the event.
    RE::EventResult ProcessEvent(const RE::MenuOpenCloseEvent* event, void* source);

  private:
    EventHandlerForMenu();
};

// Written only by the sink, on the UI thread; never cleared.
extern bool MainMenuOpened; // the main menu has opened once
extern bool MainMenuClosed; // it has closed after that (a game was started or loaded)

} // namespace Events
