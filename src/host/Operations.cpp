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
        return sizeof(Target);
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
    return QUORVANE_ENTRY(IsMenuOpen)(GetUI(), menuName);
}

void RegisterMenuOpenCloseSink(RE::BSTEventSink<RE::MenuOpenCloseEvent>* sink) {
    auto* ui = reinterpret_cast<std::uint8_t*>(GetUI());
    if (!ui) {
        return;
    }
    if (auto* registerSink = QUORVANE_ENTRY(RegisterMenuOpenCloseSink)) {
        registerSink(ui + RE::kUIMenuOpenCloseSourceOffset, sink);
    }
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
} // namespace

std::string_view GetEditorID(const RE::TESForm* form) {
    return form ? Text(form->vtable->GetEditorID(form)) : "";
}

std::string_view GetDisplayName(const RE::TESForm* form) {
    return form ? Text(form->vtable->GetDisplayName(form)) : "";
}

RE::TESForm* GetRace(const RE::TESForm* form) {
    return form ? form->vtable->GetRace(form) : nullptr;
}

bool IsDead(const RE::TESForm* form, bool notDying) {
    return form && form->vtable->IsDead(form, notDying);
}

bool IsBoundObjectForm(const RE::TESForm* form) {
    return form && form->vtable->IsBoundObjectForm(form);
}

bool IsPlayable(const RE::TESForm* armor) {
    return armor && armor->vtable->IsPlayable(armor);
}

void SetPlayable(RE::TESForm* armor, bool playable) {
    if (armor) {
        armor->vtable->SetPlayable(armor, playable);
    }
}

std::uint32_t GetFormID(const RE::TESForm* form) {
    return form ? form->formID : 0;
}

std::uint8_t GetFormType(const RE::TESForm* form) {
    return form ? form->formType : 0;
}

RE::BGSKeywordForm* GetKeywordForm(const RE::TESForm* form) {
    return form ? form->keywordForm : nullptr;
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

std::int32_t GetPlayerRank(std::uint32_t formID) {
    const RE::PlayerCharacter* player = GetPlayerCharacter();
    if (!player || !player->rankList || !*player->rankList) {
        return 0;
    }
    const RE::FormRankList* list = *player->rankList;
    for (std::uint32_t i = 0; i < list->count && list->entries; ++i) {
        const RE::FormRankEntry& entry = list->entries[i];
        if (entry.form && entry.form->formID == formID) {
            return entry.rank;
        }
    }
    return 0;
}

} // namespace host
