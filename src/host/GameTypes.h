#pragma once
// The game's objects as the plug-in sees them. These are our own definitions of
// what the plug-in reads; the simulated game (sim/) and the Windows harness build
// their objects from this same header, so one set of layouts serves the native
// tests, the harness and the game.
//
// Virtual queries are reached through a vtable laid out by hand: each slot is a
// plain function taking the object first. That form is called identically from
// GCC, mingw and MSVC code, which C++ virtuals are not.

#include <cstddef>
#include <cstdint>

namespace RE {

using FormID = std::uint32_t;

inline constexpr FormID kPlayerFormID = 0x14;
inline constexpr FormID kHumanRaceFormID = 0x347D;
// The form whose rank in the player's (form, rank) list is the theft level.
inline constexpr FormID kTheftRankFormID = 0x2C555B;

// Form type byte. Only the values the plug-in compares are named.
namespace FormType {
inline constexpr std::uint8_t kKeyword = 4;
inline constexpr std::uint8_t kArmor = 34;
inline constexpr std::uint8_t kMisc = 40;
inline constexpr std::uint8_t kWeapon = 48;
inline constexpr std::uint8_t kCharacter = 75;
} // namespace FormType

// The game's pooled string handle: one pointer to its characters.
struct GameString {
    const char* data;
};

struct TESForm;
struct BGSKeyword;
struct BGSKeywordForm;
struct TESObjectCELL;
struct BGSInventoryList;

struct FormVTable {
    const char* (*GetEditorID)(const TESForm* self);    // null when the form has none
    const char* (*GetDisplayName)(const TESForm* self); // references; null when none
    TESForm* (*GetRace)(const TESForm* self);           // characters; null otherwise
    bool (*IsDead)(const TESForm* self, bool notDying); // characters
    bool (*IsBoundObjectForm)(const TESForm* self);     // inventory objects
    // Armor: whether it may sit in the player's inventory. The pickpocket route
    // asks it of a stolen armor and sets it before moving the armor to the player.
    bool (*IsPlayable)(const TESForm* self);
    void (*SetPlayable)(TESForm* self, bool playable); // armor
};

struct TESForm {
    const FormVTable* vtable;
    BGSKeywordForm* keywordForm; // the form's keyword component, or null
    FormID formID;
    std::uint8_t formType;
    std::uint8_t pad15[3];
};

struct BGSKeyword : TESForm {};
struct TESRace : TESForm {};
struct TESBoundObject : TESForm {};
struct TESObjectARMO : TESBoundObject {};
struct TESObjectWEAP : TESBoundObject {};

// A form's keywords: its own array, then further keyword sets it refers to.
// Null slots in either array are empty and skipped.
struct BGSKeywordForm {
    BGSKeyword** keywords;
    std::uint32_t keywordCount;
    std::uint32_t setCount;
    BGSKeywordForm** sets;
};

// Taken with LockRead/UnlockRead around every walk of the list it guards.
struct BSReadWriteLock {
    std::uint32_t writerThread;
    std::uint32_t lockCount;
};

struct NiPoint3 {
    float x;
    float y;
    float z;
};

struct BGSInventoryStack {
    std::uint32_t count;
    std::uint32_t flags;
};

struct BGSInventoryItem {
    TESBoundObject* object; // entries without an object are skipped
    BGSInventoryStack* stacks;
    std::uint32_t stackCount;
    std::uint32_t state; // equipped when any of the three lowest bits is set
};

inline constexpr std::uint32_t kInventoryEquippedMask = 0x7;

struct BGSInventoryList {
    BSReadWriteLock lock;
    BGSInventoryItem* items;
    std::uint32_t itemCount;
    std::uint32_t pad14;
};

struct TESObjectREFR : TESForm {
    NiPoint3 position;
    std::uint32_t pad24;
    TESObjectCELL* parentCell;   // null while in no cell
    BGSInventoryList* inventory; // null when the reference has none
};

struct TESObjectCELL : TESForm {
    BSReadWriteLock referencesLock;
    TESObjectREFR** references; // null slots are empty
    std::uint32_t referenceCount;
    std::uint32_t pad2C;
};

// The player's (form, rank) list that carries the theft level.
struct FormRankEntry {
    TESForm* form;
    std::int8_t rank;
    std::uint8_t pad09[7];
};

struct FormRankList {
    std::uint32_t count;
    std::uint32_t pad04;
    FormRankEntry* entries;
};

inline constexpr std::size_t kPlayerRankListOffset = 0x370;

struct PlayerCharacter : TESObjectREFR {
    std::uint8_t pad38[kPlayerRankListOffset - 0x38];
    FormRankList** rankList; // leads to a pointer to the record, either may be null
};

// The UI object is opaque except for its menu open/close event source.
inline constexpr std::size_t kUIMenuOpenCloseSourceOffset = 0x18;
struct UI {
    std::uint8_t opaque[kUIMenuOpenCloseSourceOffset];
};

struct MenuOpenCloseEvent {
    GameString menuName;
    bool opening;
};

enum class EventResult : std::uint32_t { kContinue = 0, kStop = 1 };

// An event sink as the game calls it: MSVC's layout, slot 0 the destructor and
// slot 1 ProcessEvent(this, event, source). GCC would emit two destructor slots
// for a C++ virtual destructor, so the table is built by hand.
template <class Event> struct BSTEventSink;

template <class Event> struct BSTEventSinkVTable {
    void* (*Destructor)(BSTEventSink<Event>* self, std::uint32_t deleteFlags);
    EventResult (*ProcessEvent)(BSTEventSink<Event>* self, const Event* event, void* source);
};

namespace BSTEventDetail {
struct SinkBase {
    const void* vtable;
};
} // namespace BSTEventDetail

template <class Event> struct BSTEventSink : BSTEventDetail::SinkBase {};

} // namespace RE

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(void*) == 8, "the game is 64-bit");
static_assert(sizeof(RE::GameString) == 8);
static_assert(sizeof(RE::FormVTable) == 7 * 8);
static_assert(offsetof(RE::FormVTable, IsPlayable) == 0x28);
static_assert(sizeof(RE::TESForm) == 0x18);
static_assert(offsetof(RE::TESForm, vtable) == 0x00);
static_assert(offsetof(RE::TESForm, keywordForm) == 0x08);
static_assert(offsetof(RE::TESForm, formID) == 0x10);
static_assert(offsetof(RE::TESForm, formType) == 0x14);
static_assert(sizeof(RE::BGSKeyword) == 0x18 && sizeof(RE::TESObjectARMO) == 0x18 &&
              sizeof(RE::TESObjectWEAP) == 0x18);
static_assert(sizeof(RE::BGSKeywordForm) == 0x18);
static_assert(offsetof(RE::BGSKeywordForm, keywordCount) == 0x08);
static_assert(offsetof(RE::BGSKeywordForm, setCount) == 0x0C);
static_assert(offsetof(RE::BGSKeywordForm, sets) == 0x10);
static_assert(sizeof(RE::BSReadWriteLock) == 8);
static_assert(sizeof(RE::BGSInventoryStack) == 8);
static_assert(sizeof(RE::BGSInventoryItem) == 0x18);
static_assert(offsetof(RE::BGSInventoryItem, stacks) == 0x08);
static_assert(offsetof(RE::BGSInventoryItem, stackCount) == 0x10);
static_assert(offsetof(RE::BGSInventoryItem, state) == 0x14);
static_assert(sizeof(RE::BGSInventoryList) == 0x18);
static_assert(offsetof(RE::BGSInventoryList, items) == 0x08);
static_assert(offsetof(RE::BGSInventoryList, itemCount) == 0x10);
static_assert(sizeof(RE::TESObjectREFR) == 0x38);
static_assert(offsetof(RE::TESObjectREFR, position) == 0x18);
static_assert(offsetof(RE::TESObjectREFR, parentCell) == 0x28);
static_assert(offsetof(RE::TESObjectREFR, inventory) == 0x30);
static_assert(sizeof(RE::TESObjectCELL) == 0x30);
static_assert(offsetof(RE::TESObjectCELL, referencesLock) == 0x18);
static_assert(offsetof(RE::TESObjectCELL, references) == 0x20);
static_assert(offsetof(RE::TESObjectCELL, referenceCount) == 0x28);
static_assert(sizeof(RE::FormRankEntry) == 16);
static_assert(offsetof(RE::FormRankList, entries) == 8);
static_assert(offsetof(RE::PlayerCharacter, rankList) == RE::kPlayerRankListOffset);
static_assert(sizeof(RE::MenuOpenCloseEvent) == 16);
static_assert(offsetof(RE::MenuOpenCloseEvent, opening) == 8);
static_assert(sizeof(RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>) == 16);
static_assert(offsetof(RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>, ProcessEvent) == 8);
static_assert(sizeof(RE::BSTEventSink<RE::MenuOpenCloseEvent>) == 8);
#pragma GCC diagnostic pop
