/*
 * Keeps a small game world in memory and answers a plug-in's calls into the game from it. NewForm
 * pairs a form object, which the plug-in sees by raw pointer, with a FormRecord that holds its
 * real data; Sync and SyncCell publish that data into the form. Host operations reach the
 * innermost world through W(), and misuse is recorded as a violation instead of ending the run.
 * Queued effects run at Boundary, while menu events go to the plug-in's sink on a separate UI
 * thread. The methods share mutex_ and call each other while holding it, so it must allow the same
 * thread to lock it again.
 */
#include "World.h"

#include "BuiltinForms.h"
#include "DataFile.h"
#include "FormRecord.h"
#include "OperationList.h"
#include "VirtualTable.h"

#include <algorithm>
#include <condition_variable>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Freed references whose memory is kept are poisoned, so that a later read through a stale pointer
// is reported by AddressSanitizer although the memory was never returned to the heap.
#define QUORVANE_SIM_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define QUORVANE_SIM_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// Without the sanitizer both macros do nothing beyond evaluating their arguments, which keeps the
// compiler from warning about unused values.
#define QUORVANE_SIM_POISON(address, size) ((void)(address), (void)(size))
#define QUORVANE_SIM_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
#include <fmt/format.h>
#include <stdexcept>

namespace sim {

// The game's globals, at fixed places in the host executable so the address
// library can name them like the game's own.
RE::UI* uiSingleton = nullptr;
RE::PlayerCharacter* playerSingleton = nullptr;

namespace {

// The innermost living world. Host operations are plain functions with no world argument, so this
// pointer is how they find their data; the constructor sets it and the destructor puts the outer
// world back.
World* current = nullptr;

World& W() {
    // A call with no world has nowhere to record a violation, so the process stops here instead.
    if (!current) {
        std::fprintf(stderr, "quorvane-sim: a host operation was called with no world\n");
        std::abort();
    }
    return *current;
}

// Touches the object as the game would, so a plug-in that hands over a freed
// reference is caught by AddressSanitizer right at the call.
void Touch(const RE::TESForm* form) {
    if (form) {
        // The volatile read keeps the compiler from dropping an otherwise unused load, without
        // which the sanitizer would have nothing to check.
        [[maybe_unused]] volatile RE::FormID id = form->formID;
    }
}

// Common entry of the virtual queries below: touches the form, then finds its record by address.
// An unknown address is recorded as a violation and gives null, which the queries turn into null
// or false so that the run goes on.
World::FormRecord* RecordOf(const RE::TESForm* self) {
    Touch(self);
    World::FormRecord* record = W().Record(self);
    if (!record) {
        W().Violation(fmt::format("a virtual query on an unknown form {}", static_cast<const void*>(self)));
    }
    return record;
}

// The returned text belongs to the record, so the pointer is good only while the form exists and
// its editor ID is unchanged. An empty ID is reported as null, not as an empty string.
const char* VGetEditorID(const RE::TESForm* self) {
    auto* r = RecordOf(self);
    return r && !r->editorID.empty() ? r->editorID.c_str() : nullptr;
}
const char* VGetDisplayName(const RE::TESForm* self) {
    auto* r = RecordOf(self);
    return r && !r->displayName.empty() ? r->displayName.c_str() : nullptr;
}
RE::TESForm* VGetRace(const RE::TESForm* self) {
    auto* r = RecordOf(self);
    return r ? r->race : nullptr;
}
// The flag argument is accepted because the slot's signature has it, but the answer comes from the
// record alone.
bool VIsDead(const RE::TESForm* self, bool) {
    auto* r = RecordOf(self);
    return r && r->dead;
}
bool VIsBoundObject(const RE::TESForm* self) {
    auto* r = RecordOf(self);
    return r && r->bound;
}
bool VIsPlayable(const RE::TESForm* self) {
    auto* r = RecordOf(self);
    return r && r->playable;
}
void VSetPlayable(RE::TESForm* self, bool playable) {
    if (auto* r = RecordOf(self)) {
        r->playable = playable;
    }
}

// Every form answers what any form is asked; armors also their playable flag (asked only of
// armors, but a virtual of every form in the game); characters what is asked of a character.
template <std::size_t Length> sim::VirtualTable<Length> FormSlots() {
    // Length has to exceed each slot number set here: Set goes through std::array::at, which
    // throws on a slot beyond the table. Slots left alone keep their trap.
    sim::VirtualTable<Length> table;
    table.Set(RE::Slot::kGetEditorID, &VGetEditorID)
        .Set(RE::Slot::kIsBoundObjectForm, &VIsBoundObject)
        .Set(RE::Slot::kGetPlayable, &VIsPlayable)
        .Set(RE::Slot::kSetPlayable, &VSetPlayable);
    return table;
}

// Forms hold a bare pointer into these tables, so the tables have static lifetime and are not
// copied or rebuilt once forms exist.
const sim::VirtualTable<RE::kFormVTableLength> kFormTable = FormSlots<RE::kFormVTableLength>();

// Starts from the slots of an ordinary form and adds the character queries, so a character also
// answers everything a plain form does.
const sim::VirtualTable<RE::kCharacterVTableLength> kCharacterTable = [] {
    auto table = FormSlots<RE::kCharacterVTableLength>();
    table.Set(RE::Slot::kGetDisplayName, &VGetDisplayName)
        .Set(RE::Slot::kIsDead, &VIsDead)
        .Set(RE::Slot::kGetRace, &VGetRace);
    return table;
}();

// Where the form carries its keyword component, by its kind; none for other kinds.
RE::BGSKeywordForm* KeywordComponent(RE::TESForm* form) {
    // The formType tag decides the cast, so it must match the C++ type the form was created with;
    // AddArmor and AddWeapon pass the two together.
    switch (form->formType) {
    case RE::FormType::kArmor:
        return &static_cast<RE::TESObjectARMO*>(form)->keywordForm;
    case RE::FormType::kWeapon:
        return &static_cast<RE::TESObjectWEAP*>(form)->keywordForm;
    default:
        return nullptr;
    }
}

// Installed as the trap handler by the World constructor. Because it returns, the trapped call
// yields 0 to the plug-in and the run continues with the violation on record.
void UnusedSlot(std::size_t slot) {
    W().Violation(fmt::format("the plug-in called the virtual slot 0x{:x}, which it never uses", slot));
}

// The world's side of every host operation, by the operation's name.
struct WorldOperations {
    static void ExecuteConsoleCommand(void*, const char* line) { W().Execute(line); }
    // The length argument is ignored and the text is read up to its terminator. Each call counts
    // as one string made by the calling thread, and Boundary expects a matching release.
    static RE::GameString* MakeGameString(RE::GameString* out, const char* text, std::uint32_t) {
        out->entry = W().Intern(text);
        W().StringMade();
        return out;
    }
    // The release is counted even for a null handle, so the balance follows the number of calls.
    // Clearing the entry makes a later use of the handle show up as a string without text.
    static void ReleaseGameString(RE::GameString* handle) {
        W().StringReleased();
        if (handle) {
            handle->entry = nullptr;
        }
    }
    static RE::TESForm* LookupFormByEditorID(const RE::GameString* name) {
        const char* text = GameStringPool::Text(name);
        return text ? W().LookupByEditorID(text) : nullptr;
    }
    static RE::TESForm* LookupFormByID(std::uint32_t formID) { return W().FindForm(formID); }
    static bool IsMenuOpen(RE::UI* ui, const RE::GameString* name) {
        return W().IsMenuOpenOp(ui, GameStringPool::Text(name));
    }
    static void RegisterMenuOpenCloseSink(void* source, void* sink) { W().RegisterSink(source, sink); }
    static bool HasKeyword(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword) {
        return W().HasKeywordOp(ref, keyword);
    }
    static void LockRead(RE::BSReadWriteLock* lock) { W().LockReadOp(lock); }
    static void UnlockRead(RE::BSReadWriteLock* lock) { W().UnlockReadOp(lock); }
    static bool IsEquipped(RE::TESObjectREFR* ref, RE::TESForm* item) { return W().IsEquippedOp(ref, item); }
    // These two are addresses of the globals, not their values, so the plug-in sees it when
    // SetUIExists or SetPlayerPresent changes what they point to.
    RE::UI** GetUISingleton = &uiSingleton;
    RE::PlayerCharacter** GetPlayerCharacter = &playerSingleton;
};

} // namespace

// Runs one job at a time on a thread of its own while the caller waits, so that menu events reach
// the plug-in from a different thread than the one that drives the world. Run hands over a pointer
// in job_, and Loop sets it back to null to say that the job is done.
class World::UIThread {
  public:
    UIThread() : thread_([this] { Loop(); }) {}
    ~UIThread() {
        {
            // stop_ is set under the mutex so that Loop cannot test its condition, miss the change
            // and then sleep through the notification.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Run(const std::function<void()>& job) {
        // callers_ stays locked until the job has finished, so a second caller cannot overwrite
        // job_. A job must therefore not call Run itself: it would wait for the call that is
        // waiting for it.
        std::lock_guard one(callers_);
        std::unique_lock lock(mutex_);
        // Only the address is stored. That is enough because this call does not return, and the
        // caller's function stays alive, until Loop has cleared job_.
        job_ = &job;
        wake_.notify_all();
        done_.wait(lock, [this] { return job_ == nullptr; });
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            // A waiting job is taken before stop_ is looked at, so a job handed over just before
            // shutdown still runs and its caller is released.
            if (job_) {
                const std::function<void()>* job = job_;
                // The job runs without the mutex held; job_ stays set meanwhile, which is what
                // keeps Run waiting.
                lock.unlock();
                (*job)();
                lock.lock();
                job_ = nullptr;
                done_.notify_all();
                continue;
            }
            return;
        }
    }

    std::mutex callers_; // one event at a time, whoever delivers it
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void()>* job_ = nullptr;
    bool stop_ = false;
    // Declared last so that the mutexes, conditions and flags above are constructed before the
    // thread starts using them.
    std::thread thread_;
};

// Worlds can be nested: the previous one is remembered in outer_ and comes back when this one is
// destroyed. The UI exists from the start, while the player appears only with CreatePlayer.
World::World() {
    outer_ = current;
    current = this;
    uiObject_ = std::make_unique<RE::UI>();
    ui = uiObject_.get();
    uiSingleton = ui;
    unusedSlotHandler = &UnusedSlot;
    // NewForm wants a counter to draw IDs from, but touches it only when the given ID is 0, so a
    // throwaway does for forms with built-in IDs.
    RE::FormID unused = 0;
    humanRace_ = NewForm<RE::TESRace>("HumanRace", BuiltinFormID("HumanRace"), 0, unused);
    otherRace_ = NewForm<RE::TESRace>("OtherRace", BuiltinFormID("OtherRace"), 0, unused);
    InstallGameKeywords();
    uiThread_ = std::make_unique<UIThread>();
}

World::~World() {
    // The UI thread is joined first, so that no job can still be running while the rest of the
    // world is taken apart.
    uiThread_.reset();
    for (const auto& [name, memory] : freedMemory_) {
        // Kept memory has to be readable again before its owner destroys and frees it, or the
        // sanitizer would report the world's own cleanup.
        QUORVANE_SIM_UNPOISON(memory.get(), sizeof(RE::TESObjectREFR));
    }
    // The globals are handed back only if this is still the innermost world; otherwise they belong
    // to a newer one and stay as they are.
    if (current == this) {
        current = outer_;
        uiSingleton = outer_ ? outer_->ui : nullptr;
        playerSingleton = outer_ ? outer_->playerPointer : nullptr;
    }
}

World* World::Current() {
    return current;
}

host::OperationTable World::Operations() const {
    return OperationsFrom(WorldOperations{});
}

// --- Forms -----------------------------------------------------------------------

template <class T>
T* World::NewForm(const std::string& editorID, RE::FormID formID, std::uint8_t type, RE::FormID& counter,
                  std::shared_ptr<T> memory) {
    std::lock_guard lock(mutex_);
    // An ID of 0 asks for the next free one. If the counter stands at 5 and 5 is taken, the form
    // gets 6 and the counter is left at 7. A given ID bypasses the counter, which is why the loop
    // has to look for IDs already in use.
    if (formID == 0) {
        while (byID_.count(counter)) {
            ++counter;
        }
        formID = counter++;
    }
    // Both uniqueness checks come before anything is registered, so a throw leaves no half-known
    // form in the maps. An empty editor ID is exempt, and many forms may have none.
    if (byID_.count(formID)) {
        throw std::runtime_error(fmt::format("form ID 0x{:x} is used twice", formID));
    }
    if (!editorID.empty() && byEditorID_.count(editorID)) {
        throw std::runtime_error(fmt::format("editor ID \"{}\" is used twice", editorID));
    }
    // Memory passed in is reused in place, which gives the new form the address of a freed one.
    // Otherwise a new object is made; its shared_ptr remembers the type T, so it is destroyed
    // correctly even when held as a plain form.
    auto object = memory ? std::move(memory) : std::shared_ptr<T>(new T{});
    object->vtable = type == RE::FormType::kCharacter ? kCharacterTable.get() : kFormTable.get();
    object->formID = formID;
    object->formType = type;
    auto record = std::make_unique<FormRecord>();
    record->form = object;
    record->editorID = editorID;
    record->displayName = editorID;
    // Three indexes lead to the form: address to record, ID to form, and editor ID to form. Free
    // has to take it out of each of them.
    byPointer_[object.get()] = record.get();
    byID_[formID] = object.get();
    if (!editorID.empty()) {
        byEditorID_[editorID] = object.get();
    }
    records_.push_back(std::move(record));
    return object.get();
}

RE::BGSKeyword* World::AddKeyword(const std::string& editorID, RE::FormID formID) {
    return NewForm<RE::BGSKeyword>(editorID, formID, RE::FormType::kKeyword, nextKeyword_);
}

// Finds the keyword or creates it under the next free ID, so callers may name keywords without
// declaring them. A name that already belongs to another kind of form is an error.
RE::BGSKeyword* World::KeywordNamed(const std::string& editorID) {
    std::lock_guard lock(mutex_);
    RE::TESForm* form = FindForm(editorID);
    if (form && form->formType == RE::FormType::kKeyword) {
        return static_cast<RE::BGSKeyword*>(form);
    }
    if (form) {
        throw std::runtime_error(fmt::format("\"{}\" is not a keyword", editorID));
    }
    return AddKeyword(editorID);
}

RE::TESObjectARMO* World::AddArmor(const std::string& editorID, const std::vector<std::string>& keywords,
                                   RE::FormID formID, bool playable) {
    // Held over creation and filling, so another thread cannot find the armor before its keywords
    // are in place. The inner calls take the same mutex again.
    std::lock_guard lock(mutex_);
    auto* armor = NewForm<RE::TESObjectARMO>(editorID, formID, RE::FormType::kArmor, nextForm_);
    FormRecord& record = *Record(armor);
    record.bound = true;
    record.playable = playable;
    for (const auto& name : keywords) {
        record.keywords.push_back(KeywordNamed(name));
    }
    // The plug-in reads keywords straight out of the form, so they become visible only once Sync
    // has published them.
    Sync(record);
    return armor;
}

RE::TESObjectWEAP* World::AddWeapon(const std::string& editorID, const std::vector<std::string>& keywords,
                                    RE::FormID formID) {
    std::lock_guard lock(mutex_);
    auto* weapon = NewForm<RE::TESObjectWEAP>(editorID, formID, RE::FormType::kWeapon, nextForm_);
    FormRecord& record = *Record(weapon);
    record.bound = true;
    for (const auto& name : keywords) {
        record.keywords.push_back(KeywordNamed(name));
    }
    Sync(record);
    return weapon;
}

RE::TESBoundObject* World::AddMisc(const std::string& editorID, RE::FormID formID) {
    std::lock_guard lock(mutex_);
    auto* misc = NewForm<RE::TESBoundObject>(editorID, formID, RE::FormType::kMisc, nextForm_);
    Record(misc)->bound = true;
    return misc;
}

RE::TESObjectCELL* World::AddCell(const std::string& editorID, RE::FormID formID) {
    // Cells are registered with form type 0, so they get the plain form table and KeywordComponent
    // finds nothing in them.
    return NewForm<RE::TESObjectCELL>(editorID, formID, 0, nextForm_);
}

void World::InstallGameKeywords() {
    for (const char* name : kGameArmorKeywords) {
        AddKeyword(name, BuiltinFormID(name));
    }
}

void World::InstallDataFile() {
    std::lock_guard lock(mutex_);
    // The keywords must come before the armors. AddArmor creates a missing keyword under a counter
    // ID, and adding it here afterwards with its built-in ID would throw because the editor ID is
    // taken.
    for (const char* name : kDataFileKeywords) {
        AddKeyword(name, BuiltinFormID(name));
    }
    RE::FormID unused = 0;
    NewForm<RE::TESBoundObject>("QVHasDummySuit", BuiltinFormID("QVHasDummySuit"), RE::FormType::kMisc,
                                unused);
    for (const DataFileArmor& suit : kDataFileArmors) {
        AddArmor(suit.editorID, suit.keywords, BuiltinFormID(suit.editorID));
    }
    for (const char* name : kPickpocketDummies) {
        AddWeapon(name, {"QVForPickpocket"}, BuiltinFormID(name));
    }
}

bool World::Playable(const RE::TESForm* form) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(form);
    return record && record->playable;
}

void World::SetPlayable(RE::TESForm* form, bool playable) {
    std::lock_guard lock(mutex_);
    if (FormRecord* record = Record(form)) {
        record->playable = playable;
    }
}

// Finds the player's form even while the player is marked absent; LookupByEditorID adds that check
// for the plug-in, whereas the lookup by ID below makes it itself.
RE::TESForm* World::FindForm(const std::string& editorID) const {
    std::lock_guard lock(mutex_);
    const auto it = byEditorID_.find(editorID);
    return it == byEditorID_.end() ? nullptr : it->second;
}

RE::TESForm* World::FindForm(RE::FormID formID) const {
    std::lock_guard lock(mutex_);
    if (formID == RE::kPlayerFormID && !playerPresent_) {
        return nullptr;
    }
    const auto it = byID_.find(formID);
    return it == byID_.end() ? nullptr : it->second;
}

// The map is searched by address and the form is not dereferenced, so it is fine to ask about a
// pointer whose object may be gone; the answer is then null.
World::FormRecord* World::Record(const RE::TESForm* form) const {
    std::lock_guard lock(mutex_);
    const auto it = byPointer_.find(form);
    return it == byPointer_.end() ? nullptr : it->second;
}

bool World::IsLive(const RE::TESForm* form) const {
    return form && Record(form) != nullptr;
}

// Republishes a record's vectors as the raw pointers and counts the plug-in reads. It has to run
// after each change to keywords, entries or stacks, because a growing vector moves its elements
// and would leave the form pointing at the old place. Empty vectors are published as null with
// count 0.
void World::Sync(FormRecord& record) {
    // Armors and weapons carry their keyword component inside the form; references keep
    // theirs out of the plug-in's reach (it asks HasKeyword).
    if (RE::BGSKeywordForm* component = KeywordComponent(record.form.get())) {
        component->keywords = record.keywords.empty() ? nullptr : record.keywords.data();
        component->keywordCount = static_cast<std::uint32_t>(record.keywords.size());
    }
    if (!record.reference) {
        return;
    }
    // The flat item list is rebuilt from nothing each time, as each item points into the stacks of
    // its own entry. Worn items get state 1, the others 0.
    record.raw.clear();
    for (auto& entry : record.entries) {
        RE::BGSInventoryItem item{};
        item.object = entry.object;
        item.stacks = entry.stacks.data();
        item.stackCount = static_cast<std::uint32_t>(entry.stacks.size());
        item.state = entry.equipped ? 1u : 0u;
        record.raw.push_back(item);
    }
    // The address is taken only after the last push_back, since any earlier one could still have
    // moved the list.
    record.inventory->items = record.raw.empty() ? nullptr : record.raw.data();
    record.inventory->itemCount = static_cast<std::uint32_t>(record.raw.size());
}

// The cell's counterpart of Sync, needed after each change to cellReferences; an unknown cell is
// ignored.
void World::SyncCell(RE::TESObjectCELL* cell) const {
    FormRecord* record = Record(cell);
    if (!record) {
        return;
    }
    cell->references = record->cellReferences.empty() ? nullptr : record->cellReferences.data();
    cell->referenceCount = static_cast<std::uint32_t>(record->cellReferences.size());
}

// --- References --------------------------------------------------------------------

World::FormRecord& World::NewReference(const std::string& editorID, RE::FormID formID, bool player,
                                       std::shared_ptr<RE::TESObjectREFR> memory) {
    // The player and the other characters share the form type and the ID counter, and differ in
    // the C++ type of the object. Only other characters can be placed in kept memory.
    RE::TESObjectREFR* ref =
        player ? NewForm<RE::PlayerCharacter>(editorID, formID, RE::FormType::kCharacter, nextCharacter_)
               : NewForm<RE::TESObjectREFR>(editorID, formID, RE::FormType::kCharacter, nextCharacter_,
                                            std::move(memory));
    FormRecord& record = *Record(ref);
    record.reference = true;
    record.inventory = std::make_unique<RE::BGSInventoryList>();
    // The inventory belongs to the record, so the pointer in the reference is valid as long as the
    // record is.
    ref->inventory = record.inventory.get();
    ++allocatedSinceLoad_;
    Sync(record);
    return record;
}

RE::PlayerCharacter* World::CreatePlayer(RE::TESObjectCELL* cell, RE::NiPoint3 position) {
    std::lock_guard lock(mutex_);
    FormRecord& record = NewReference("Player", RE::kPlayerFormID, true);
    record.race = humanRace_;
    record.displayName = "Player";
    player_ = static_cast<RE::PlayerCharacter*>(record.form.get());
    // The player gets the address of the record's pointer, not of a list, so SetPlayerRanks can
    // supply the list later without touching the player object.
    player_->rankList = &record.rankListPointer;
    playerPresent_ = true;
    playerPointer = player_;
    playerSingleton = player_;
    Move(player_, cell, position);
    return player_;
}

void World::SetPlayerRanks(const std::vector<std::pair<RE::TESForm*, std::int8_t>>& ranks) {
    std::lock_guard lock(mutex_);
    // The player must have been created by now, since the record is used without a check.
    FormRecord& record = *Record(player_);
    record.ranks.clear();
    for (const auto& [form, rank] : ranks) {
        RE::FormRankEntry entry{};
        entry.form = form;
        entry.rank = rank;
        record.ranks.push_back(entry);
    }
    // Count and entries are set after the vector is complete, for its storage may move while it
    // grows. Calling this with no ranks gives a list with count 0 and null entries.
    record.rankList.count = static_cast<std::uint32_t>(record.ranks.size());
    record.rankList.entries = record.ranks.empty() ? nullptr : record.ranks.data();
    record.rankListPointer = &record.rankList;
}

RE::PlayerCharacter* World::Player() const {
    return playerPresent_ ? player_ : nullptr;
}

void World::SetPlayerPresent(bool present) {
    std::lock_guard lock(mutex_);
    // An absent player keeps form, inventory and cell; only the pointers and lookups the plug-in
    // uses turn null. Asking for presence before CreatePlayer has no effect.
    playerPresent_ = present && player_;
    playerPointer = playerPresent_ ? player_ : nullptr;
    playerSingleton = playerPointer;
}

RE::TESObjectREFR* World::AddCharacter(const CharacterDescription& traits) {
    return PlaceCharacter(traits, nullptr);
}

void World::KeepMemoryWhenFreed(const std::string& editorID) {
    // Must be called before the character is freed. The request serves one freeing: Free takes the
    // name out of the set as it honours it.
    std::lock_guard lock(mutex_);
    keepMemoryOf_.insert(editorID);
}

bool World::HoldsFreedMemoryOf(const std::string& editorID) const {
    std::lock_guard lock(mutex_);
    return freedMemory_.count(editorID) > 0;
}

RE::TESObjectREFR* World::AddCharacterInMemoryOf(const std::string& freedEditorID,
                                                 const CharacterDescription& traits) {
    std::lock_guard lock(mutex_);
    const auto kept = freedMemory_.find(freedEditorID);
    if (kept == freedMemory_.end()) {
        throw std::runtime_error(fmt::format("\"{}\" was not freed with its memory kept", freedEditorID));
    }
    // Ownership is taken out of the map before the entry is erased, otherwise erasing it would
    // release the memory that is to be reused.
    std::shared_ptr<RE::TESObjectREFR> memory = std::move(kept->second);
    freedMemory_.erase(kept);
    // The poison has to be lifted before the object is reset on this memory, because the reset
    // already writes to it.
    QUORVANE_SIM_UNPOISON(memory.get(), sizeof(RE::TESObjectREFR));
    *memory = RE::TESObjectREFR{};
    RE::TESObjectREFR* ref = PlaceCharacter(traits, std::move(memory));
    Note(fmt::format("    + {} in the memory of {}", Describe(ref), freedEditorID));
    return ref;
}

// Shared by AddCharacter, which passes no memory, and AddCharacterInMemoryOf, which passes a freed
// object's. A race other than "human" or "other" leaves the character without one.
RE::TESObjectREFR* World::PlaceCharacter(const CharacterDescription& traits,
                                         std::shared_ptr<RE::TESObjectREFR> memory) {
    std::lock_guard lock(mutex_);
    FormRecord& record = NewReference(traits.editorID, traits.formID, false, std::move(memory));
    record.displayName = traits.displayName.empty() ? traits.editorID : traits.displayName;
    record.race = traits.race == "human" ? humanRace_ : traits.race == "other" ? otherRace_ : nullptr;
    record.dead = traits.dead;
    record.answers = traits.answers;
    auto* ref = static_cast<RE::TESObjectREFR*>(record.form.get());
    ref->position = traits.position;
    if (traits.present) {
        // Without a cell of its own the character joins the player's current cell. If it is not
        // present it keeps its position but belongs to no cell.
        Move(ref, traits.cell ? traits.cell : (player_ ? player_->parentCell : nullptr), traits.position);
    }
    return ref;
}

RE::TESObjectREFR* World::FindReference(const std::string& editorID) const {
    std::lock_guard lock(mutex_);
    // The word "player" gives the player even while marked absent. Other names count only if they
    // belong to a reference, so the name of an armor gives null.
    if (editorID == "player") {
        return player_;
    }
    RE::TESForm* form = FindForm(editorID);
    FormRecord* record = form ? Record(form) : nullptr;
    return record && record->reference ? static_cast<RE::TESObjectREFR*>(form) : nullptr;
}

// Like the game, a piece of an object already held joins that object's entry as
// a new stack, so a worn entry's count includes the spares added to it.
void World::AddItem(RE::TESObjectREFR* ref, RE::TESBoundObject* object, std::uint32_t count, bool equipped) {
    std::lock_guard lock(mutex_);
    FormRecord& record = *Record(ref);
    const auto held =
        std::find_if(record.entries.begin(), record.entries.end(),
                     [object](const FormRecord::Entry& entry) { return entry.object == object; });
    if (held == record.entries.end()) {
        if (equipped) {
            FreeSlots(record, ref, object);
        }
        AddStacks(ref, object, {count}, equipped);
        return;
    }
    if (equipped) {
        FreeSlots(record, ref, object);
    }
    // The worn flag belongs to the whole entry. Adding 2 spares to a worn entry holding 1 gives
    // the stacks {1, 2} under one entry that is still worn, and ItemCount answers 3.
    held->stacks.push_back(RE::BGSInventoryStack{count, 0});
    held->equipped = held->equipped || equipped;
    Sync(record);
}

// Makes a new entry even when the object is already held, unlike AddItem, so one object can have
// several entries, each with its own worn flag.
void World::AddStacks(RE::TESObjectREFR* ref, RE::TESBoundObject* object,
                      const std::vector<std::uint32_t>& stacks, bool equipped) {
    std::lock_guard lock(mutex_);
    FormRecord& record = *Record(ref);
    FormRecord::Entry entry{object, {}, equipped};
    for (std::uint32_t count : stacks) {
        entry.stacks.push_back(RE::BGSInventoryStack{count, 0});
    }
    record.entries.push_back(std::move(entry));
    Sync(record);
}

std::uint32_t World::RemoveItem(RE::TESObjectREFR* ref, RE::TESBoundObject* object, std::uint32_t count,
                                bool unwornFirst) {
    std::lock_guard lock(mutex_);
    FormRecord& record = *Record(ref);
    std::uint32_t removed = 0;
    // Pass 0 takes from unworn entries only, pass 1 from whatever is left. With 2 unworn, 3 in a
    // worn entry and 4 asked for, pass 0 takes 2 and pass 1 takes 2 more, leaving 1 worn. Without
    // unwornFirst only pass 1 runs, in entry order.
    for (int pass = unwornFirst ? 0 : 1; pass < 2; ++pass) {
        for (auto& entry : record.entries) {
            if (pass == 0 && entry.equipped) {
                continue;
            }
            for (auto& stack : entry.stacks) {
                if (entry.object != object || removed >= count) {
                    continue;
                }
                const std::uint32_t take = std::min(stack.count, count - removed);
                stack.count -= take;
                removed += take;
            }
            // Emptied stacks go, and below so do entries left without stacks; a worn piece taken
            // entirely thus stops being worn because its entry no longer exists.
            std::erase_if(entry.stacks, [](const RE::BGSInventoryStack& stack) { return stack.count == 0; });
        }
    }
    std::erase_if(record.entries, [](const FormRecord::Entry& entry) { return entry.stacks.empty(); });
    Sync(record);
    // Less than count when the reference held fewer, so callers can tell how many pieces really
    // changed hands.
    return removed;
}

std::uint32_t World::ItemCount(const RE::TESObjectREFR* ref, const RE::TESForm* object) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(ref);
    std::uint32_t count = 0;
    for (const auto& entry : record ? record->entries : std::vector<FormRecord::Entry>{}) {
        for (const auto& stack : entry.stacks) {
            count += entry.object == object ? stack.count : 0;
        }
    }
    return count;
}

bool World::Equipped(const RE::TESObjectREFR* ref, const RE::TESForm* object) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(ref);
    if (!record) {
        return false;
    }
    return std::any_of(record->entries.begin(), record->entries.end(), [&](const FormRecord::Entry& entry) {
        return entry.object == object && entry.equipped;
    });
}

std::uint32_t World::Slots(const RE::TESForm* object) const {
    std::lock_guard lock(mutex_);
    // Only armors take up slots. Weapons and other objects give 0, so putting them on displaces
    // nothing.
    const FormRecord* record = object && object->formType == RE::FormType::kArmor ? Record(object) : nullptr;
    if (!record) {
        return 0;
    }
    std::vector<std::string> keywords;
    for (const RE::BGSKeyword* keyword : record->keywords) {
        const FormRecord* named = Record(keyword);
        keywords.push_back(named ? named->editorID : "");
    }
    // The slots are worked out from the armor's keyword names, so changing its keywords also
    // changes what it conflicts with.
    return ArmorSlots(keywords);
}

// As the game does when something is put on: whatever else is worn in one of
// its slots comes off first.
void World::FreeSlots(FormRecord& record, RE::TESObjectREFR* ref, const RE::TESBoundObject* object) {
    const std::uint32_t slots = Slots(object);
    for (auto& entry : record.entries) {
        // Two pieces conflict when their slot bits overlap: 0b0110 worn against a new 0b0100 comes
        // off, 0b0011 stays. The object itself is skipped so that wearing it again does not take
        // it off. Callers run Sync afterwards, as this changes only the record.
        if (slots && entry.equipped && entry.object != object && (Slots(entry.object) & slots)) {
            entry.equipped = false;
            Note(fmt::format("    - equip {} on {}", Describe(entry.object), Describe(ref)));
        }
    }
}

void World::Equip(RE::TESObjectREFR* ref, RE::TESBoundObject* object, bool equipped) {
    std::lock_guard lock(mutex_);
    FormRecord& record = *Record(ref);
    const bool held =
        std::any_of(record.entries.begin(), record.entries.end(),
                    [object](const FormRecord::Entry& entry) { return entry.object == object; });
    // Other pieces come off only if the object is really carried; a request for something not held
    // must not undress the character.
    if (equipped && held) {
        FreeSlots(record, ref, object);
    }
    for (auto& entry : record.entries) {
        if (entry.object == object) {
            entry.equipped = equipped;
            // Putting on marks the first matching entry only, while taking off runs through them
            // all, so no second entry of the same object stays worn.
            if (equipped) {
                break;
            }
        }
    }
    Sync(record);
}

void World::AddRefKeyword(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword) {
    std::lock_guard lock(mutex_);
    FormRecord& record = *Record(ref);
    // A keyword is listed at most once, so a single RemoveRefKeyword is enough whatever the number
    // of adds before it.
    if (std::find(record.keywords.begin(), record.keywords.end(), keyword) == record.keywords.end()) {
        record.keywords.push_back(keyword);
        Sync(record);
    }
}

void World::RemoveRefKeyword(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword) {
    std::lock_guard lock(mutex_);
    FormRecord& record = *Record(ref);
    std::erase(record.keywords, keyword);
    Sync(record);
}

bool World::RefHasKeyword(const RE::TESObjectREFR* ref, const std::string& editorID) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(ref);
    RE::TESForm* keyword = FindForm(editorID);
    return record && keyword &&
           std::find(record->keywords.begin(), record->keywords.end(), keyword) != record->keywords.end();
}

void World::SetDead(RE::TESObjectREFR* ref, bool dead) {
    std::lock_guard lock(mutex_);
    Record(ref)->dead = dead;
}

void World::SetAnswers(RE::TESObjectREFR* ref, const ScriptAnswers& answers) {
    std::lock_guard lock(mutex_);
    Record(ref)->answers = answers;
}

void World::Move(RE::TESObjectREFR* ref, RE::TESObjectCELL* cell, RE::NiPoint3 position) {
    std::lock_guard lock(mutex_);
    // Within the same cell only the position changes. On a change of cell Leave goes first, as it
    // needs the old parentCell to find the list to remove the reference from and then clears it. A
    // null cell takes the reference out of the world without freeing it.
    if (ref->parentCell != cell) {
        Leave(ref);
        if (cell) {
            Record(cell)->cellReferences.push_back(ref);
            SyncCell(cell);
        }
        ref->parentCell = cell;
    }
    ref->position = position;
}

void World::Leave(RE::TESObjectREFR* ref) {
    std::lock_guard lock(mutex_);
    if (RE::TESObjectCELL* cell = ref->parentCell) {
        std::erase(Record(cell)->cellReferences, ref);
        SyncCell(cell);
    }
    ref->parentCell = nullptr;
}

std::vector<RE::TESObjectREFR*> World::References() const {
    std::lock_guard lock(mutex_);
    std::vector<RE::TESObjectREFR*> refs;
    for (const auto& record : records_) {
        // Walks the records in the order they were created, which makes the result the same from
        // one run to the next.
        if (record->reference && record->form) {
            refs.push_back(static_cast<RE::TESObjectREFR*>(record->form.get()));
        }
    }
    return refs;
}

std::vector<RE::TESForm*> World::Armors() const {
    std::lock_guard lock(mutex_);
    std::vector<RE::TESForm*> armors;
    for (const auto& record : records_) {
        if (record->form && !record->reference && record->form->formType == RE::FormType::kArmor) {
            armors.push_back(record->form.get());
        }
    }
    return armors;
}

// Adds up the armor pieces per holder and object over all stacks, worn or not: stacks of 1 and 2
// give 3. Dropped pieces are not in here, since no reference holds them.
std::map<std::pair<RE::FormID, const RE::TESForm*>, std::int64_t> World::ArmorHoldings() const {
    std::lock_guard lock(mutex_);
    std::map<std::pair<RE::FormID, const RE::TESForm*>, std::int64_t> held;
    for (const auto& record : records_) {
        if (!record->reference || !record->form) {
            continue;
        }
        for (const auto& entry : record->entries) {
            if (entry.object->formType != RE::FormType::kArmor) {
                continue;
            }
            for (const auto& stack : entry.stacks) {
                held[{record->form->formID, entry.object}] += stack.count;
            }
        }
    }
    return held;
}

std::vector<RE::TESForm*> World::Forms() const {
    std::lock_guard lock(mutex_);
    std::vector<RE::TESForm*> forms;
    for (const auto& record : records_) {
        if (record->form && !record->reference) {
            forms.push_back(record->form.get());
        }
    }
    return forms;
}

std::vector<std::string> World::KeywordNames(const RE::TESForm* form) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (const FormRecord* record = Record(form)) {
        for (const RE::BGSKeyword* keyword : record->keywords) {
            const FormRecord* own = Record(keyword);
            names.push_back(own ? own->editorID : "?");
        }
    }
    return names;
}

std::string World::EditorID(const RE::TESForm* form) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(form);
    return record ? record->editorID : "";
}

bool World::FormHasKeyword(const RE::TESForm* form, const std::string& editorID) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(form);
    RE::TESForm* keyword = FindForm(editorID);
    return record && keyword &&
           std::find(record->keywords.begin(), record->keywords.end(), keyword) != record->keywords.end();
}

bool World::IsDeadReference(const RE::TESObjectREFR* ref) const {
    std::lock_guard lock(mutex_);
    const FormRecord* record = Record(ref);
    return record && record->dead;
}

std::uint32_t World::Dropped(const RE::TESForm* object) const {
    std::lock_guard lock(mutex_);
    const auto found = dropped_.find(object);
    return found != dropped_.end() ? found->second : 0;
}

// Removes a reference and each index entry that leads to it, ending with the record that owns its
// data. The caller holds mutex_ and must not be walking records_, which loses an element here.
void World::Free(RE::TESObjectREFR* ref) {
    // Comes first because the cell's list still points at the reference, and the plug-in reads
    // that list directly.
    Leave(ref);
    if (dialoguePartner_ == ref) {
        dialoguePartner_ = nullptr;
    }
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [&](const std::unique_ptr<FormRecord>& r) { return r->form.get() == ref; });
    byPointer_.erase(ref);
    byID_.erase(ref->formID);
    byEditorID_.erase((*it)->editorID);
    if (keepMemoryOf_.erase((*it)->editorID) > 0) {
        // A second owner is taken before the record lets go, so the object survives its record. It
        // is poisoned only after the last access here, and its address stays occupied so that
        // nothing else is allocated there.
        auto memory = std::static_pointer_cast<RE::TESObjectREFR>((*it)->form);
        (*it)->form.reset();
        QUORVANE_SIM_POISON(memory.get(), sizeof(RE::TESObjectREFR));
        freedMemory_[(*it)->editorID] = std::move(memory);
    }
    records_.erase(it);
}

void World::LoadingScreen(RE::TESObjectCELL* cell, RE::NiPoint3 position) {
    // The opening event is delivered before anything is freed, with the old references still
    // alive, and the closing event after they are gone. Both calls stay outside the locked block,
    // because a sink on the UI thread may need mutex_ to answer.
    OpenMenu("LoadingMenu");
    {
        std::lock_guard lock(mutex_);
        if (player_) {
            Move(player_, cell, position);
        }
        // Collected first and freed afterwards, since Free erases from the records this loop
        // walks. The player has already moved and is spared; characters in the new cell stay,
        // those elsewhere go.
        std::vector<RE::TESObjectREFR*> doomed;
        for (const auto& record : records_) {
            auto* ref = static_cast<RE::TESObjectREFR*>(record->form.get());
            if (record->reference && ref != player_ && ref->parentCell != cell) {
                doomed.push_back(ref);
            }
        }
        for (RE::TESObjectREFR* ref : doomed) {
            Note(fmt::format("    - freed {}", Describe(ref)));
            Free(ref);
        }
        // The count starts again from the characters that survived the load, without the player;
        // NewReference adds to it from there.
        allocatedSinceLoad_ = 0;
        for (const auto& record : records_) {
            allocatedSinceLoad_ += record->reference && record->form.get() != player_ ? 1 : 0;
        }
    }
    CloseMenu("LoadingMenu");
}

std::size_t World::AllocatedReferences() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        records_.begin(), records_.end(), [](const std::unique_ptr<FormRecord>& r) { return r->reference; }));
}

// --- UI and keyboard -------------------------------------------------------------

void World::SetDialoguePartner(RE::TESObjectREFR* ref) {
    std::lock_guard lock(mutex_);
    dialoguePartner_ = ref;
}

void World::OpenMenu(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        openMenus_.insert(name);
        // If no partner was chosen beforehand, the character nearest to the player in the same
        // cell becomes the partner.
        if (name == "DialogueMenu" && !dialoguePartner_ && player_ && player_->parentCell) {
            float nearest = 0;
            for (RE::TESObjectREFR* ref : Record(player_->parentCell)->cellReferences) {
                const float dx = ref->position.x - player_->position.x;
                const float dy = ref->position.y - player_->position.y;
                const float dz = ref->position.z - player_->position.z;
                // Squared distance is enough for comparing: an offset of (3, 4, 0) gives 25 and
                // beats (0, 0, 6) with 36. On a tie the one earlier in the cell's list stays.
                const float distance = dx * dx + dy * dy + dz * dz;
                if (ref != player_ && (!dialoguePartner_ || distance < nearest)) {
                    dialoguePartner_ = ref;
                    nearest = distance;
                }
            }
        }
    }
    // Sent after the lock is released and the menu is listed as open, so a sink that asks
    // IsMenuOpen during the event gets a matching answer.
    Deliver(name, true);
}

void World::CloseMenu(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        openMenus_.erase(name);
        // The script takes its speaker mark back as the conversation ends.
        if (name == "DialogueMenu" && dialoguePartner_) {
            InOrder(dialoguePartner_, KeywordDelay(dialoguePartner_, "SetKeywordDialogTarget"),
                    [this](RE::TESObjectREFR* r) { ClearKeywords(r, {"QVIAMSpeaker"}); });
            // Cleared only after the effect has been given its character, so that the next
            // conversation chooses a partner anew.
            dialoguePartner_ = nullptr;
        }
    }
    Deliver(name, false);
}

void World::SetUIExists(bool exists) {
    std::lock_guard lock(mutex_);
    // The UI object itself is kept, and only the pointers to it come and go; switching it back on
    // restores the same object and event source.
    ui = exists ? uiObject_.get() : nullptr;
    uiSingleton = ui;
}

bool World::MenuOpen(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return openMenus_.count(name) != 0;
}

// Tells the registered sink about a menu, on the UI thread, and returns once the sink has
// finished. The event can therefore live on this stack, and a sink must not keep its address.
void World::Deliver(const std::string& name, bool opening) {
    void* sink = nullptr;
    RE::MenuOpenCloseEvent event{};
    {
        std::lock_guard lock(mutex_);
        // Sink and event are settled under the lock, but the call below is made without it: the
        // sink's own host operations lock mutex_ from the UI thread while this thread waits for
        // them.
        sink = sink_;
        event.menuName.entry = Intern(name.c_str());
        event.opening = opening;
    }
    if (!sink) {
        return;
    }
    void* source = ui ? ui->menuOpenCloseSource : nullptr;
    auto* target = static_cast<RE::BSTEventSink<RE::MenuOpenCloseEvent>*>(sink);
    const auto* table = static_cast<const RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>*>(target->vtable);
    {
        std::lock_guard lock(mutex_);
        // Counts deliveries in progress. Boundary looks at it to avoid blaming another thread for
        // a string it may still be using in the middle of an event.
        ++delivering_;
    }
    uiThread_->Run([&] { table->ProcessEvent(target, &event, source); });
    std::lock_guard lock(mutex_);
    --delivering_;
}

void World::SetKey(int virtualKey, bool down) {
    std::lock_guard lock(mutex_);
    keys_[virtualKey] = down;
}

std::int16_t World::KeyState(int virtualKey) const {
    std::lock_guard lock(mutex_);
    const auto it = keys_.find(virtualKey);
    // A key that is down gives 0x8001, which is negative as a 16-bit signed value and has its
    // lowest bit set too. A key that was never set counts as up.
    return it != keys_.end() && it->second ? static_cast<std::int16_t>(0x8001) : 0;
}

// --- Boundaries ----------------------------------------------------------------------

void World::Later(int delay, std::function<void()> effect) {
    if (delay <= 0) {
        pending_.push_back(std::move(effect));
    } else {
        due_.emplace(frame_ + static_cast<std::uint64_t>(delay), std::move(effect));
    }
}

// Ends a pass: checks that the plug-in returned its locks and strings, then runs the effects that
// are due. Only a frame boundary advances the frame count and so releases delayed effects.
void World::Boundary(bool frame) {
    std::lock_guard lock(mutex_);
    if (!held_.empty()) {
        Violation(fmt::format("{} reader lock(s) still held at the end of a pass: a walk never unlocked",
                              held_.size()));
        // Forgotten after the report, so that one missing unlock is not reported again at each
        // later boundary.
        held_.clear();
    }
    for (auto& [thread, open] : openStrings_) {
        // While an event is being delivered, strings of other threads may be legitimately open and
        // are left for a later boundary. This thread's own strings are checked regardless.
        if (open == 0 || (delivering_ > 0 && thread != std::this_thread::get_id())) {
            continue;
        }
        Violation(fmt::format("{} game string(s) made and never released", open));
        // The missing releases are added to the total and the thread's balance is zeroed, so each
        // leak is reported once and later comparisons of made and released start out even.
        stringsReleased_ += static_cast<std::uint64_t>(open);
        open = 0;
    }
    std::vector<std::function<void()>> now;
    // The queue is emptied into a local list first. An effect that queues another one then adds to
    // pending_ without disturbing this loop, and the new one waits for the next boundary.
    now.swap(pending_);
    for (auto& effect : now) {
        effect();
    }
    if (!frame) {
        return;
    }
    ++frame_;
    while (!due_.empty() && due_.begin()->first <= frame_) {
        // Taken out of the queue before it runs, because the effect may itself add to due_. A new
        // delay is at least 1 and so falls on a later frame, which means this loop ends.
        auto effect = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        effect();
    }
}

void World::StringMade() {
    std::lock_guard lock(mutex_);
    ++stringsMade_;
    // Counted per thread, so a string has to be released by the thread that made it for the
    // balance to return to zero.
    ++openStrings_[std::this_thread::get_id()];
}

void World::StringReleased() {
    std::lock_guard lock(mutex_);
    ++stringsReleased_;
    --openStrings_[std::this_thread::get_id()];
}

std::vector<std::string> World::ConsoleLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& record : console_) {
        lines.push_back(record.line);
    }
    return lines;
}

std::size_t World::LocksHeld() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::vector<std::string> World::MenuQueries() const {
    std::lock_guard lock(mutex_);
    return menuQueries_;
}

void World::ClearMenuQueries() {
    std::lock_guard lock(mutex_);
    menuQueries_.clear();
}

std::uint64_t World::GameStringsMade() const {
    std::lock_guard lock(mutex_);
    return stringsMade_;
}

std::uint64_t World::GameStringsReleased() const {
    std::lock_guard lock(mutex_);
    return stringsReleased_;
}

std::uint64_t World::KeywordQueries() const {
    std::lock_guard lock(mutex_);
    return keywordQueries_;
}

// Records a breach of the game's rules and notes it in the transcript. It neither throws nor stops
// the run, so the calling operation still has to return a harmless answer.
void World::Violation(const std::string& text) {
    std::lock_guard lock(mutex_);
    violations_.push_back(text);
    Note("    ! " + text);
}

void World::Note(const std::string& text) {
    if (transcript_) {
        transcript_(text);
    }
}

std::string World::Describe(const RE::TESForm* form) const {
    const FormRecord* record = Record(form);
    // The form's ID is read only once a record was found, so a pointer to a freed form is
    // described as gone without being dereferenced.
    return record ? fmt::format("{}(0x{:x})", record->editorID, form->formID) : "<gone>";
}

// --- Host operation entry points ---------------------------------------------------

RE::GameStringEntry* World::Intern(const char* text) {
    return strings_.Intern(text ? text : "");
}

RE::TESForm* World::LookupByEditorID(const char* editorID) const {
    std::lock_guard lock(mutex_);
    RE::TESForm* form = FindForm(std::string(editorID));
    // The name lookup finds the player's form regardless of presence, so an absent player is
    // filtered out here for the plug-in.
    if (form == player_ && !playerPresent_) {
        return nullptr;
    }
    return form;
}

bool World::IsMenuOpenOp(const RE::UI* asked, const char* name) {
    {
        std::lock_guard lock(mutex_);
        // Noted before the checks, so the list of queries also has those that are refused or come
        // without a name.
        menuQueries_.emplace_back(name ? name : "");
    }
    if (!asked || asked != ui) {
        Violation(asked ? "IsMenuOpen asked of an object that is not the UI" : "IsMenuOpen asked with no UI");
        return false;
    }
    return name && MenuOpen(name);
}

void World::RegisterSink(void* source, void* sink) {
    std::lock_guard lock(mutex_);
    if (!ui || source != ui->menuOpenCloseSource) {
        Violation("a sink was registered with something other than the UI's menu event source");
        return;
    }
    // There is room for one sink; registering another replaces it, and Deliver sends events to the
    // latest only.
    sink_ = sink;
}

bool World::HasKeywordOp(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword) {
    Touch(ref);
    Touch(keyword);
    std::lock_guard lock(mutex_);
    // The count goes up before the forms are checked, so it measures calls made, including those
    // that end in a violation.
    ++keywordQueries_;
    FormRecord* record = Record(ref);
    if (!record || !Record(keyword)) {
        Violation("HasKeyword asked with a form that does not exist");
        return false;
    }
    return std::find(record->keywords.begin(), record->keywords.end(), keyword) != record->keywords.end();
}

void World::LockReadOp(RE::BSReadWriteLock* lock) {
    std::lock_guard guard(mutex_);
    // Nothing waits here: the lock's count goes up and the pair of thread and lock is remembered,
    // which lets UnlockReadOp and Boundary match each lock with its release.
    ++lock->lockCount;
    held_.insert({std::this_thread::get_id(), lock});
}

void World::UnlockReadOp(RE::BSReadWriteLock* lock) {
    std::lock_guard guard(mutex_);
    const auto it = held_.find({std::this_thread::get_id(), lock});
    // A release by a thread that does not hold the lock is reported and leaves the count alone, so
    // the readers that do hold it stay counted.
    if (it == held_.end()) {
        Violation("UnlockRead of a reader lock this thread does not hold");
        return;
    }
    held_.erase(it);
    --lock->lockCount;
}

bool World::IsEquippedOp(RE::TESObjectREFR* ref, RE::TESForm* item) {
    Touch(ref);
    Touch(item);
    // Both forms must still have records; Touch alone notices freed memory only when the sanitizer
    // is active.
    if (!IsLive(ref) || !IsLive(item)) {
        Violation("IsEquipped asked with a form that does not exist");
        return false;
    }
    return Equipped(ref, item);
}

} // namespace sim
