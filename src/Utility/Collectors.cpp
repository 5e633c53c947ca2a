/*
 * Walks a reference's items, or the references in range of a point, and gathers what passes a type
 * test into a container returned by value. The visitors always ask to continue, so none of them
 * cuts a walk short. Armors and weapons are picked by form type and then found again through
 * AsArmor or AsWeapon, so an item whose editor ID is empty or does not lead back to a form of that
 * type is left out. CollectInventoryItems has no such second step and keeps the walked object
 * itself as the key.
 */
#include "Utility/Collectors.h"

#include "Utility/Lookups.h"
#include "host/Operations.h"
#include "host/Walks.h"

#include <algorithm>
#include <limits>

namespace Utility {
namespace {

using host::ForEachResult;

// Counts of one form over several entries add up, held at the largest count.
void AddCount(std::int32_t& total, std::int32_t count) {
    // Added in 64 bits, because a 32-bit sum could overflow before the cap applies: 2147483647 + 1
    // gives 2147483648 here and is then held at 2147483647.
    total = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{total} + count, std::numeric_limits<std::int32_t>::max()));
}

bool Admits(std::string_view typeWord, RE::TESBoundObject* object) {
    const std::uint8_t type = host::GetFormType(object);
    // The words are compared exactly, so "armor" in lower case admits nothing.
    if (typeWord == "ALL") {
        return true;
    }
    if (typeWord == "ARMOR") {
        return type == RE::FormType::kArmor;
    }
    if (typeWord == "WEAPON") {
        return type == RE::FormType::kWeapon;
    }
    if (typeWord == "BOUNDOBJECT") {
        return host::IsBoundObjectForm(object);
    }
    if (typeWord == "MISC") {
        return type == RE::FormType::kMisc;
    }
    return false;
}

ArmorCountMap CountArmors(RE::TESObjectREFR* reference, bool equippedOnly) {
    ArmorCountMap armors;
    auto visit = [&](RE::BGSInventoryItem& item) {
        if (host::GetFormType(item.object) == RE::FormType::kArmor) {
            if (RE::TESObjectARMO* armor = AsArmor(item.object)) {
                // A new armor starts at 0 through operator[], so two entries of 2 and 3 end as one
                // count of 5.
                AddCount(armors[armor], host::EntryCount(item));
            }
        }
        return ForEachResult::kContinue;
    };
    if (equippedOnly) {
        host::ForEachEquippedItem(reference, visit);
    } else {
        host::ForEachInventoryItem(reference, visit);
    }
    return armors;
}

} // namespace

ArmorCountMap CollectEquipArmors(RE::TESObjectREFR* reference) {
    return CountArmors(reference, true);
}

ArmorCountMap CollectInventoryArmors(RE::TESObjectREFR* reference) {
    return CountArmors(reference, false);
}

std::vector<RE::TESObjectARMO*> CollectEquipArmorsWithoutCount(RE::TESObjectREFR* reference) {
    std::vector<RE::TESObjectARMO*> armors;
    host::ForEachEquippedItem(reference, [&](RE::BGSInventoryItem& item) {
        if (host::GetFormType(item.object) == RE::FormType::kArmor) {
            if (RE::TESObjectARMO* armor = AsArmor(item.object)) {
                // Nothing is merged here: an armor met in two entries stands in the vector twice,
                // in the order of the walk.
                armors.push_back(armor);
            }
        }
        return ForEachResult::kContinue;
    });
    return armors;
}

WeaponCountMap CollectInventoryWeapons(RE::TESObjectREFR* reference) {
    WeaponCountMap weapons;
    host::ForEachInventoryItem(reference, [&](RE::BGSInventoryItem& item) {
        if (host::GetFormType(item.object) == RE::FormType::kWeapon) {
            if (RE::TESObjectWEAP* weapon = AsWeapon(item.object)) {
                AddCount(weapons[weapon], host::EntryCount(item));
            }
        }
        return ForEachResult::kContinue;
    });
    return weapons;
}

ItemCountMap CollectInventoryItems(RE::TESObjectREFR* reference, std::string_view typeWord) {
    ItemCountMap items;
    host::ForEachInventoryItem(reference, [&](RE::BGSInventoryItem& item) {
        if (Admits(typeWord, item.object)) {
            AddCount(items[item.object], host::EntryCount(item));
        }
        return ForEachResult::kContinue;
    });
    return items;
}

ReferenceMap CollectRefsInCellInRange(RE::TESObjectCELL* cell, RE::TESObjectREFR* center, float radius) {
    ReferenceMap references;
    const RE::NiPoint3 at = host::GetPosition(center);
    host::ForEachReferenceInRange(cell, at, radius, [&](RE::TESObjectREFR* reference) {
        // The member test comes first so that a bad reference is logged under this function's
        // name; IsValidNPC repeats the test under its own label, but is not reached then.
        if (!IsInvalidMember(reference, "CollectRefsInCellInRange") && IsValidNPC(reference)) {
            // The value is always true, so membership is told by the key alone.
            references[reference] = true;
        }
        return ForEachResult::kContinue;
    });
    return references;
}

} // namespace Utility
