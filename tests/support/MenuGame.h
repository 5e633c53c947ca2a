#pragma once
// A small game for the scheduling concerns, kept beside the simulated game
// (sim::World) for two reasons the sim should not take on:
//  - the ThreadSanitizer stress (tests/handover) builds the core with its own
//    sanitizer and so cannot link the sim, which is built with the preset's;
//    every entry here locks, because the UI thread (the sink) and the worker ask
//    the game at the same time, as they do in the real one;
//  - opening a menu here only changes what IsMenuOpen answers: the tests hand
//    each menu event to the sink themselves, on the test's thread, where the sim
//    would deliver it on its own UI thread as soon as the menu opens.
// It holds a UI with open menus and the menu queries asked, a player that
// exists or not, forms found by editor ID (keywords and the data-file marker),
// references by form ID, game strings counted, and a console that records
// every line. Binds the operations table on construction and puts the
// previous one back. Tests that need no more than the game itself use the sim.

#include "GameStringPool.h"
#include "OperationList.h"
#include "VirtualTable.h"
#include "host/Operations.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class MenuGame {
  public:
    MenuGame();
    ~MenuGame() {
        host::BindOperations(previous_);
        Current() = outer_; // a test's second game hands back to the first
    }
    MenuGame(const MenuGame&) = delete;
    MenuGame& operator=(const MenuGame&) = delete;

    // The player is in play: a character exists and the HUD is open.
    void EnterPlay() {
        SetPlayer(true);
        Open("HUDMenu");
    }
    void SetPlayer(bool present) {
        std::lock_guard lock(mutex_);
        playerPointer_ = present ? &player_ : nullptr;
    }
    // Plants what the plug-in reads where it expects the player's form ID and type, as a game
    // whose objects are laid out otherwise would show them.
    void PlantPlayerReading(RE::FormID formID, std::uint8_t formType) {
        std::lock_guard lock(mutex_);
        player_.formID = formID;
        player_.formType = formType;
    }
    void Open(const std::string& menu) {
        std::lock_guard lock(mutex_);
        open_.insert(menu);
    }
    void Close(const std::string& menu) {
        std::lock_guard lock(mutex_);
        open_.erase(menu);
    }

    RE::BGSKeyword* AddKeyword(const std::string& editorID) {
        std::lock_guard lock(mutex_);
        RE::BGSKeyword& keyword = keywords_.emplace_back();
        keyword.vtable = Slots();
        keyword.formID = nextFormID_++;
        keyword.formType = RE::FormType::kKeyword;
        Name(&keyword, editorID);
        return &keyword;
    }
    // A form of another type under an editor ID (the data file's marker is one).
    RE::TESForm* AddForm(const std::string& editorID, std::uint8_t formType) {
        std::lock_guard lock(mutex_);
        RE::TESForm& form = others_.emplace_back();
        form.vtable = Slots();
        form.formID = nextFormID_++;
        form.formType = formType;
        Name(&form, editorID);
        return &form;
    }
    RE::TESObjectREFR* NewReference(RE::FormID formID) {
        std::lock_guard lock(mutex_);
        RE::TESObjectREFR& reference = references_.emplace_back();
        reference.vtable = Slots();
        reference.formID = formID;
        reference.formType = RE::FormType::kCharacter;
        return &reference;
    }

    std::vector<std::string> Console() const {
        std::lock_guard lock(mutex_);
        return console_;
    }
    void ClearConsole() {
        std::lock_guard lock(mutex_);
        console_.clear();
    }
    // Runs `what` once, on the asking thread, when the menu is next asked about
    // (before the answer): work that must arrive part-way through a pass.
    void OnNextQuery(const std::string& menu, std::function<void()> what) {
        std::lock_guard lock(mutex_);
        hookMenu_ = menu;
        hook_ = std::move(what);
    }
    std::vector<std::string> MenuQueries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    int StringsOutstanding() const {
        std::lock_guard lock(mutex_);
        return made_ - released_;
    }

  private:
    struct Entries; // the table's entries under the operations' names (sim::OperationsFrom)

    static MenuGame*& Current() {
        static MenuGame* current = nullptr;
        return current;
    }
    void Name(RE::TESForm* form, const std::string& editorID) {
        names_[form] = editorID;
        byEditorID_[editorID] = form;
    }

    static void Execute(void*, const char* line) {
        std::lock_guard lock(Current()->mutex_);
        Current()->console_.emplace_back(line ? line : "<null>");
    }
    static RE::GameString* MakeString(RE::GameString* out, const char* text, std::uint32_t) {
        std::lock_guard lock(Current()->mutex_);
        ++Current()->made_;
        out->entry = Current()->strings_.Intern(text ? text : "");
        return out;
    }
    static void ReleaseString(RE::GameString* handle) {
        std::lock_guard lock(Current()->mutex_);
        ++Current()->released_;
        handle->entry = nullptr;
    }
    static RE::TESForm* ByEditorID(const RE::GameString* editorID) {
        std::lock_guard lock(Current()->mutex_);
        const char* text = sim::GameStringPool::Text(editorID);
        if (!text) {
            return nullptr;
        }
        const auto found = Current()->byEditorID_.find(text);
        return found == Current()->byEditorID_.end() ? nullptr : found->second;
    }
    static RE::TESForm* ByID(std::uint32_t formID) {
        std::lock_guard lock(Current()->mutex_);
        return formID == RE::kPlayerFormID ? Current()->playerPointer_ : nullptr;
    }
    static bool IsOpen(RE::UI*, const RE::GameString* name) {
        const char* asked = sim::GameStringPool::Text(name);
        const std::string text = asked ? asked : "";
        std::function<void()> hook;
        {
            std::lock_guard lock(Current()->mutex_);
            if (Current()->hook_ && Current()->hookMenu_ == text) {
                hook = std::exchange(Current()->hook_, nullptr);
            }
        }
        if (hook) {
            hook();
        }
        std::lock_guard lock(Current()->mutex_);
        Current()->queries_.push_back(text);
        return Current()->open_.contains(text);
    }
    // The tests hand events to the sink themselves; no reference carries a keyword.
    static void Register(void*, void*) {}
    static bool HasKeywordOn(RE::TESObjectREFR*, RE::BGSKeyword*) { return false; }
    static void Lock(RE::BSReadWriteLock*) {}
    static void Unlock(RE::BSReadWriteLock*) {}
    static bool IsEquippedOn(RE::TESObjectREFR*, RE::TESForm*) { return false; }

    static const char* EditorIDOf(const RE::TESForm* self) {
        std::lock_guard lock(Current()->mutex_);
        const auto found = Current()->names_.find(self);
        return found == Current()->names_.end() ? nullptr : found->second.c_str();
    }
    static RE::TESForm* RaceOf(const RE::TESForm*) { return nullptr; }
    static bool DeadOf(const RE::TESForm*, bool) { return false; }
    static bool BoundOf(const RE::TESForm*) { return false; }
    static bool PlayableOf(const RE::TESForm*) { return true; }
    static void SetPlayableOf(RE::TESForm*, bool) {}
    // One table for every object here: the longest kind, a character's.
    static RE::VirtualTable Slots() {
        static const sim::VirtualTable<RE::kCharacterVTableLength> table = [] {
            sim::VirtualTable<RE::kCharacterVTableLength> t;
            t.Set(RE::Slot::kGetEditorID, &EditorIDOf)
                .Set(RE::Slot::kGetDisplayName, &EditorIDOf)
                .Set(RE::Slot::kGetRace, &RaceOf)
                .Set(RE::Slot::kIsDead, &DeadOf)
                .Set(RE::Slot::kIsBoundObjectForm, &BoundOf)
                .Set(RE::Slot::kGetPlayable, &PlayableOf)
                .Set(RE::Slot::kSetPlayable, &SetPlayableOf);
            return t;
        }();
        return table.get();
    }

    host::OperationTable previous_;
    MenuGame* outer_;
    mutable std::mutex mutex_;
    RE::UI ui_{};
    RE::UI* uiPointer_ = nullptr;
    RE::PlayerCharacter player_{};
    RE::PlayerCharacter* playerPointer_ = nullptr;
    std::set<std::string> open_;
    std::string hookMenu_;
    std::function<void()> hook_;
    sim::GameStringPool strings_;
    std::vector<std::string> console_;
    std::vector<std::string> queries_;
    std::deque<RE::BGSKeyword> keywords_;
    std::deque<RE::TESForm> others_;
    std::deque<RE::TESObjectREFR> references_;
    std::unordered_map<const RE::TESForm*, std::string> names_;
    std::unordered_map<std::string, RE::TESForm*> byEditorID_;
    int made_ = 0;
    int released_ = 0;
    RE::FormID nextFormID_ = 0x800001;
};

struct MenuGame::Entries {
    RE::UI** GetUISingleton;
    RE::PlayerCharacter** GetPlayerCharacter;
    static constexpr auto ExecuteConsoleCommand = &MenuGame::Execute;
    static constexpr auto MakeGameString = &MenuGame::MakeString;
    static constexpr auto ReleaseGameString = &MenuGame::ReleaseString;
    static constexpr auto LookupFormByEditorID = &MenuGame::ByEditorID;
    static constexpr auto LookupFormByID = &MenuGame::ByID;
    static constexpr auto IsMenuOpen = &MenuGame::IsOpen;
    static constexpr auto RegisterMenuOpenCloseSink = &MenuGame::Register;
    static constexpr auto HasKeyword = &MenuGame::HasKeywordOn;
    static constexpr auto LockRead = &MenuGame::Lock;
    static constexpr auto UnlockRead = &MenuGame::Unlock;
    static constexpr auto IsEquipped = &MenuGame::IsEquippedOn;
};

inline MenuGame::MenuGame() : previous_(host::Operations()), outer_(Current()) {
    Current() = this;
    const host::OperationTable table = sim::OperationsFrom(Entries{&uiPointer_, &playerPointer_});
    player_.vtable = Slots();
    player_.formID = RE::kPlayerFormID;
    player_.formType = RE::FormType::kCharacter;
    uiPointer_ = &ui_;
    host::BindOperations(table);
}
