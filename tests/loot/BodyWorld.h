/*
 * Tests build a scene of forms here, and each form is entered in maps by address and form ID, most
 * also by name. The functions bound in the operation table and in the forms' virtual table answer
 * from those maps, reaching the world through Current() because they are plain function pointers;
 * only one BodyWorld can therefore serve at a time, and it must outlive the use of its forms. A
 * console line is recorded first and then parsed, and a command that applies changes a character's
 * entries. The arrays that the game structures point to are derived from these entries and from
 * the cell member lists, and are rebuilt after each change.
 */
#pragma once
// A small stand-in for the game around dead bodies: keyword and armor forms,
// characters with keywords and inventories, cells and the player, and a console
// that carries out the reference commands on the inventories and records every
// line. Companion-script calls are only recorded; a test plays the script by
// putting its answer keywords on a character itself.
//
// Objects live in node containers so their addresses stay put; the previous
// operation table, KeywordMap and PlayerRef are put back on destruction.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Operations.h"
#include "tracking/NearbyScan.h"
#include "vocabulary/Keywords.h"

class BodyWorld {
public:
    // The old state is copied in the initializer list, before the body changes any of it, so the
    // destructor can put it back.
    BodyWorld() : previousTable_(host::Operations()), previousKeywords_(KeywordMap), previousPlayer_(PlayerRef) {
        Current() = this;
        // Starting from the previous table leaves the operations that are not replaced below as
        // they were.
        host::OperationTable table = previousTable_;
        table.ExecuteConsoleCommand = &Execute;
        table.MakeGameString = &MakeString;
        table.ReleaseGameString = &ReleaseString;
        table.LookupFormByEditorID = &LookupByEditorID;
        table.LookupFormByID = &LookupByID;
        table.HasKeyword = &HasKeyword;
        table.LockRead = &Lock;
        table.UnlockRead = &Unlock;
        table.IsEquipped = &IsEquipped;
        // The table takes the address of the pointer, not of the player, so a player created later
        // by Player() is seen without binding again.
        table.GetPlayerCharacter = &playerPointer_;
        host::BindOperations(table);
        // Keywords from outside are not forms of this world, so the map starts empty and is filled
        // again by Keyword().
        KeywordMap.clear();
        PlayerRef = nullptr;
        playerPointer_ = nullptr;
    }
    ~BodyWorld() {
        // The old operations go back before Current() is cleared, since the functions of this
        // world dereference it.
        host::BindOperations(previousTable_);
        KeywordMap = previousKeywords_;
        PlayerRef = previousPlayer_;
        playerPointer_ = nullptr;
        Current() = nullptr;
    }
    // The forms point into this object's containers and Current() holds its address, so a copy
    // would share forms with the original.
    BodyWorld(const BodyWorld&) = delete;
    BodyWorld& operator=(const BodyWorld&) = delete;

    // A keyword form known to the game and, like the vocabulary's, entered in KeywordMap.
    RE::BGSKeyword* Keyword(const std::string& editorID) {
        // The same name gives the same form each time. HasKeyword compares addresses, so a second
        // form of that name would not match the first.
        if (auto found = keywordsByName_.find(editorID); found != keywordsByName_.end()) {
            return found->second;
        }
        RE::BGSKeyword& keyword = keywords_.emplace_back();
        Register(keyword, editorID, RE::FormType::kKeyword);
        keywordsByName_[editorID] = &keyword;
        KeywordMap[editorID] = &keyword;
        return &keyword;
    }

    // Unlike Keyword(), each call makes a new armor, even for a name already used; the lookup by
    // name then leads to the newest one.
    RE::TESObjectARMO* Armor(const std::string& editorID, const std::vector<std::string>& keywordIDs = {}) {
        RE::TESObjectARMO& armor = armors_.emplace_back();
        Register(armor, editorID, RE::FormType::kArmor);
        KeywordList& list = keywordLists_.emplace_back();
        for (const std::string& id : keywordIDs) {
            list.keywords.push_back(Keyword(id));
        }
        // The pointer is taken only after the list is complete, because push_back can move the
        // array.
        list.form.keywords = list.keywords.data();
        list.form.keywordCount = static_cast<std::uint32_t>(list.keywords.size());
        armor.keywordForm = &list.form;
        return &armor;
    }

    RE::TESObjectCELL* Cell(const std::string& editorID) {
        RE::TESObjectCELL& cell = cells_.emplace_back();
        Register(cell, editorID, 60);
        return &cell;
    }

    // The reference, its inventory and its entries live in one Actor, which the deque keeps in
    // place, so the reference can point to the inventory beside it. A null cell leaves the
    // character outside any cell.
    RE::TESObjectREFR* Character(const std::string& editorID, bool dead, RE::TESObjectCELL* cell,
                                 RE::NiPoint3 position = {0, 0, 0}) {
        Actor& actor = actors_.emplace_back();
        Register(actor.reference, editorID, RE::FormType::kCharacter);
        actor.displayName = editorID + " name";
        actor.dead = dead;
        actor.reference.inventory = &actor.inventory;
        actor.reference.position = position;
        actorsByReference_[&actor.reference] = &actor;
        MoveTo(&actor.reference, cell);
        return &actor.reference;
    }

    // The player stands at the origin of the cell; PlayerRef is left for the scan to find.
    RE::TESObjectREFR* Player(RE::TESObjectCELL* cell) {
        // The player has a fixed form ID and so does not go through Register. It is found by ID
        // but not by editor ID, and it has no Actor: Give, Take, Count and SetDead throw for it,
        // because they use at().
        player_ = {};
        player_.vtable = &kVTable;
        player_.formID = RE::kPlayerFormID;
        player_.formType = RE::FormType::kCharacter;
        names_[&player_] = "Player";
        byID_[RE::kPlayerFormID] = &player_;
        playerPointer_ = &player_;
        MoveTo(&player_, cell);
        return &player_;
    }

    // The reference leaves its old cell before it joins the new one, and both cells are relinked,
    // since each change can move the member array and alters its count. New members go to the end,
    // so a cell lists them in order of arrival.
    void MoveTo(RE::TESObjectREFR* reference, RE::TESObjectCELL* cell) {
        if (reference->parentCell) {
            auto& members = cellMembers_[reference->parentCell];
            std::erase(members, reference);
            Relink(reference->parentCell);
        }
        reference->parentCell = cell;
        if (cell) {
            cellMembers_[cell].push_back(reference);
            Relink(cell);
        }
    }

    void SetDead(RE::TESObjectREFR* reference, bool dead) { actorsByReference_.at(reference)->dead = dead; }

    // Each call adds an entry with one stack and never merges, so a worn piece and a spare of the
    // same armor stay apart.
    void Give(RE::TESObjectREFR* reference, RE::TESObjectARMO* armor, std::uint32_t count, bool equipped) {
        Actor& actor = *actorsByReference_.at(reference);
        actor.entries.push_back({armor, {{count, 0}}, equipped});
        RelinkInventory(actor);
    }

    // The player takes pieces out of the body, as the game's loot menu does.
    // The spare, unworn pieces go first.
    void Take(RE::TESObjectREFR* reference, RE::TESObjectARMO* armor, std::uint32_t count) {
        Actor& actor = *actorsByReference_.at(reference);
        // Remove takes from the front, so the order decides what goes. With one worn and two spare
        // pieces, taking two removes the spares and leaves the worn one. The RemoveItem command
        // does not sort first and may take the worn piece.
        std::stable_partition(actor.entries.begin(), actor.entries.end(),
                              [](const Entry& entry) { return !entry.equipped; });
        Remove(actor, armor, count);
    }

    // Adds up all stacks of all entries of this armor, worn or not; an armor the character does
    // not have gives 0.
    std::uint32_t Count(RE::TESObjectREFR* reference, RE::TESObjectARMO* armor) const {
        std::uint32_t total = 0;
        for (const Entry& entry : actorsByReference_.at(reference)->entries) {
            if (entry.object == armor) {
                for (const RE::BGSInventoryStack& stack : entry.stacks) {
                    total += stack.count;
                }
            }
        }
        return total;
    }

    bool Wears(RE::TESObjectREFR* reference, RE::TESObjectARMO* armor) const {
        return IsEquipped(reference, armor);
    }

    void AddKeyword(RE::TESObjectREFR* reference, const std::string& editorID) {
        carried_[reference].insert(Keyword(editorID));
    }
    void RemoveKeyword(RE::TESObjectREFR* reference, const std::string& editorID) {
        carried_[reference].erase(Keyword(editorID));
    }
    // Keyword() creates a form it does not know, so even asking can add a keyword to KeywordMap;
    // this is why the method is not const.
    bool Carries(RE::TESObjectREFR* reference, const std::string& editorID) {
        return carried_[reference].count(Keyword(editorID)) > 0;
    }

    const std::vector<std::string>& Lines() const { return lines_; }
    void ClearLines() { lines_.clear(); }
    // Locks taken minus locks released, so it is 0 when no walk has left one open.
    int OpenLocks() const { return openLocks_; }

private:
    struct Entry {
        RE::TESBoundObject* object;
        std::vector<RE::BGSInventoryStack> stacks;
        bool equipped;
    };
    // The entries are what the character really has; items is only the array in the game's layout,
    // built from them, and should not be changed directly.
    struct Actor {
        RE::TESObjectREFR reference{};
        RE::BGSInventoryList inventory{};
        std::string displayName;
        bool dead = false;
        std::vector<Entry> entries;
        std::vector<RE::BGSInventoryItem> items;
    };
    struct KeywordList {
        RE::BGSKeywordForm form{};
        std::vector<RE::BGSKeyword*> keywords;
    };

    static BodyWorld*& Current() {
        static BodyWorld* world = nullptr;
        return world;
    }

    // IDs are handed out in order from 0x1000, so the second form gets 0x1001. A repeated name
    // replaces the older form in byName_ but leaves it reachable by ID.
    void Register(RE::TESForm& form, const std::string& editorID, std::uint8_t formType) {
        form.vtable = &kVTable;
        form.formID = nextFormID_++;
        form.formType = formType;
        names_[&form] = editorID;
        byName_[editorID] = &form;
        byID_[form.formID] = &form;
    }

    // Has to follow each change of the member list, or the cell would keep a stale array or count.
    void Relink(RE::TESObjectCELL* cell) {
        auto& members = cellMembers_[cell];
        cell->references = members.data();
        cell->referenceCount = static_cast<std::uint32_t>(members.size());
    }

    // Each item points into the stacks of its entry, so any change to entries or stacks must end
    // here. The whole array is rebuilt, which makes item pointers from an earlier walk invalid. A
    // worn entry gets state 1, an unworn one 0.
    static void RelinkInventory(Actor& actor) {
        actor.items.clear();
        for (Entry& entry : actor.entries) {
            actor.items.push_back({entry.object, entry.stacks.data(), static_cast<std::uint32_t>(entry.stacks.size()),
                                   entry.equipped ? 1u : 0u});
        }
        actor.inventory.items = actor.items.data();
        actor.inventory.itemCount = static_cast<std::uint32_t>(actor.items.size());
    }

    // The count is used up across stacks and entries: removing 5 from stacks of 2 and 4 takes 2,
    // then 3, and leaves 1. Asking for more than there is takes everything and drops the rest.
    static void Remove(Actor& actor, RE::TESForm* item, std::uint32_t count) {
        for (Entry& entry : actor.entries) {
            if (entry.object != item) {
                continue;
            }
            for (RE::BGSInventoryStack& stack : entry.stacks) {
                const std::uint32_t taken = std::min(stack.count, count);
                stack.count -= taken;
                count -= taken;
            }
            // Used-up stacks go first, so that an entry left without any can be recognized and
            // dropped below.
            std::erase_if(entry.stacks, [](const RE::BGSInventoryStack& stack) { return stack.count == 0; });
        }
        std::erase_if(actor.entries, [](const Entry& entry) { return entry.stacks.empty(); });
        RelinkInventory(actor);
    }

    // The four reference commands as the game carries them out; everything else is only recorded.
    void Apply(const std::string& line) {
        unsigned reference = 0;
        char verb[32] = {};
        unsigned item = 0;
        int count = 0;
        // A line such as "0x1001.additem 0x1000 2" fills all four fields. The count may be
        // missing, as for EquipItem, and then stays 0; fewer than three fields means another kind
        // of command. The limit of 31 characters leaves room for the terminator in verb.
        const int fields = std::sscanf(line.c_str(), "0x%x.%31s 0x%x %d", &reference, verb, &item, &count);
        if (fields < 3 || !byID_.count(reference) || !byID_.count(item)) {
            return;
        }
        // Only references made by Character() are in this map, so a command aimed at the player or
        // at an armor is recorded but changes nothing.
        auto actor = actorsByReference_.find(static_cast<RE::TESObjectREFR*>(byID_[reference]));
        if (actor == actorsByReference_.end()) {
            return;
        }
        const std::string command = verb;
        RE::TESForm* form = byID_[item];
        // Verbs are compared with their exact case, so "AddItem" would be recorded without effect.
        // Added pieces start unworn.
        if (command == "additem") {
            Give(&actor->second->reference, static_cast<RE::TESObjectARMO*>(form), static_cast<std::uint32_t>(count),
                 false);
        } else if (command == "RemoveItem") {
            Remove(*actor->second, form, static_cast<std::uint32_t>(count));
        } else if (command == "UnequipItem" || command == "EquipItem") {
            // The flag is set on each entry of this form, so equipping a piece held in two entries
            // marks both as worn.
            for (Entry& entry : actor->second->entries) {
                if (entry.object == form) {
                    entry.equipped = command == "EquipItem";
                }
            }
            RelinkInventory(*actor->second);
        }
    }

    static void Execute(void*, const char* line) {
        Current()->lines_.emplace_back(line);
        Current()->Apply(line);
    }
    // The handle keeps the caller's pointer without copying the text, so the text must live until
    // the handle is released.
    static RE::GameString* MakeString(RE::GameString* out, const char* text, std::uint32_t) {
        out->data = text;
        return out;
    }
    static void ReleaseString(RE::GameString* handle) { handle->data = nullptr; }
    static RE::TESForm* LookupByEditorID(const RE::GameString* editorID) {
        if (!editorID || !editorID->data) {
            return nullptr;
        }
        auto found = Current()->byName_.find(editorID->data);
        return found == Current()->byName_.end() ? nullptr : found->second;
    }
    static RE::TESForm* LookupByID(std::uint32_t formID) {
        auto found = Current()->byID_.find(formID);
        return found == Current()->byID_.end() ? nullptr : found->second;
    }
    // Uses find rather than the index operator, so a question about a reference without keywords
    // adds no entry. The key is the reference alone, so the player can carry keywords too.
    static bool HasKeyword(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword) {
        auto found = Current()->carried_.find(reference);
        return found != Current()->carried_.end() && found->second.count(keyword) > 0;
    }
    // Only counts and never blocks; a walk that forgets to unlock shows in OpenLocks() instead of
    // hanging the test.
    static void Lock(RE::BSReadWriteLock*) { ++Current()->openLocks_; }
    static void Unlock(RE::BSReadWriteLock*) { --Current()->openLocks_; }
    static bool IsEquipped(RE::TESObjectREFR* reference, RE::TESForm* item) {
        auto actor = Current()->actorsByReference_.find(reference);
        if (actor == Current()->actorsByReference_.end()) {
            return false;
        }
        for (const Entry& entry : actor->second->entries) {
            if (entry.object == item && entry.equipped) {
                return true;
            }
        }
        return false;
    }

    // A form that was never registered has no name and gives null. The returned text belongs to
    // names_ and lasts while its entry is unchanged.
    static const char* EditorID(const RE::TESForm* self) {
        auto found = Current()->names_.find(self);
        return found == Current()->names_.end() ? nullptr : found->second.c_str();
    }
    static const char* DisplayName(const RE::TESForm* self) {
        auto actor = Current()->actorsByReference_.find(static_cast<const RE::TESObjectREFR*>(self));
        return actor == Current()->actorsByReference_.end() ? nullptr : actor->second->displayName.c_str();
    }
    // All characters, the player included, share one static race form with the human form ID;
    // other forms have no race.
    static RE::TESForm* Race(const RE::TESForm* self) {
        static RE::TESRace human = [] {
            RE::TESRace race{};
            race.formID = RE::kHumanRaceFormID;
            return race;
        }();
        return self->formType == RE::FormType::kCharacter ? &human : nullptr;
    }
    // The player has no Actor and therefore always counts as alive.
    static bool Dead(const RE::TESForm* self, bool) {
        auto actor = Current()->actorsByReference_.find(static_cast<const RE::TESObjectREFR*>(self));
        return actor != Current()->actorsByReference_.end() && actor->second->dead;
    }
    static bool BoundObject(const RE::TESForm* self) { return self->formType == RE::FormType::kArmor; }
    static bool Playable(const RE::TESForm*) { return true; }
    static void SetPlayable(RE::TESForm*, bool) {}

    // The entries are matched by position, so their order must follow the members of FormVTable.
    static inline const RE::FormVTable kVTable{&EditorID, &DisplayName, &Race,       &Dead,
                                               &BoundObject, &Playable, &SetPlayable};

    host::OperationTable previousTable_;
    std::unordered_map<std::string, RE::BGSKeyword*> previousKeywords_;
    RE::TESObjectREFR* previousPlayer_;

    std::uint32_t nextFormID_ = 0x1000;
    // A deque that grows at its end does not move its elements, so the pointers handed out and
    // stored in the maps stay valid; a vector would break them.
    std::deque<RE::BGSKeyword> keywords_;
    std::deque<RE::TESObjectARMO> armors_;
    std::deque<KeywordList> keywordLists_;
    std::deque<RE::TESObjectCELL> cells_;
    std::deque<Actor> actors_;
    RE::PlayerCharacter player_{};
    static inline RE::PlayerCharacter* playerPointer_ = nullptr;

    std::map<std::string, RE::BGSKeyword*> keywordsByName_;
    std::unordered_map<const RE::TESForm*, std::string> names_;
    std::unordered_map<std::string, RE::TESForm*> byName_;
    std::unordered_map<std::uint32_t, RE::TESForm*> byID_;
    std::unordered_map<const RE::TESObjectREFR*, Actor*> actorsByReference_;
    std::unordered_map<RE::TESObjectCELL*, std::vector<RE::TESObjectREFR*>> cellMembers_;
    std::unordered_map<const RE::TESObjectREFR*, std::set<RE::BGSKeyword*>> carried_;
    std::vector<std::string> lines_;
    int openLocks_ = 0;
};
