#pragma once
// The three lists the plug-in walks: a reference's inventory, a form's keywords
// and a cell's references. The inventory and cell walks hold the host's reader
// lock of the walked list for the whole walk, callbacks included, and release it
// on every way out.

#include "host/GameTypes.h"

#include <cstdint>
#include <functional>

namespace host {

enum class ForEachResult : std::uint32_t { kStop = 0, kContinue = 1 };

using InventoryVisitor = std::function<ForEachResult(RE::BGSInventoryItem& item)>;
using KeywordVisitor = std::function<ForEachResult(RE::BGSKeyword* keyword)>;
using ReferenceVisitor = std::function<ForEachResult(RE::TESObjectREFR* reference)>;

bool IsEquippedEntry(const RE::BGSInventoryItem& item);

// The summed stack counts for an armor or a weapon; 0 for any other object.
std::int32_t EntryCount(const RE::BGSInventoryItem& item);

void ForEachInventoryItem(RE::TESObjectREFR* reference, const InventoryVisitor& visit);
void ForEachEquippedItem(RE::TESObjectREFR* reference, const InventoryVisitor& visit);
void ForEachKeyword(const RE::BGSKeywordForm* keywordForm, const KeywordVisitor& visit);
void ForEachReference(RE::TESObjectCELL* cell, const ReferenceVisitor& visit);
// Within the radius when the squared 3-D distance is not greater than radius squared.
void ForEachReferenceInRange(RE::TESObjectCELL* cell, const RE::NiPoint3& center, float radius,
                             const ReferenceVisitor& visit);

} // namespace host
