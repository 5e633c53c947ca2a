/*
 * Walks lists owned by the game in index order, skips empty slots and hands the rest to a
 * callback, which ends the walk by returning kStop. The equipped and in-range walks are filters:
 * each wraps the caller's visitor in a lambda and passes it to the general walk, so locking and
 * early stop are written once. Inventory and cell walks hold a ReadGuard until they return, while
 * the keyword walk takes no lock.
 */
#include "host/Walks.h"

#include "host/Operations.h"

#include <algorithm>
#include <limits>

namespace host {
namespace {

// Releases on every way out, a throwing callback included.
class ReadGuard {
  public:
    explicit ReadGuard(RE::BSReadWriteLock* lock) : lock_(lock) { LockRead(lock_); }
    ~ReadGuard() { UnlockRead(lock_); }
    // A copy would release the same lock a second time.
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

  private:
    RE::BSReadWriteLock* lock_;
};

// A reference without an inventory still takes and releases a lock, as the game's
// walk does; this one stands in for the missing list's.
RE::BSReadWriteLock emptyInventoryLock{};

} // namespace

bool IsEquippedEntry(const RE::BGSInventoryItem& item) {
    return (item.state & RE::kInventoryEquippedMask) != 0;
}

std::int32_t EntryCount(const RE::BGSInventoryItem& item) {
    const std::uint8_t type = GetFormType(item.object);
    if (type != RE::FormType::kArmor && type != RE::FormType::kWeapon) {
        return 0;
    }
    // Summed wide and held at the largest count, so absurd stack counts cannot
    // wrap into a negative total.
    std::int64_t count = 0;
    // Two stacks of 2,000,000,000 come out as 2,147,483,647, not 4,000,000,000. A null stack array
    // gives 0 whatever stackCount says.
    for (std::uint32_t i = 0; item.stacks && i < item.stackCount; ++i) {
        count =
            std::min<std::int64_t>(count + item.stacks[i].count, std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(count);
}

void ForEachInventoryItem(RE::TESObjectREFR* reference, const InventoryVisitor& visit) {
    if (!reference) {
        return;
    }
    RE::BGSInventoryList* list = GetInventory(reference);
    // The lock lives inside the list, so the list pointer is read before locking, but items and
    // itemCount only under it.
    ReadGuard guard(list ? &list->lock : &emptyInventoryLock);
    if (!list || !list->items) {
        return;
    }
    for (std::uint32_t i = 0; i < list->itemCount; ++i) {
        RE::BGSInventoryItem& item = list->items[i];
        if (item.object && visit(item) == ForEachResult::kStop) {
            return;
        }
    }
}

void ForEachEquippedItem(RE::TESObjectREFR* reference, const InventoryVisitor& visit) {
    ForEachInventoryItem(reference, [&](RE::BGSInventoryItem& item) {
        // An unequipped entry has to answer kContinue, or the walk would end at the first one.
        return IsEquippedEntry(item) ? visit(item) : ForEachResult::kContinue;
    });
}

void ForEachKeyword(const RE::BGSKeywordForm* keywordForm, const KeywordVisitor& visit) {
    if (!keywordForm) {
        return;
    }
    for (std::uint32_t i = 0; keywordForm->keywords && i < keywordForm->keywordCount; ++i) {
        if (keywordForm->keywords[i] && visit(keywordForm->keywords[i]) == ForEachResult::kStop) {
            return;
        }
    }
    // Sets are followed one level deep, after the form's own keywords; a keyword present in both
    // is visited twice.
    for (std::uint32_t s = 0; keywordForm->sets && s < keywordForm->setCount; ++s) {
        const RE::BGSKeywordForm* set = keywordForm->sets[s];
        for (std::uint32_t i = 0; set && set->keywords && i < set->keywordCount; ++i) {
            if (set->keywords[i] && visit(set->keywords[i]) == ForEachResult::kStop) {
                return;
            }
        }
    }
}

void ForEachReference(RE::TESObjectCELL* cell, const ReferenceVisitor& visit) {
    if (!cell) {
        return;
    }
    ReadGuard guard(&cell->referencesLock);
    for (std::uint32_t i = 0; cell->references && i < cell->referenceCount; ++i) {
        if (cell->references[i] && visit(cell->references[i]) == ForEachResult::kStop) {
            return;
        }
    }
}

void ForEachReferenceInRange(RE::TESObjectCELL* cell, const RE::NiPoint3& center, float radius,
                             const ReferenceVisitor& visit) {
    // Comparing squares needs no square root: with radius 5, an offset of (3, 4, 0) gives 25 and
    // is still visited.
    const float limit = radius * radius;
    ForEachReference(cell, [&](RE::TESObjectREFR* reference) {
        const RE::NiPoint3 at = GetPosition(reference);
        const float dx = at.x - center.x;
        const float dy = at.y - center.y;
        const float dz = at.z - center.z;
        return dx * dx + dy * dy + dz * dz <= limit ? visit(reference) : ForEachResult::kContinue;
    });
}

} // namespace host
