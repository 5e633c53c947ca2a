#pragma once
// The simulated game: forms, references, cells, the player, the UI and its
// menu events, the keyboard, a virtual clock, the console and the companion
// script zzQuorvane, laid out as src/host's types say. One World is current per
// process; the host operations (Operations()) reach it through plain functions.
//
// The world changes only at a boundary (Boundary(), the worker's waits in the
// runner, an explicit call in unit tests): console effects and the script's
// answers queue up and are applied there, as the game applies them after the
// plug-in's call has returned. docs/scenarios.md lists what the sim assumes of
// the game beyond what the plug-in is built against.

#include "ConsoleParser.h"
#include "GameStringPool.h"
#include "host/GameTypes.h"
#include "host/Operations.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sim {

enum class Answer { kOK, kNG, kNever };
enum class Temperature { kNormal, kLow, kHigh };

// How the companion script answers its checks for one character.
struct ScriptAnswers {
    Answer verdict = Answer::kOK;
    int delay = 2; // frames; 0 means at the next boundary of any kind
    bool showSuit = false;
    Temperature temperature = Temperature::kNormal;
    bool sealed = false;
    // Frames a keyword call waits before it takes effect, by the call's name without the script's
    // ("QVAddKeywordFromSFSE"); a call not named takes effect at the next boundary, as the game's
    // console does. Whatever the delays, one character's calls take effect in the order sent.
    std::map<std::string, int> keywordDelay;
    // Frames at which an answer keyword appears relative to its ready keyword (negative: before
    // it); a keyword not named comes with the ready keyword.
    std::map<std::string, int> answerSplit;
    // The Nth request (from 1) of a check, by the check's call name, gets no answer.
    std::map<std::string, int> neverAnswer;
};

// The script's calls whose keyword changes may wait (keywordDelay's names).
const std::vector<std::string>& KeywordCallNames();
// The check requests (neverAnswer's names).
const std::vector<std::string>& CheckCallNames();

struct CharacterDescription {
    std::string editorID;
    RE::FormID formID = 0; // 0: assigned
    std::string displayName;
    std::string race = "human";        // "human", "other", "none"
    RE::TESObjectCELL* cell = nullptr; // null: the player's cell
    RE::NiPoint3 position{2, 0, 0};    // within the default search radius of 3
    bool dead = false;
    bool present = true;
    ScriptAnswers answers;
};

struct ConsoleRecord {
    std::uint64_t frame;
    std::string line;
    bool rejected;
    std::string reason;
};

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The newest live world; a world made while another lives (a unit test's
    // second game) hands the process back to the outer one when it goes.
    static World* Current();

    // The operations table that reaches this world (bind it with host::BindOperations).
    host::OperationTable Operations() const;

    // --- Forms -----------------------------------------------------------------
    RE::BGSKeyword* AddKeyword(const std::string& editorID, RE::FormID formID = 0);
    RE::TESObjectARMO* AddArmor(const std::string& editorID, const std::vector<std::string>& keywords,
                                RE::FormID formID = 0, bool playable = true);
    RE::TESObjectWEAP* AddWeapon(const std::string& editorID, const std::vector<std::string>& keywords,
                                 RE::FormID formID = 0);
    RE::TESBoundObject* AddMisc(const std::string& editorID, RE::FormID formID = 0);
    RE::TESObjectCELL* AddCell(const std::string& editorID, RE::FormID formID = 0);
    // The companion data file's forms: keywords, marker, dummy suits, pickpocket dummies.
    void InstallDataFile();
    void InstallGameKeywords();

    // The playable flag the form's virtual functions read and write.
    bool Playable(const RE::TESForm* form) const;
    void SetPlayable(RE::TESForm* form, bool playable);
    RE::TESForm* FindForm(const std::string& editorID) const;
    RE::TESForm* FindForm(RE::FormID formID) const;
    RE::BGSKeyword* KeywordNamed(const std::string& editorID); // created when missing

    // --- References --------------------------------------------------------------
    RE::PlayerCharacter* CreatePlayer(RE::TESObjectCELL* cell, RE::NiPoint3 position = {0, 0, 0});
    RE::PlayerCharacter* Player() const; // null while absent
    void SetPlayerRanks(const std::vector<std::pair<RE::TESForm*, std::int8_t>>& ranks);
    void SetPlayerPresent(bool present);
    RE::TESObjectREFR* AddCharacter(const CharacterDescription& traits);
    RE::TESObjectREFR* FindReference(const std::string& editorID) const; // "player" is the player
    bool IsLive(const RE::TESForm* form) const;

    // A new stack of the object's entry when one is held; else a new entry.
    // Equipped, it takes its slots as Equip does.
    void AddItem(RE::TESObjectREFR* ref, RE::TESBoundObject* object, std::uint32_t count, bool equipped);
    // Always a new entry of its own, as a game that splits an object over entries has.
    void AddStacks(RE::TESObjectREFR* ref, RE::TESBoundObject* object,
                   const std::vector<std::uint32_t>& stacks, bool equipped);
    // unwornFirst: the pieces not equipped go first, as when the player loots a body.
    std::uint32_t RemoveItem(RE::TESObjectREFR* ref, RE::TESBoundObject* object, std::uint32_t count,
                             bool unwornFirst = false);
    std::uint32_t ItemCount(const RE::TESObjectREFR* ref, const RE::TESForm* object) const;
    bool Equipped(const RE::TESObjectREFR* ref, const RE::TESForm* object) const;
    // Equipping an armor first takes off every other worn armor that shares a
    // slot with it, each shown in the transcript as an unequip.
    void Equip(RE::TESObjectREFR* ref, RE::TESBoundObject* object, bool equipped);
    // The equipment slots of an armor (DataFile.h's bits); none for other forms.
    std::uint32_t Slots(const RE::TESForm* object) const;
    void AddRefKeyword(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword);
    void RemoveRefKeyword(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword);
    bool RefHasKeyword(const RE::TESObjectREFR* ref, const std::string& editorID) const;
    void SetDead(RE::TESObjectREFR* ref, bool dead);
    void SetAnswers(RE::TESObjectREFR* ref, const ScriptAnswers& answers);
    void Move(RE::TESObjectREFR* ref, RE::TESObjectCELL* cell, RE::NiPoint3 position);
    void Leave(RE::TESObjectREFR* ref);
    // Frees every reference outside the cell the player arrives in.
    void LoadingScreen(RE::TESObjectCELL* cell, RE::NiPoint3 position);
    // Address reuse, as the game's allocator may do it: when the named character is freed its
    // memory is kept aside (unreadable under AddressSanitizer) instead of given back, and
    // AddCharacterInMemoryOf then places a new character there. Only runs that ask for it.
    void KeepMemoryWhenFreed(const std::string& editorID);
    bool HoldsFreedMemoryOf(const std::string& editorID) const;
    RE::TESObjectREFR* AddCharacterInMemoryOf(const std::string& freedEditorID,
                                              const CharacterDescription& traits);
    std::size_t AllocatedReferences() const;
    // What the item ledger counts: every live reference (the player too), every armor form, a form's own
    // keywords, and the pieces of an armor the script dropped to the ground.
    std::vector<RE::TESObjectREFR*> References() const;
    std::vector<RE::TESForm*> Armors() const;
    // Every live reference's pieces of every armor it holds, by (reference's form ID, armor).
    std::map<std::pair<RE::FormID, const RE::TESForm*>, std::int64_t> ArmorHoldings() const;
    // Every form that is not a reference, in the order made, and the editor IDs of its own keywords.
    std::vector<RE::TESForm*> Forms() const;
    std::vector<std::string> KeywordNames(const RE::TESForm* form) const;
    std::string EditorID(const RE::TESForm* form) const;
    bool FormHasKeyword(const RE::TESForm* form, const std::string& editorID) const;
    bool IsDeadReference(const RE::TESObjectREFR* ref) const;
    std::uint32_t Dropped(const RE::TESForm* object) const;
    std::uint64_t ReferencesAllocatedSinceLoadingScreen() const { return allocatedSinceLoad_; }

    // --- UI and keyboard --------------------------------------------------------
    void OpenMenu(const std::string& name);
    void CloseMenu(const std::string& name);
    bool MenuOpen(const std::string& name) const;
    bool SinkRegistered() const { return sink_ != nullptr; }
    // The game builds its UI during its start-up, after the loader's first messages; until
    // then the UI global reads null. A world starts with its UI.
    void SetUIExists(bool exists);
    // The character the player talks to while "DialogueMenu" is open; without
    // one named, the dialogue opens with the nearest character in the cell.
    void SetDialoguePartner(RE::TESObjectREFR* ref);
    void SetKey(int virtualKey, bool down);
    std::int16_t KeyState(int virtualKey) const;

    // --- Time -------------------------------------------------------------------
    // Applies what is due: queued console effects, then (frame boundaries) the
    // script's answers due at this frame. Checks the locks and game strings.
    void Boundary(bool frame);
    std::uint64_t Frame() const { return frame_; }
    std::uint64_t Clock() const { return clock_; }
    void AdvanceClock(std::uint32_t milliseconds) { clock_ += milliseconds; }

    // --- Records ----------------------------------------------------------------
    const std::vector<ConsoleRecord>& Console() const { return console_; }
    std::vector<std::string> ConsoleLines() const;
    const std::vector<std::string>& Violations() const { return violations_; }
    // Each answer of the script to a check (its ready keyword put on), by frame, in order.
    struct CheckAnswer {
        std::uint64_t frame;
        RE::FormID formID;
    };
    const std::vector<CheckAnswer>& CheckAnswers() const { return checkAnswers_; }
    std::size_t LocksHeld() const;
    // Counts of host calls, for unit tests that check what the plug-in asks and
    // that it asks no more than it must. Menu queries keep the name asked ("" for
    // a query without one), in the order the game received them.
    std::vector<std::string> MenuQueries() const;
    void ClearMenuQueries();
    std::uint64_t GameStringsMade() const;
    std::uint64_t GameStringsReleased() const;
    std::uint64_t KeywordQueries() const;
    // Called with each transcript line (console lines and the changes they caused).
    void SetTranscript(std::function<void(const std::string&)> sink) { transcript_ = std::move(sink); }
    std::string Describe(const RE::TESForm* form) const;
    // A scenario step, in the transcript where it happens (">> " and the text).
    void NoteStep(const std::string& text) { Note(">> " + text); }

    // --- Entry points of the host operations (one current world) ---------------
    void Execute(const char* line);
    RE::TESForm* LookupByEditorID(const char* editorID) const;
    bool IsMenuOpenOp(const RE::UI* ui, const char* name);
    void RegisterSink(void* source, void* sink);
    bool HasKeywordOp(RE::TESObjectREFR* ref, RE::BGSKeyword* keyword);
    void LockReadOp(RE::BSReadWriteLock* lock);
    void UnlockReadOp(RE::BSReadWriteLock* lock);
    bool IsEquippedOp(RE::TESObjectREFR* ref, RE::TESForm* item);
    RE::GameStringEntry* Intern(const char* text);
    void StringMade();
    void StringReleased();
    struct FormRecord;
    FormRecord* Record(const RE::TESForm* form) const;
    void Violation(const std::string& text);

    RE::UI* ui = nullptr;                         // read through the GetUISingleton entry
    RE::PlayerCharacter* playerPointer = nullptr; // read through the GetPlayerCharacter entry

  private:
    template <class T>
    T* NewForm(const std::string& editorID, RE::FormID formID, std::uint8_t type, RE::FormID& counter,
               std::shared_ptr<T> memory = nullptr);
    FormRecord& NewReference(const std::string& editorID, RE::FormID formID, bool player,
                             std::shared_ptr<RE::TESObjectREFR> memory = nullptr);
    RE::TESObjectREFR* PlaceCharacter(const CharacterDescription& traits,
                                      std::shared_ptr<RE::TESObjectREFR> memory);
    void Sync(FormRecord& record);
    void SyncCell(RE::TESObjectCELL* cell) const;
    void Free(RE::TESObjectREFR* ref);
    void Deliver(const std::string& name, bool opening);
    void Apply(const ConsoleCommand& command);
    void ApplyScript(const ConsoleCommand& command);
    std::string CheckTargets(const ConsoleCommand& command) const;
    void Note(const std::string& text);
    void Later(int delay, std::function<void()> effect);
    void ClearKeywords(RE::TESObjectREFR* ref, std::initializer_list<const char*> editorIDs);
    // Runs a keyword call's change after its delay and after every earlier one of the character.
    void InOrder(RE::TESObjectREFR* ref, int delay, std::function<void(RE::TESObjectREFR*)> effect);
    // A check's answer, its ready keyword first; false when the script leaves this request unanswered.
    bool Unanswered(RE::TESObjectREFR* ref, const std::string& call);
    void Reply(RE::TESObjectREFR* ref, const std::vector<const char*>& keywords);
    void PutKeyword(RE::TESObjectREFR* ref, const char* editorID);
    RE::TESObjectREFR* LiveReference(RE::FormID formID) const;
    int KeywordDelay(RE::TESObjectREFR* ref, const std::string& call) const;
    void FreeSlots(FormRecord& record, RE::TESObjectREFR* ref, const RE::TESBoundObject* object);
    std::string Impossible(const ConsoleCommand& command) const;

    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<FormRecord>> records_;
    std::unordered_map<const RE::TESForm*, FormRecord*> byPointer_;
    std::unordered_map<RE::FormID, RE::TESForm*> byID_;
    std::unordered_map<std::string, RE::TESForm*> byEditorID_;
    GameStringPool strings_;
    RE::FormID nextForm_ = 0x200001;
    RE::FormID nextCharacter_ = 0x100001;
    RE::FormID nextKeyword_ = 0x800001;
    RE::TESForm* humanRace_ = nullptr;
    RE::TESForm* otherRace_ = nullptr;
    RE::PlayerCharacter* player_ = nullptr;
    bool playerPresent_ = false;
    std::unique_ptr<RE::UI> uiObject_;
    void* sink_ = nullptr;
    RE::TESObjectREFR* dialoguePartner_ = nullptr;
    std::set<std::string> openMenus_;
    std::map<int, bool> keys_;
    std::uint64_t frame_ = 0;
    std::vector<CheckAnswer> checkAnswers_;
    std::uint64_t clock_ = 0;
    std::uint64_t allocatedSinceLoad_ = 0;
    std::set<std::string> keepMemoryOf_;
    std::map<std::string, std::shared_ptr<RE::TESObjectREFR>> freedMemory_;
    std::vector<std::function<void()>> pending_;
    std::multimap<std::uint64_t, std::function<void()>> due_;
    std::map<const RE::TESForm*, std::uint32_t> dropped_;
    // Per character form ID: the frame at which its last keyword call takes effect.
    std::map<RE::FormID, std::uint64_t> keywordDue_;
    std::vector<ConsoleRecord> console_;
    std::vector<std::string> violations_;
    std::multiset<std::pair<std::thread::id, RE::BSReadWriteLock*>> held_;
    std::uint64_t stringsMade_ = 0;
    std::uint64_t stringsReleased_ = 0;
    // Strings not yet released, by the thread that made them: a boundary judges the threads that stand
    // still, not a menu event still being delivered on the UI thread.
    std::map<std::thread::id, std::int64_t> openStrings_;
    int delivering_ = 0;
    std::vector<std::string> menuQueries_;
    std::uint64_t keywordQueries_ = 0;
    std::function<void(const std::string&)> transcript_;
    World* outer_ = nullptr;

    // The game's UI thread: menu events reach the sink here, one at a time,
    // while the caller waits, so every run sees them in the same order.
    class UIThread;
    std::unique_ptr<UIThread> uiThread_;
};

} // namespace sim
