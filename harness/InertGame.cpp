/*
 * Gives the plug-in a game in which nothing happens: lookups find no form, no menu is open and
 * nothing is worn, while strings are interned and sink registrations recorded. These functions and
 * two pointer variables form one operation table, from which the cases build their address
 * library. The worker parks in the replaced Sleep, which wakes the thread waiting for it. One
 * mutex guards the sink record and the changes to the UI pointer.
 */
#include <windows.h>

#include "InertGame.h"

#include "GameStringPool.h"
#include "OperationList.h"

#include <mutex>

namespace harness::inert {
namespace {

RE::UI ui{};
// The operation table holds the address of this pointer, not of ui, so SetUIExists can add or
// remove the UI while the plug-in runs.
RE::UI* uiSingleton = &ui;
sim::GameStringPool strings;
RE::PlayerCharacter* player = nullptr;

std::mutex lock;
SinkRegistration registrations;
// A manual-reset event stays set, so WaitForWorker succeeds at once even if the worker parked
// before the wait began.
HANDLE workerStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);

void Console(void*, const char*) {}
RE::GameString* MakeString(RE::GameString* out, const char* text, std::uint32_t) {
    out->entry = strings.Intern(text ? text : "");
    return out;
}
void ReleaseString(RE::GameString* handle) {
    handle->entry = nullptr;
}
RE::TESForm* NoFormByEditorID(const RE::GameString*) {
    return nullptr;
}
RE::TESForm* NoFormByID(std::uint32_t) {
    return nullptr;
}
bool NoMenuOpen(RE::UI*, const RE::GameString*) {
    return false;
}
void RegisterSink(void* source, void* sink) {
    std::lock_guard guard(lock);
    ++registrations.count;
    registrations.source = source;
    registrations.sink = sink;
}
bool NoKeyword(RE::TESObjectREFR*, RE::BGSKeyword*) {
    return false;
}
void NoLock(RE::BSReadWriteLock*) {}
bool NotEquipped(RE::TESObjectREFR*, RE::TESForm*) {
    return false;
}

struct Entries {
    static constexpr auto ExecuteConsoleCommand = &Console;
    static constexpr auto MakeGameString = &MakeString;
    static constexpr auto ReleaseGameString = &ReleaseString;
    static constexpr auto LookupFormByEditorID = &NoFormByEditorID;
    static constexpr auto LookupFormByID = &NoFormByID;
    static constexpr auto IsMenuOpen = &NoMenuOpen;
    static constexpr auto RegisterMenuOpenCloseSink = &RegisterSink;
    static constexpr auto HasKeyword = &NoKeyword;
    static constexpr auto LockRead = &NoLock;
    static constexpr auto UnlockRead = &NoLock;
    static constexpr auto IsEquipped = &NotEquipped;
    RE::UI** GetUISingleton = &uiSingleton;
    RE::PlayerCharacter** GetPlayerCharacter = &player;
};

const host::OperationTable table = sim::OperationsFrom(Entries{});

} // namespace

const host::OperationTable& Operations() {
    return table;
}

// Signals before it blocks, or the waiting thread would time out. Nothing sets the second event,
// so the calling thread stays here until the process ends.
void ParkingSleep(std::uint32_t) {
    SetEvent(workerStarted);
    WaitForSingleObject(never, INFINITE);
}

std::int16_t NoKeys(int) {
    return 0;
}

bool WaitForWorker(std::uint32_t milliseconds) {
    return WaitForSingleObject(workerStarted, milliseconds) == WAIT_OBJECT_0;
}

SinkRegistration Registrations() {
    std::lock_guard guard(lock);
    return registrations;
}

void* MenuEventSource() {
    return ui.menuOpenCloseSource;
}

void SetUIExists(bool exists) {
    std::lock_guard guard(lock);
    uiSingleton = exists ? &ui : nullptr;
}

RE::GameString MakeGameString(const char* text) {
    return RE::GameString{strings.Intern(text)};
}

} // namespace harness::inert
