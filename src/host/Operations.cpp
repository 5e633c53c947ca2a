#include "host/Operations.h"

#include "host/AddressLibrary.h"

#include <type_traits>

namespace host {
namespace {
// Filled before any other thread of the plug-in exists and only read after.
OperationTable table;
} // namespace

#define QUORVANE_ENTRY(name) table.name

const OperationTable& Operations() {
    return table;
}

void BindOperations(const OperationTable& bound) {
    table = bound;
}

namespace {
// What of the module an entry's address must reach: a function's first byte, or the whole pointer a
// global holds.
template <class Entry> constexpr std::uint64_t ExtentOf() {
    using Target = std::remove_pointer_t<Entry>;
    if constexpr (std::is_function_v<Target>) {
        return 1;
    } else {
        // The global holds a Target (often a pointer): its size is what is read.
        return sizeof(Target); // NOLINT(bugprone-sizeof-expression)
    }
}
} // namespace

void ResolveOperations() {
    table = OperationTable{};
    // In the list's order, so the first ID the library lacks is the one reported.
#define QUORVANE_RESOLVE_ENTRY(name, id, type)                                                               \
    table.name = reinterpret_cast<type>(REL::AddressOf(id, ExtentOf<type>()));
    QUORVANE_HOST_OPERATIONS(QUORVANE_RESOLVE_ENTRY)
#undef QUORVANE_RESOLVE_ENTRY
}

void ExecuteConsoleCommand(const char* line) {
    QUORVANE_ENTRY(ExecuteConsoleCommand)(nullptr, line);
}

ScopedGameString::ScopedGameString(const char* text) {
    QUORVANE_ENTRY(MakeGameString)(&handle_, text, 0);
}

ScopedGameString::~ScopedGameString() {
    QUORVANE_ENTRY(ReleaseGameString)(&handle_);
}

RE::TESForm* LookupFormByEditorID(const RE::GameString* editorID) {
    return QUORVANE_ENTRY(LookupFormByEditorID)(editorID);
}

RE::TESForm* LookupFormByID(std::uint32_t formID) {
    return QUORVANE_ENTRY(LookupFormByID)(formID);
}

RE::UI* GetUI() {
    RE::UI** singleton = QUORVANE_ENTRY(GetUISingleton);
    return singleton ? *singleton : nullptr;
}

bool IsMenuOpen(const RE::GameString* menuName) {
    // The game's query is a member of the UI: without one no menu is open.
    RE::UI* ui = GetUI();
    return ui && QUORVANE_ENTRY(IsMenuOpen)(ui, menuName);
}

bool RegisterMenuOpenCloseSink(RE::BSTEventSink<RE::MenuOpenCloseEvent>* sink) {
    RE::UI* ui = GetUI();
    auto* registerSink = QUORVANE_ENTRY(RegisterMenuOpenCloseSink);
    if (!ui || !registerSink) {
        return false;
    }
    registerSink(ui->menuOpenCloseSource, sink);
    return true;
}

bool HasKeyword(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword) {
    return QUORVANE_ENTRY(HasKeyword)(reference, keyword);
}

void LockRead(RE::BSReadWriteLock* lock) {
    QUORVANE_ENTRY(LockRead)(lock);
}

void UnlockRead(RE::BSReadWriteLock* lock) {
    QUORVANE_ENTRY(UnlockRead)(lock);
}

RE::PlayerCharacter* GetPlayerCharacter() {
    RE::PlayerCharacter** singleton = QUORVANE_ENTRY(GetPlayerCharacter);
    return singleton ? *singleton : nullptr;
}

bool IsEquipped(RE::TESObjectREFR* reference, RE::TESForm* item) {
    return QUORVANE_ENTRY(IsEquipped)(reference, item);
}

#undef QUORVANE_ENTRY

namespace {
std::string_view Text(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// The function in the object's table at that slot, called as the game's own
// member function: the object first.
template <class Fn> Fn* Virtual(const RE::TESForm* form, std::size_t slot) {
    return reinterpret_cast<Fn*>(const_cast<void*>(form->vtable[slot]));
}

// A chain of external entries longer than this is taken for damaged memory.
constexpr int kMaxForwards = 8;
} // namespace

std::string_view GetEditorID(const RE::TESForm* form) {
    using Fn = const char*(const RE::TESForm*);
    return form ? Text(Virtual<Fn>(form, RE::Slot::kGetEditorID)(form)) : "";
}

std::string_view GetDisplayName(const RE::TESForm* form) {
    using Fn = const char*(const RE::TESForm*);
    return form ? Text(Virtual<Fn>(form, RE::Slot::kGetDisplayName)(form)) : "";
}

RE::TESForm* GetRace(const RE::TESForm* form) {
    using Fn = RE::TESForm*(const RE::TESForm*);
    return form ? Virtual<Fn>(form, RE::Slot::kGetRace)(form) : nullptr;
}

bool IsDead(const RE::TESForm* form, bool notDying) {
    using Fn = bool(const RE::TESForm*, bool);
    return form && Virtual<Fn>(form, RE::Slot::kIsDead)(form, notDying);
}

bool IsBoundObjectForm(const RE::TESForm* form) {
    using Fn = bool(const RE::TESForm*);
    return form && Virtual<Fn>(form, RE::Slot::kIsBoundObjectForm)(form);
}

bool IsPlayable(const RE::TESForm* armor) {
    using Fn = bool(const RE::TESForm*);
    return armor && Virtual<Fn>(armor, RE::Slot::kGetPlayable)(armor);
}

void SetPlayable(RE::TESForm* armor, bool playable) {
    using Fn = void(RE::TESForm*, bool);
    if (armor) {
        Virtual<Fn>(armor, RE::Slot::kSetPlayable)(armor, playable);
    }
}

std::uint32_t GetFormID(const RE::TESForm* form) {
    return form ? form->formID : 0;
}

std::uint8_t GetFormType(const RE::TESForm* form) {
    return form ? form->formType : 0;
}

RE::BGSKeywordForm* GetKeywordForm(const RE::TESForm* form) {
    // The component is embedded at a place that depends on the kind of form.
    switch (GetFormType(form)) {
    case RE::FormType::kArmor:
        return &const_cast<RE::TESObjectARMO*>(static_cast<const RE::TESObjectARMO*>(form))->keywordForm;
    case RE::FormType::kWeapon:
        return &const_cast<RE::TESObjectWEAP*>(static_cast<const RE::TESObjectWEAP*>(form))->keywordForm;
    default:
        return nullptr;
    }
}

RE::NiPoint3 GetPosition(const RE::TESObjectREFR* reference) {
    return reference ? reference->position : RE::NiPoint3{0, 0, 0};
}

RE::TESObjectCELL* GetParentCell(const RE::TESObjectREFR* reference) {
    return reference ? reference->parentCell : nullptr;
}

RE::BGSInventoryList* GetInventory(const RE::TESObjectREFR* reference) {
    return reference ? reference->inventory : nullptr;
}

std::string_view GameStringText(const RE::GameString& text) {
    const RE::GameStringEntry* entry = text.entry;
    for (int hops = 0; entry && (entry->flags & RE::kGameStringExternal) != 0; ++hops) {
        if (hops == kMaxForwards) {
            return {};
        }
        entry = entry->forward;
    }
    return entry ? Text(reinterpret_cast<const char*>(entry) + RE::kGameStringTextOffset)
                 : std::string_view();
}

std::int32_t GetPlayerRank(std::uint32_t formID) {
    const RE::PlayerCharacter* player = GetPlayerCharacter();
    if (!player || !player->rankList || !*player->rankList) {
        return 0;
    }
    const RE::FormRankList* list = *player->rankList;
    for (std::uint32_t i = 0; i < list->count && list->entries; ++i) {
        const RE::FormRankEntry& entry = list->entries[i];
        if (entry.form && GetFormID(entry.form) == formID) {
            return entry.rank;
        }
    }
    return 0;
}

} // namespace host
