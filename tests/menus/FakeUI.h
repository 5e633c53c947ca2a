#pragma once
// A stand-in for the game's UI: a set of open menus, an optional player, and a
// record of every menu query in the order the game received it. Game strings
// are counted so a test can see each one released.

#include <set>
#include <string>
#include <vector>

#include "host/Operations.h"

class FakeUI {
public:
    FakeUI() : previous_(host::Operations()) {
        State() = {};
        host::OperationTable table = previous_;
        table.MakeGameString = &Make;
        table.ReleaseGameString = &Release;
        table.IsMenuOpen = &IsOpen;
        table.GetUISingleton = &uiPointer_;
        table.GetPlayerCharacter = &playerPointer_;
        host::BindOperations(table);
        uiPointer_ = &ui_;
        playerPointer_ = nullptr;
    }
    ~FakeUI() { host::BindOperations(previous_); }
    FakeUI(const FakeUI&) = delete;
    FakeUI& operator=(const FakeUI&) = delete;

    void SetPlayerLoaded(bool loaded) { playerPointer_ = loaded ? &player_ : nullptr; }
    void Open(std::initializer_list<const char*> menus) { State().open.insert(menus.begin(), menus.end()); }

    // Names in query order; a query with an empty game string shows as "<empty>".
    const std::vector<std::string>& Queries() const { return State().queries; }
    void ClearQueries() { State().queries.clear(); }
    int StringsMade() const { return State().made; }
    int StringsReleased() const { return State().released; }
    bool AskedOtherUI() const { return State().otherUI; }

private:
    struct Record {
        std::set<std::string> open;
        std::vector<std::string> queries;
        int made = 0;
        int released = 0;
        bool otherUI = false;
    };
    static Record& State() {
        static Record record;
        return record;
    }

    static RE::GameString* Make(RE::GameString* out, const char* text, std::uint32_t) {
        ++State().made;
        out->data = text;
        return out;
    }
    static void Release(RE::GameString* handle) {
        ++State().released;
        handle->data = nullptr;
    }
    static bool IsOpen(RE::UI* ui, const RE::GameString* name) {
        if (ui != &ui_) {
            State().otherUI = true;
        }
        const std::string text = name && name->data ? name->data : "<empty>";
        State().queries.push_back(text);
        return State().open.count(text) > 0;
    }

    host::OperationTable previous_;
    static inline RE::UI ui_{};
    static inline RE::UI* uiPointer_ = nullptr;
    static inline RE::PlayerCharacter player_{};
    static inline RE::PlayerCharacter* playerPointer_ = nullptr;
};
