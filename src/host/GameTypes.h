#pragma once
// The game's objects as the plug-in reads them, laid out byte for byte. Every
// size, offset and virtual slot here is a named fact listed in
// docs/compatibility.md with its evidence: the script-extender loader's published
// declarations for game runtime 1.9.71, or, where those declare nothing, a choice
// of ours marked "unverified" and placed on bytes or slots those declarations
// leave unnamed. The simulated game (sim/) and the Windows harness build their
// objects from this same header.
//
// Offsets are fixed by explicit padding and checked by static_assert below,
// never left to the compiler: GNU and Microsoft layouts differ after a base with
// tail padding, and the game is built with Microsoft's.
//
// Virtual queries are reached through the object's table by slot number (as the
// Microsoft layout numbers them), each slot a plain function taking the object
// first. That form is called identically from GCC, mingw and MSVC code, which C++
// virtuals are not.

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

// --- Virtual slots ---------------------------------------------------------------

using VirtualTable = const void* const*;

namespace Slot {
// Asked of any form; the loader names slots 0-3 and leaves 4 unnamed (ours, unverified).
inline constexpr std::size_t kIsBoundObjectForm = 0x04;
// Asked of any form; an unnamed slot below 0x62 (ours, unverified).
inline constexpr std::size_t kGetEditorID = 0x08;
// TESForm::GetPlayable and SetPlayable (the loader's); the pickpocket route asks them of armors.
inline constexpr std::size_t kGetPlayable = 0x26;
inline constexpr std::size_t kSetPlayable = 0x27;
// References; an unnamed slot of the reference's part of the table (ours, unverified).
inline constexpr std::size_t kGetDisplayName = 0x63;
// TESObjectREFR::IsDead(bool) (the loader's).
inline constexpr std::size_t kIsDead = 0x10D;
// Characters; the first slot of the character's own part of the table (ours, unverified).
inline constexpr std::size_t kGetRace = 0x130;
} // namespace Slot

// How many slots a table must have for what the plug-in asks of each kind of object.
inline constexpr std::size_t kFormVTableLength = Slot::kSetPlayable + 1;
inline constexpr std::size_t kCharacterVTableLength = Slot::kGetRace + 1;

// --- Game strings ------------------------------------------------------------------

// A pooled string: the handle points at a pool entry. An external entry holds no
// text of its own; its forward pointer leads to the entry that does.
struct GameStringEntry {
    GameStringEntry* next;    // 0x00
    GameStringEntry* forward; // 0x08, while external
    std::uint32_t unk10;      // 0x10
    std::uint8_t flags;       // 0x14
    std::uint8_t unk15[3];    // 0x15
    // 0x18: the characters, NUL-terminated
};

inline constexpr std::uint8_t kGameStringExternal = 0x2;
inline constexpr std::size_t kGameStringTextOffset = 0x18;

struct GameString {
    GameStringEntry* entry;
};

// --- Forms ----------------------------------------------------------------------------

struct BGSKeyword;
struct BGSKeywordForm;
struct TESObjectCELL;
struct BGSInventoryList;

struct TESForm {
    VirtualTable vtable;     // 0x00, BaseFormComponent
    std::uint64_t refCount;  // 0x08, TESFormRefCount
    std::uint8_t unk10[16];  // 0x10
    std::uint32_t formFlags; // 0x20
    std::uint32_t unk24;     // 0x24
    FormID formID;           // 0x28
    std::uint8_t unk2C[2];   // 0x2C
    std::uint8_t formType;   // 0x2E
    std::uint8_t unk2F;      // 0x2F
};

struct BGSKeyword : TESForm {};
struct TESRace : TESForm {};
struct TESBoundObject : TESForm {};

// A form's keyword component, embedded in the forms that have one. Its own
// array, then further keyword sets it refers to; null slots in either array are
// empty and skipped. The loader declares the two table pointers and the size; the
// arrays are ours (unverified) on its unnamed bytes.
struct BGSKeywordForm {
    VirtualTable baseVtable;    // 0x00, BaseFormComponent
    VirtualTable keywordVtable; // 0x08, IKeywordFormBase
    std::uint32_t unk10;        // 0x10
    std::uint32_t unk14;        // 0x14
    BGSKeyword** keywords;      // 0x18
    std::uint32_t keywordCount; // 0x20
    std::uint32_t setCount;     // 0x24
    BGSKeywordForm** sets;      // 0x28
};

// Where the keyword component begins in an armor and in a weapon (ours, unverified).
inline constexpr std::size_t kArmorKeywordFormOffset = 0x98;
inline constexpr std::size_t kWeaponKeywordFormOffset = 0xA8;

struct TESObjectARMO : TESBoundObject {
    std::uint8_t unk30[kArmorKeywordFormOffset - sizeof(TESForm)];
    BGSKeywordForm keywordForm;
};

struct TESObjectWEAP : TESBoundObject {
    std::uint8_t unk30[kWeaponKeywordFormOffset - sizeof(TESForm)];
    BGSKeywordForm keywordForm;
};

// --- Inventories and cells (ours, unverified) -----------------------------------------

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

// --- References -------------------------------------------------------------------------

inline constexpr std::size_t kReferenceSize = 0xF0;

struct TESObjectREFR : TESForm {
    std::uint8_t unk30[0x48];    // 0x30, the loader's further bases (a table pointer at 0x30)
    BGSInventoryList* inventory; // 0x78 (ours, unverified); null when the reference has none
    std::uint8_t unk80[0x10];    // 0x80, OBJ_REFR data: the angle
    NiPoint3 position;           // 0x90, OBJ_REFR data: the location
    std::uint8_t unk9C[0x24];    // 0x9C
    TESObjectCELL* parentCell;   // 0xC0; null while in no cell
    std::uint8_t unkC8[kReferenceSize - 0xC8];
};

// The cell's body is not declared by the loader: these three are ours (unverified), past TESForm.
struct TESObjectCELL : TESForm {
    BSReadWriteLock referencesLock; // 0x30
    TESObjectREFR** references;     // 0x38; null slots are empty
    std::uint32_t referenceCount;   // 0x40
    std::uint32_t pad44;            // 0x44
};

// The player's (form, rank) list that carries the theft level. The entry and the
// list are the loader's (BSTArray of PerkRankData); where the player holds the
// list is ours (unverified), past the declared Actor (0x248).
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
    std::uint8_t unkF0[kPlayerRankListOffset - kReferenceSize];
    FormRankList** rankList; // leads to a pointer to the record, either may be null
};

// --- The UI and its menu events -----------------------------------------------------------

// The UI object is opaque except for its menu open/close event source, which
// follows its 0x10-byte input receiver base. The bytes after the source's start
// are the source's own; ours are only a stand-in's room for it.
inline constexpr std::size_t kUIMenuOpenCloseSourceOffset = 0x10;
struct UI {
    std::uint8_t inputReceiver[kUIMenuOpenCloseSourceOffset];
    std::uint8_t menuOpenCloseSource[0x60];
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
static_assert(offsetof(RE::GameStringEntry, forward) == 0x08);
static_assert(offsetof(RE::GameStringEntry, flags) == 0x14);
static_assert(sizeof(RE::GameStringEntry) == RE::kGameStringTextOffset);
static_assert(sizeof(RE::TESForm) == 0x30);
static_assert(offsetof(RE::TESForm, vtable) == 0x00);
static_assert(offsetof(RE::TESForm, refCount) == 0x08);
static_assert(offsetof(RE::TESForm, formFlags) == 0x20);
static_assert(offsetof(RE::TESForm, formID) == 0x28);
static_assert(offsetof(RE::TESForm, formType) == 0x2E);
static_assert(sizeof(RE::BGSKeyword) == 0x30 && sizeof(RE::TESBoundObject) == 0x30);
static_assert(sizeof(RE::BGSKeywordForm) == 0x30);
static_assert(offsetof(RE::BGSKeywordForm, keywordVtable) == 0x08);
static_assert(offsetof(RE::BGSKeywordForm, keywords) == 0x18);
static_assert(offsetof(RE::BGSKeywordForm, keywordCount) == 0x20);
static_assert(offsetof(RE::BGSKeywordForm, setCount) == 0x24);
static_assert(offsetof(RE::BGSKeywordForm, sets) == 0x28);
static_assert(offsetof(RE::TESObjectARMO, keywordForm) == RE::kArmorKeywordFormOffset);
static_assert(offsetof(RE::TESObjectWEAP, keywordForm) == RE::kWeaponKeywordFormOffset);
static_assert(RE::kArmorKeywordFormOffset >= sizeof(RE::TESForm) &&
              RE::kWeaponKeywordFormOffset >= sizeof(RE::TESForm));
static_assert(sizeof(RE::BSReadWriteLock) == 8);
static_assert(sizeof(RE::BGSInventoryStack) == 8);
static_assert(sizeof(RE::BGSInventoryItem) == 0x18);
static_assert(offsetof(RE::BGSInventoryItem, stacks) == 0x08);
static_assert(offsetof(RE::BGSInventoryItem, stackCount) == 0x10);
static_assert(offsetof(RE::BGSInventoryItem, state) == 0x14);
static_assert(sizeof(RE::BGSInventoryList) == 0x18);
static_assert(offsetof(RE::BGSInventoryList, items) == 0x08);
static_assert(offsetof(RE::BGSInventoryList, itemCount) == 0x10);
static_assert(sizeof(RE::TESObjectREFR) == RE::kReferenceSize);
static_assert(offsetof(RE::TESObjectREFR, inventory) == 0x78);
static_assert(offsetof(RE::TESObjectREFR, position) == 0x90);
static_assert(offsetof(RE::TESObjectREFR, parentCell) == 0xC0);
static_assert(sizeof(RE::TESObjectCELL) == 0x48);
static_assert(offsetof(RE::TESObjectCELL, referencesLock) == 0x30);
static_assert(offsetof(RE::TESObjectCELL, references) == 0x38);
static_assert(offsetof(RE::TESObjectCELL, referenceCount) == 0x40);
static_assert(sizeof(RE::FormRankEntry) == 16);
static_assert(offsetof(RE::FormRankEntry, rank) == 8);
static_assert(offsetof(RE::FormRankList, entries) == 8);
static_assert(offsetof(RE::PlayerCharacter, rankList) == RE::kPlayerRankListOffset);
static_assert(RE::kPlayerRankListOffset >= 0x248, "past the declared Actor");
static_assert(offsetof(RE::UI, menuOpenCloseSource) == RE::kUIMenuOpenCloseSourceOffset);
static_assert(sizeof(RE::MenuOpenCloseEvent) == 16);
static_assert(offsetof(RE::MenuOpenCloseEvent, opening) == 8);
static_assert(sizeof(RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>) == 16);
static_assert(offsetof(RE::BSTEventSinkVTable<RE::MenuOpenCloseEvent>, ProcessEvent) == 8);
static_assert(sizeof(RE::BSTEventSink<RE::MenuOpenCloseEvent>) == 8);
static_assert(RE::Slot::kGetEditorID < 0x62 && RE::Slot::kIsBoundObjectForm < 0x62);
static_assert(RE::Slot::kGetDisplayName >= 0x62 && RE::Slot::kGetDisplayName < 0x130);
#pragma GCC diagnostic pop
