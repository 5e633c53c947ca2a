/*
 * Stands in for the game by binding its own static functions into the operations table for as long
 * as the object lives. Those functions carry no object, so they reach the live instance through
 * Current(). Tests make forms, which are recorded for the lookups, then place characters in cells
 * and give them armor; each such step refreshes the raw arrays that the plug-in's structures point
 * to. Fakes may nest, and must end in reverse order of creation, since each puts back what it
 * found.
 */
#pragma once
// A small stand-in for the game, just enough for the stripping concerns: forms
// with editor IDs, keywords on characters, worn and carried armor, one or more
// cells, the player, and a console that records every line. Everything the
// plug-in reads is laid out exactly as src/host/GameTypes.h says, and reached
// through the operations table that the fixture binds (and puts back).

#include "host/Operations.h"
#include "vocabulary/Keywords.h"

#include <deque>
#include <initializer_list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// Owns every form it hands out, so those pointers end with it.
class FakeGame {
  public:
    FakeGame() : previous_(host::Operations()), outer_(Current()) {
        // Set before the table is bound, so that no bound function can run without an instance.
        Current() = this;
        // Starting from a copy keeps the operations that are not replaced below as they were.
        host::OperationTable table = previous_;
        table.ExecuteConsoleCommand = &Execute;
        table.MakeGameString = &MakeString;
        table.ReleaseGameString = &ReleaseString;
        table.LookupFormByEditorID = &ByEditorID;
        table.LookupFormByID = &ByID;
        table.HasKeyword = &HasKeywordOn;
        table.LockRead = &Lock;
        table.UnlockRead = &Unlock;
        // The table gets the address of the pointer, not its value, so the player shows up once
        // LoadPlayer sets it, with no new binding. Until then it reads as null.
        table.GetPlayerCharacter = &playerPointer_;
        table.IsEquipped = &IsEquippedOn;
        host::BindOperations(table);
        // Saved and put back by the destructor, so no pointer to this fake's keywords stays in the
        // global map.
        savedKeywordMap_ = KeywordMap;
        KeywordMap.clear();
        player_.vtable = &kVTable;
        player_.formID = RE::kPlayerFormID;
        player_.formType = RE::FormType::kCharacter;
        race_.vtable = &kVTable;
        race_.formID = RE::kHumanRaceFormID;
        otherRace_.vtable = &kVTable;
        otherRace_.formID = 0x1234;
        info_[&player_].editorID = "Player";
        // Entered by hand instead of through Register, so the player is found by form ID but not
        // by editor ID.
        byID_[RE::kPlayerFormID] = &player_;
    }
    ~FakeGame() {
        host::BindOperations(previous_);
        KeywordMap = savedKeywordMap_;
        Current() = outer_;
    }
    // A copy would hold pointers into the original's forms and arrays, and Current() would still
    // name the original.
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    // A keyword of the data file; mapped also enters it into KeywordMap.
    RE::BGSKeyword* Keyword(const std::string& editorID, bool mapped = true) {
        // The same editor ID gives the same keyword again. Passing mapped as false does not take
        // an already entered keyword out of KeywordMap.
        if (auto found = keywords_.find(editorID); found != keywords_.end()) {
            if (mapped) {
                KeywordMap[editorID] = found->second;
            }
            return found->second;
        }
        RE::BGSKeyword& keyword = keywordStore_.emplace_back();
        keyword.vtable = &kVTable;
        keyword.formID = nextFormID_++;
        keyword.formType = RE::FormType::kKeyword;
        Register(&keyword, editorID);
        keywords_[editorID] = &keyword;
        if (mapped) {
            KeywordMap[editorID] = &keyword;
        }
        return &keyword;
    }

    // The armor's keywords are made without entering KeywordMap, so a test must name them through
    // Keyword or Tag for the vocabulary to know them.
    RE::TESObjectARMO* Armor(const std::string& editorID, const std::vector<std::string>& keywords = {}) {
        RE::TESObjectARMO& armor = armorStore_.emplace_back();
        armor.vtable = &kVTable;
        armor.formID = nextFormID_++;
        armor.formType = RE::FormType::kArmor;
        Register(&armor, editorID);
        KeywordList& list = keywordLists_.emplace_back();
        for (const std::string& name : keywords) {
            list.keywords.push_back(Keyword(name, false));
        }
        // Taken after the last push_back, because growth may move the array.
        list.form.keywords = list.keywords.data();
        list.form.keywordCount = static_cast<std::uint32_t>(list.keywords.size());
        armor.keywordForm = &list.form;
        return &armor;
    }

    // Cells get a form ID but are not registered, so neither lookup finds them.
    RE::TESObjectCELL* Cell() {
        CellEntry& entry = cellStore_.emplace_back();
        entry.cell.vtable = &kVTable;
        entry.cell.formID = nextFormID_++;
        return &entry.cell;
    }

    // With a null cell the character exists and can be looked up, but is in no cell's reference
    // list.
    RE::TESObjectREFR* Character(const std::string& editorID, RE::TESObjectCELL* cell,
                                 RE::NiPoint3 position = {}, bool human = true) {
        RE::TESObjectREFR& reference = referenceStore_.emplace_back();
        reference.vtable = &kVTable;
        reference.formID = nextFormID_++;
        reference.formType = RE::FormType::kCharacter;
        reference.position = position;
        Register(&reference, editorID);
        info_[&reference].race = human ? &race_ : &otherRace_;
        Place(&reference, cell);
        return &reference;
    }

    RE::TESObjectREFR* Player() { return &player_; }
    // Also makes the player visible to the lookup by form ID, which answers null for it before
    // this call.
    void LoadPlayer(RE::TESObjectCELL* cell, RE::NiPoint3 position = {}) {
        player_.position = position;
        Place(&player_, cell);
        playerPointer_ = &player_;
    }

    void Place(RE::TESObjectREFR* reference, RE::TESObjectCELL* cell) {
        reference->parentCell = cell;
        if (!cell) {
            return;
        }
        CellEntry& entry = EntryOf(cell);
        entry.references.push_back(reference);
        // Refreshed after each addition, since push_back may have moved the array the cell pointed
        // to.
        entry.cell.references = entry.references.data();
        entry.cell.referenceCount = static_cast<std::uint32_t>(entry.references.size());
    }

    // Puts count pieces of the armor into the inventory, worn or carried.
    void Give(RE::TESObjectREFR* reference, RE::TESObjectARMO* armor, std::uint32_t count = 1,
              bool worn = true) {
        // Each call adds an entry, even for armor already held: giving 1 and then 2 of the same
        // piece makes two items with counts 1 and 2, not one with 3.
        Inventory& inventory = inventories_[reference];
        inventory.entries.push_back({armor, count, worn});
        inventory.Rebuild();
        reference->inventory = &inventory.list;
    }

    // Goes through Keyword with its default, so tagging a character also enters the keyword into
    // KeywordMap.
    void Tag(RE::TESObjectREFR* reference, const std::string& keyword) {
        Keyword(keyword);
        info_[reference].keywords.insert(keyword);
    }
    // Removes the tag only; the keyword form and its KeywordMap entry stay.
    void Untag(RE::TESObjectREFR* reference, const std::string& keyword) {
        info_[reference].keywords.erase(keyword);
    }
    void Kill(RE::TESObjectREFR* reference) { info_[reference].dead = true; }

    // Lines are recorded and not carried out, so a command changes nothing in this world; a test
    // makes the change itself.
    std::vector<std::string> console;
    // One count over all locks, back at zero when every lock has been matched by an unlock.
    std::int32_t openLocks = 0;

  private:
    // Answers for the virtual functions and keyword checks, kept beside the form. Tags are held as
    // editor IDs, not pointers.
    struct Info {
        std::string editorID;
        RE::TESForm* race = nullptr;
        bool dead = false;
        std::set<std::string> keywords;
    };
    // Keeps the pointer array alive next to the form that points into it.
    struct KeywordList {
        std::vector<RE::BGSKeyword*> keywords;
        RE::BGSKeywordForm form{};
    };
    struct CellEntry {
        RE::TESObjectCELL cell{};
        std::vector<RE::TESObjectREFR*> references;
    };
    struct Entry {
        RE::TESObjectARMO* armor;
        std::uint32_t count;
        bool worn;
    };
    struct Inventory {
        std::vector<Entry> entries;
        std::vector<RE::BGSInventoryItem> items;
        std::vector<RE::BGSInventoryStack> stacks;
        RE::BGSInventoryList list{};
        // Entries are the source; items and stacks are derived from them. Two worn A and one
        // carried B give stacks with counts 2 and 1, and items that point to stacks[0] and
        // stacks[1] with last fields 1 and 0.
        void Rebuild() {
            items.clear();
            stacks.clear();
            // Items keep addresses of stacks, so the stacks must all be in place before the first
            // item is made.
            stacks.reserve(entries.size());
            for (const Entry& entry : entries) {
                stacks.push_back({entry.count, 0});
            }
            for (std::size_t i = 0; i < entries.size(); ++i) {
                items.push_back({entries[i].armor, &stacks[i], 1, entries[i].worn ? 1u : 0u});
            }
            list.items = items.data();
            list.itemCount = static_cast<std::uint32_t>(items.size());
        }
    };

    // Returns a reference so that the constructor and destructor can assign it. Null while no fake
    // lives.
    static FakeGame*& Current() {
        static FakeGame* current = nullptr;
        return current;
    }
    // The form ID must be set before this call, as it is the key for the lookup by ID. A repeated
    // editor ID makes the lookup by name answer with the newest form.
    void Register(RE::TESForm* form, const std::string& editorID) {
        info_[form].editorID = editorID;
        byEditorID_[editorID] = form;
        byID_[form->formID] = form;
    }
    // Matches by address, so the cell must come from this fake's Cell().
    CellEntry& EntryOf(RE::TESObjectCELL* cell) {
        for (CellEntry& entry : cellStore_) {
            if (&entry.cell == cell) {
                return entry;
            }
        }
        return cellStore_.front();
    }

    static void Execute(void*, const char* line) { Current()->console.emplace_back(line); }
    static RE::GameString* MakeString(RE::GameString* out, const char* text, std::uint32_t) {
        // The text is copied and kept until the fake ends, so releasing a handle only clears the
        // handle. A null text becomes an empty string.
        Current()->strings_.emplace_back(text ? text : "");
        out->data = Current()->strings_.back().c_str();
        return out;
    }
    static void ReleaseString(RE::GameString* handle) { handle->data = nullptr; }
    static RE::TESForm* ByEditorID(const RE::GameString* editorID) {
        if (!editorID || !editorID->data) {
            return nullptr;
        }
        auto found = Current()->byEditorID_.find(editorID->data);
        return found == Current()->byEditorID_.end() ? nullptr : found->second;
    }
    static RE::TESForm* ByID(std::uint32_t formID) {
        if (formID == RE::kPlayerFormID && !Current()->playerPointer_) {
            return nullptr;
        }
        auto found = Current()->byID_.find(formID);
        return found == Current()->byID_.end() ? nullptr : found->second;
    }
    static bool HasKeywordOn(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword) {
        // This reference survives the second info_ access below even if that inserts an entry,
        // because unordered_map does not move its elements when it grows.
        const auto& tags = Current()->info_[reference].keywords;
        return keyword && tags.contains(Current()->info_[keyword].editorID);
    }
    static void Lock(RE::BSReadWriteLock*) { ++Current()->openLocks; }
    static void Unlock(RE::BSReadWriteLock*) { --Current()->openLocks; }
    static bool IsEquippedOn(RE::TESObjectREFR* reference, RE::TESForm* item) {
        auto found = Current()->inventories_.find(reference);
        if (found == Current()->inventories_.end()) {
            return false;
        }
        // One worn entry is enough, even if other entries of the same armor are carried.
        for (const Entry& entry : found->second.entries) {
            if (entry.armor == item && entry.worn) {
                return true;
            }
        }
        return false;
    }

    // Null for a form that was never recorded, such as a cell.
    static const char* EditorIDOf(const RE::TESForm* self) {
        auto& info = Current()->info_;
        auto found = info.find(const_cast<RE::TESForm*>(self));
        return found == info.end() ? nullptr : found->second.editorID.c_str();
    }
    // Null for a form given no race, which includes the player.
    static RE::TESForm* RaceOf(const RE::TESForm* self) {
        return Current()->info_[const_cast<RE::TESForm*>(self)].race;
    }
    static bool DeadOf(const RE::TESForm* self, bool) {
        return Current()->info_[const_cast<RE::TESForm*>(self)].dead;
    }
    static bool BoundOf(const RE::TESForm* self) { return self->formType == RE::FormType::kArmor; }
    static bool PlayableOf(const RE::TESForm*) { return true; }
    static void SetPlayableOf(RE::TESForm*, bool) {}

    // The order must follow the fields of RE::FormVTable; EditorIDOf fills the first two.
    static constexpr RE::FormVTable kVTable{&EditorIDOf, &EditorIDOf, &RaceOf,       &DeadOf,
                                            &BoundOf,    &PlayableOf, &SetPlayableOf};

    host::OperationTable previous_;
    FakeGame* outer_;
    std::unordered_map<std::string, RE::BGSKeyword*> savedKeywordMap_;
    RE::PlayerCharacter player_{};
    RE::PlayerCharacter* playerPointer_ = nullptr;
    RE::TESRace race_{};
    RE::TESRace otherRace_{};
    std::uint32_t nextFormID_ = 0x1000;
    // Deques, because adding at the end leaves existing elements where they are, and the pointers
    // handed out must stay valid.
    std::deque<RE::BGSKeyword> keywordStore_;
    std::deque<RE::TESObjectARMO> armorStore_;
    std::deque<KeywordList> keywordLists_;
    std::deque<CellEntry> cellStore_;
    std::deque<RE::TESObjectREFR> referenceStore_;
    std::deque<std::string> strings_;
    std::unordered_map<std::string, RE::BGSKeyword*> keywords_;
    std::unordered_map<std::string, RE::TESForm*> byEditorID_;
    std::unordered_map<std::uint32_t, RE::TESForm*> byID_;
    std::unordered_map<RE::TESForm*, Info> info_;
    // References point to the list inside these values, which stay in place when the map grows.
    std::unordered_map<RE::TESObjectREFR*, Inventory> inventories_;
};
