#pragma once
// The one list of what the plug-in asks of the running game: every operation and
// global by its Address Library ID, with its real calling signature. Call sites
// use the wrappers below and never see an ID or an address.

#include "host/GameTypes.h"

#include <cstdint>
#include <string_view>

namespace host {

using ExecuteConsoleCommandFn = void(void* unused, const char* line);
using MakeGameStringFn = RE::GameString*(RE::GameString* out, const char* text, std::uint32_t unused);
using ReleaseGameStringFn = void(RE::GameString* handle);
using LookupFormByEditorIDFn = RE::TESForm*(const RE::GameString* editorID);
using LookupFormByIDFn = RE::TESForm*(std::uint32_t formID);
using IsMenuOpenFn = bool(RE::UI* ui, const RE::GameString* menuName);
using RegisterMenuOpenCloseSinkFn = void(void* source, void* sink);
using HasKeywordFn = bool(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword);
using LockReadFn = void(RE::BSReadWriteLock* lock);
using UnlockReadFn = void(RE::BSReadWriteLock* lock);
using IsEquippedFn = bool(RE::TESObjectREFR* reference, RE::TESForm* item);

// X(name, address library ID, type of the entry). Functions are entered as
// function pointers, globals as pointers to the game's pointer variable.
// ExecuteConsoleCommand comes first: it is the process's first resolution.
#define QUORVANE_HOST_OPERATIONS(X)                                                                          \
    X(ExecuteConsoleCommand, 166307, ::host::ExecuteConsoleCommandFn*)                                       \
    X(MakeGameString, 198219, ::host::MakeGameStringFn*)                                                     \
    X(ReleaseGameString, 36754, ::host::ReleaseGameStringFn*)                                                \
    X(LookupFormByEditorID, 86123, ::host::LookupFormByEditorIDFn*)                                          \
    X(LookupFormByID, 86125, ::host::LookupFormByIDFn*)                                                      \
    X(GetUISingleton, 878339, ::RE::UI**)                                                                    \
    X(IsMenuOpen, 187049, ::host::IsMenuOpenFn*)                                                             \
    X(RegisterMenuOpenCloseSink, 34452, ::host::RegisterMenuOpenCloseSinkFn*)                                \
    X(HasKeyword, 80343, ::host::HasKeywordFn*)                                                              \
    X(LockRead, 178605, ::host::LockReadFn*)                                                                 \
    X(UnlockRead, 178609, ::host::UnlockReadFn*)                                                             \
    X(GetPlayerCharacter, 865059, ::RE::PlayerCharacter**)                                                   \
    X(IsEquipped, 106991, ::host::IsEquippedFn*)

namespace ID {
#define QUORVANE_DECLARE_ID(name, id, type) inline constexpr std::uint64_t name = id;
QUORVANE_HOST_OPERATIONS(QUORVANE_DECLARE_ID)
#undef QUORVANE_DECLARE_ID
} // namespace ID

// Filled before any other thread of the plug-in exists (static construction
// in the DLL, the test's set-up natively) and only read afterwards.
struct OperationTable {
#define QUORVANE_DECLARE_ENTRY(name, id, type) type name = nullptr;
    QUORVANE_HOST_OPERATIONS(QUORVANE_DECLARE_ENTRY)
#undef QUORVANE_DECLARE_ENTRY
};

const OperationTable& Operations();

// Fills the table from explicit addresses (the native tests bind the sim's
// functions straight in); entries left empty stay empty.
void BindOperations(const OperationTable& table);

// Resolves every entry through the address library (game module base plus the
// ID's offset), in the list's order: ExecuteConsoleCommand first, which is the
// process's first resolution and so loads the library. A library that lacks
// any of the IDs ends start-up here with the fatal report of that lookup, so a
// player learns at launch, not at the operation's first use mid-session.
void ResolveOperations();

// --- Friendly wrappers -----------------------------------------------------

void ExecuteConsoleCommand(const char* line);

// A game string made on construction and released on destruction, so every
// lookup makes it just before use and releases it right after.
class ScopedGameString {
  public:
    explicit ScopedGameString(const char* text);
    ~ScopedGameString();
    ScopedGameString(const ScopedGameString&) = delete;
    ScopedGameString& operator=(const ScopedGameString&) = delete;
    const RE::GameString* get() const { return &handle_; }

  private:
    RE::GameString handle_{nullptr};
};

RE::TESForm* LookupFormByEditorID(const RE::GameString* editorID);
RE::TESForm* LookupFormByID(std::uint32_t formID);
RE::UI* GetUI();
bool IsMenuOpen(const RE::GameString* menuName);
// Hands the sink to the UI's menu open/close event source; false while there is no UI.
bool RegisterMenuOpenCloseSink(RE::BSTEventSink<RE::MenuOpenCloseEvent>* sink);
bool HasKeyword(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword);
void LockRead(RE::BSReadWriteLock* lock);
void UnlockRead(RE::BSReadWriteLock* lock);
RE::PlayerCharacter* GetPlayerCharacter();
bool IsEquipped(RE::TESObjectREFR* reference, RE::TESForm* item);

// Virtual queries. Texts come back empty when the game has none.
std::string_view GetEditorID(const RE::TESForm* form);
std::string_view GetDisplayName(const RE::TESForm* form);
RE::TESForm* GetRace(const RE::TESForm* form);
bool IsDead(const RE::TESForm* form, bool notDying);
bool IsBoundObjectForm(const RE::TESForm* form);
bool IsPlayable(const RE::TESForm* armor);
void SetPlayable(RE::TESForm* armor, bool playable);

// Data reads.
std::uint32_t GetFormID(const RE::TESForm* form);
std::uint8_t GetFormType(const RE::TESForm* form);
RE::BGSKeywordForm* GetKeywordForm(const RE::TESForm* form);
RE::NiPoint3 GetPosition(const RE::TESObjectREFR* reference);
RE::TESObjectCELL* GetParentCell(const RE::TESObjectREFR* reference);
RE::BGSInventoryList* GetInventory(const RE::TESObjectREFR* reference);
// The rank of the first (form, rank) entry of the player whose form has the
// given form ID, widened; 0 when there is no player, list or entry.
std::int32_t GetPlayerRank(std::uint32_t formID);
// A game string's characters, through its pool entry; empty for none.
std::string_view GameStringText(const RE::GameString& text);

} // namespace host
