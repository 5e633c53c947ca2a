/*
 * Stands in for the game by binding a table of static callbacks that answer from one live world
 * object. Tests build forms and characters through the public methods. Each form is registered in
 * info_ under its address, and the callbacks look up editor IDs, playable flags and form IDs
 * there. The host structs hold raw pointers into the world's containers, so changes to an
 * inventory or the cell end in a sync that renews pointer and count. The callbacks reach the world
 * through Current(), so one world should exist at a time and outlive the code that uses its forms.
 */
#pragma once
// A small game for the pickpocket route: keyword, armor and weapon forms, a
// player with a theft rank, characters with inventories in the player's cell,
// keywords on characters, and a record of every console line. It answers the
// host operations the route's services ask; it does not run the companion
// script, so a test changes the world itself between frames.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/Operations.h"

class PickpocketWorld {
public:
    // previous_ copies the bound table in the initializer list, before BindOperations replaces it,
    // so the destructor can put it back.
    PickpocketWorld() : previous_(host::Operations()) {
        Current() = this;
        host::OperationTable table{};
        table.ExecuteConsoleCommand = &Execute;
        table.MakeGameString = &MakeString;
        table.ReleaseGameString = &ReleaseString;
        table.LookupFormByEditorID = &ByEditorID;
        table.LookupFormByID = &ByID;
        table.HasKeyword = &HasKeyword;
        table.LockRead = &Lock;
        table.UnlockRead = &Unlock;
        table.IsEquipped = &IsEquipped;
        // The table gets the address of the pointer, not its value. It can therefore be bound
        // before playerPointer_ is set below, and RemovePlayer takes effect without binding again.
        table.GetPlayerCharacter = &playerPointer_;
        table.GetUISingleton = &uiPointer_;
        table.IsMenuOpen = &NoMenu;
        host::BindOperations(table);

        player_.vtable = &kVTable;
        player_.formID = RE::kPlayerFormID;
        player_.formType = RE::FormType::kCharacter;
        player_.parentCell = &cell_;
        player_.inventory = &NewInventory(player_);
        info_[&player_] = {"Player", true, {}};
        playerPointer_ = &player_;
        race_.vtable = &kVTable;
        race_.formID = RE::kHumanRaceFormID;
        info_[&race_] = {"HumanRace", true, {}};
        cell_.vtable = &kVTable;
        cell_.formID = 0x5000;
        references_.push_back(&player_);
        SyncCell();
    }
    ~PickpocketWorld() {
        host::BindOperations(previous_);
        Current() = nullptr;
    }
    // Not copyable: the forms, the cell and the static pointers hold addresses inside this object,
    // which a copy would still aim at the original.
    PickpocketWorld(const PickpocketWorld&) = delete;
    PickpocketWorld& operator=(const PickpocketWorld&) = delete;

    // Returns the existing keyword or creates it, so a repeated ID gives the same pointer, which
    // matters because keywords are compared by address. The lookup covers forms of every type and
    // the cast is unchecked, so the ID must not already belong to another kind of form.
    RE::BGSKeyword* Keyword(const std::string& editorID) {
        if (auto* found = FindForm(editorID)) {
            return static_cast<RE::BGSKeyword*>(found);
        }
        auto& keyword = keywords_.emplace_back();
        Init(keyword, RE::FormType::kKeyword, editorID);
        return &keyword;
    }

    // An armor whose type comes from its keywords, as the game's armors do.
    RE::TESObjectARMO* ArmorWith(const std::string& editorID, std::vector<std::string> keywordIDs) {
        auto& armor = armors_.emplace_back();
        // Init must come before GiveKeywords, which expects the form's entry in info_ and throws
        // without it.
        Init(armor, RE::FormType::kArmor, editorID);
        GiveKeywords(armor, keywordIDs);
        return &armor;
    }
    RE::TESObjectARMO* Armor(const std::string& editorID, const std::string& typeKeyword) {
        return ArmorWith(editorID, {typeKeyword});
    }

    RE::TESObjectWEAP* Weapon(const std::string& editorID, std::vector<std::string> keywordIDs) {
        auto& weapon = weapons_.emplace_back();
        Init(weapon, RE::FormType::kWeapon, editorID);
        GiveKeywords(weapon, keywordIDs);
        return &weapon;
    }

    // The five pickpocket dummies of the companion data file.
    void AddPickpocketDummies() {
        for (const char* type : {"Cloth", "Hat", "Spacesuit", "Helmet", "Backpack"}) {
            Weapon(std::string("Dummy_") + type + "_for_PickPocket", {"QVForPickpocket"});
        }
    }
    // Gives null until AddPickpocketDummies has run, and again once the dummy's ID is forgotten.
    RE::TESObjectWEAP* Dummy(const std::string& type) {
        return static_cast<RE::TESObjectWEAP*>(FindForm("Dummy_" + type + "_for_PickPocket"));
    }

    // The game no longer knows the form by its editor ID (a data file left out).
    void Forget(const std::string& editorID) {
        // Only the ID is cleared. The entry stays, so the form can still be found by form ID and
        // keeps its playable flag; an unknown ID is ignored.
        if (RE::TESForm* form = FindForm(editorID)) {
            info_.at(form).editorID.clear();
        }
    }

    // The distance becomes the x coordinate, with y and z zero. The new character joins the
    // player's cell with an empty inventory.
    RE::TESObjectREFR* Character(const std::string& editorID, float distance = 1.0f) {
        auto& character = characters_.emplace_back();
        Init(character, RE::FormType::kCharacter, editorID);
        character.position = {distance, 0.0f, 0.0f};
        character.parentCell = &cell_;
        character.inventory = &NewInventory(character);
        references_.push_back(&character);
        SyncCell();
        return &character;
    }

    // Every call adds a separate item entry with its own stack, even for an object the owner
    // already has. The stack is allocated on its own because the item keeps its address, which
    // must survive growth of the stacks vector. The owner must be the player or come from
    // Character; otherwise at() throws.
    void Give(RE::TESObjectREFR* owner, RE::TESBoundObject* object, std::uint32_t count, bool equipped) {
        Inventory& inventory = inventories_.at(owner);
        inventory.stacks.push_back(std::make_unique<RE::BGSInventoryStack>(RE::BGSInventoryStack{count, 0}));
        inventory.items.push_back({object, inventory.stacks.back().get(), 1, equipped ? 1u : 0u});
        Sync(owner);
    }
    void Wear(RE::TESObjectREFR* owner, RE::TESObjectARMO* armor) { Give(owner, armor, 1, true); }
    void Take(RE::TESObjectREFR* owner, RE::TESBoundObject* object) {
        auto& items = inventories_.at(owner).items;
        // Removes all entries of the object, equipped or not. Their stacks stay allocated until
        // the world is destroyed.
        std::erase_if(items, [object](const RE::BGSInventoryItem& item) { return item.object == object; });
        Sync(owner);
    }

    // These keywords are kept apart from a form's own keywordForm, and HasKeyword reads only
    // these. Tagging twice equals tagging once, so a single Untag undoes it.
    void Tag(RE::TESObjectREFR* reference, const std::string& keywordID) {
        referenceKeywords_[reference].insert(Keyword(keywordID));
    }
    void Untag(RE::TESObjectREFR* reference, const std::string& keywordID) {
        referenceKeywords_[reference].erase(Keyword(keywordID));
    }

    void SetTheftRank(std::int8_t rank) {
        rankForm_.vtable = &kVTable;
        rankForm_.formID = RE::kTheftRankFormID;
        otherRank_.vtable = &kVTable;
        otherRank_.formID = RE::kTheftRankFormID + 1;
        // A lower rank of another form first, so the walk must match by form ID.
        entries_ = {{&otherRank_, 7, {}}, {&rankForm_, rank, {}}};
        // Pointer and count are taken again on each call, since assigning entries_ may move its
        // storage.
        rankList_ = {static_cast<std::uint32_t>(entries_.size()), 0, entries_.data()};
        rankListPointer_ = &rankList_;
        player_.rankList = &rankListPointer_;
    }
    // Lookup by the player's form ID then fails too, but the player stays in the cell's references
    // and Player() still returns it.
    void RemovePlayer() { playerPointer_ = nullptr; }
    bool Playable(const RE::TESForm* form) const { return info_.at(form).playable; }
    void SetPlayableFlag(RE::TESForm* form, bool playable) { info_.at(form).playable = playable; }

    RE::TESObjectREFR* Player() { return &player_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    void ClearLines() { lines_.clear(); }
    // Locks minus unlocks, whichever lock was passed: two locks and one unlock give 1. Balanced
    // use brings it back to 0.
    int OpenLocks() const { return openLocks_; }

private:
    struct Info {
        std::string editorID;
        bool playable = true;
        std::vector<RE::BGSKeyword*> keywords;
    };
    // The reference points at list, which in turn points into items, and each item points at one
    // of the stacks.
    struct Inventory {
        RE::BGSInventoryList list{};
        std::vector<RE::BGSInventoryItem> items;
        std::vector<std::unique_ptr<RE::BGSInventoryStack>> stacks;
    };

    // The callbacks are plain function pointers without an object, so they find the world here.
    static PickpocketWorld*& Current() {
        static PickpocketWorld* world = nullptr;
        return world;
    }

    void Init(RE::TESForm& form, std::uint8_t type, const std::string& editorID) {
        form.vtable = &kVTable;
        // IDs follow creation order. In a fresh world, an armor with one new keyword gets 0x800
        // and the keyword 0x801, because the armor is initialized first.
        form.formID = nextID_++;
        form.formType = type;
        info_[&form] = {editorID, true, {}};
    }
    void GiveKeywords(RE::TESForm& form, const std::vector<std::string>& keywordIDs) {
        // This reference stays valid while Keyword adds entries to info_, because map insertion
        // does not move existing nodes.
        Info& info = info_.at(&form);
        for (const std::string& id : keywordIDs) {
            info.keywords.push_back(Keyword(id));
        }
        auto& component = keywordForms_.emplace_back();
        // Taken only after the loop, since push_back may move the array. The form's keyword list
        // must not grow afterwards.
        component.keywords = info.keywords.data();
        component.keywordCount = static_cast<std::uint32_t>(info.keywords.size());
        form.keywordForm = &component;
    }
    RE::TESForm* FindForm(const std::string& editorID) {
        for (auto& [form, info] : info_) {
            if (info.editorID == editorID) {
                return const_cast<RE::TESForm*>(form);
            }
        }
        return nullptr;
    }
    RE::BGSInventoryList& NewInventory(RE::TESObjectREFR& owner) {
        Inventory& inventory = inventories_[&owner];
        return inventory.list;
    }
    void Sync(RE::TESObjectREFR* owner) {
        Inventory& inventory = inventories_.at(owner);
        // Needed after each change to items: growth can move the array, and removal changes the
        // count.
        inventory.list.items = inventory.items.data();
        inventory.list.itemCount = static_cast<std::uint32_t>(inventory.items.size());
    }
    void SyncCell() {
        cell_.references = references_.data();
        cell_.referenceCount = static_cast<std::uint32_t>(references_.size());
    }

    static const char* EditorID(const RE::TESForm* form) {
        // Uses find, not at, so a form outside info_, such as rankForm_, yields null instead of
        // throwing.
        auto found = Current()->info_.find(form);
        return found == Current()->info_.end() ? nullptr : found->second.editorID.c_str();
    }
    static const char* DisplayName(const RE::TESForm* form) { return EditorID(form); }
    static RE::TESForm* Race(const RE::TESForm* form) {
        return form->formType == RE::FormType::kCharacter ? &Current()->race_ : nullptr;
    }
    static bool Dead(const RE::TESForm*, bool) { return false; }
    static bool Bound(const RE::TESForm* form) {
        return form->formType == RE::FormType::kArmor || form->formType == RE::FormType::kWeapon;
    }
    static bool IsPlayable(const RE::TESForm* form) { return Current()->info_.at(form).playable; }
    static void SetPlayable(RE::TESForm* form, bool playable) { Current()->info_.at(form).playable = playable; }

    static void Execute(void*, const char* line) { Current()->lines_.emplace_back(line); }
    static RE::GameString* MakeString(RE::GameString* out, const char* text, std::uint32_t) {
        // Keeps the caller's pointer without copying, so the text must outlive the handle.
        // ReleaseString therefore frees nothing.
        out->data = text;
        return out;
    }
    static void ReleaseString(RE::GameString* handle) { handle->data = nullptr; }
    static RE::TESForm* ByEditorID(const RE::GameString* editorID) {
        return editorID && editorID->data ? Current()->FindForm(editorID->data) : nullptr;
    }
    static RE::TESForm* ByID(std::uint32_t formID) {
        for (auto& [form, info] : Current()->info_) {
            // The second condition hides the player's form once RemovePlayer has cleared the
            // pointer.
            if (form->formID == formID && !(formID == RE::kPlayerFormID && !Current()->playerPointer_)) {
                return const_cast<RE::TESForm*>(form);
            }
        }
        return nullptr;
    }
    static bool HasKeyword(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword) {
        auto found = Current()->referenceKeywords_.find(reference);
        return found != Current()->referenceKeywords_.end() && found->second.count(keyword) > 0;
    }
    static void Lock(RE::BSReadWriteLock*) { ++Current()->openLocks_; }
    static void Unlock(RE::BSReadWriteLock*) { --Current()->openLocks_; }
    static bool IsEquipped(RE::TESObjectREFR* reference, RE::TESForm* item) {
        for (const auto& entry : Current()->inventories_.at(reference).items) {
            // One equipped entry is enough, even if other entries of the same item are not
            // equipped.
            if (entry.object == item && (entry.state & RE::kInventoryEquippedMask) != 0) {
                return true;
            }
        }
        return false;
    }
    static bool NoMenu(RE::UI*, const RE::GameString*) { return false; }

    // Filled by position, so the order must match the fields of RE::FormVTable.
    static inline const RE::FormVTable kVTable{&EditorID, &DisplayName, &Race,       &Dead,
                                               &Bound,    &IsPlayable,  &SetPlayable};

    host::OperationTable previous_;
    std::uint32_t nextID_ = 0x800;
    std::map<const RE::TESForm*, Info> info_;
    // Deques, because emplace_back leaves existing elements in place; the pointers given to tests
    // and stored in info_ would dangle if a vector moved them.
    std::deque<RE::BGSKeyword> keywords_;
    std::deque<RE::TESObjectARMO> armors_;
    std::deque<RE::TESObjectWEAP> weapons_;
    std::deque<RE::TESObjectREFR> characters_;
    std::deque<RE::BGSKeywordForm> keywordForms_;
    std::map<const RE::TESObjectREFR*, Inventory> inventories_;
    std::map<const RE::TESObjectREFR*, std::set<RE::BGSKeyword*>> referenceKeywords_;
    std::vector<RE::TESObjectREFR*> references_;
    RE::PlayerCharacter player_{};
    RE::TESRace race_{};
    RE::TESObjectCELL cell_{};
    RE::TESForm rankForm_{};
    RE::TESForm otherRank_{};
    std::vector<RE::FormRankEntry> entries_;
    RE::FormRankList rankList_{};
    RE::FormRankList* rankListPointer_ = nullptr;
    std::vector<std::string> lines_;
    int openLocks_ = 0;
    static inline RE::UI ui_{};
    static inline RE::UI* uiPointer_ = &ui_;
    // Static, so it is shared between worlds; each constructor points it at its own player again,
    // which undoes an earlier RemovePlayer.
    static inline RE::PlayerCharacter* playerPointer_ = nullptr;
};
