/*
 * Treats the per-character stores of several routes as one. One function empties them through each
 * route's own call and resets the player reference and toggle cooldown; the other hands their
 * entries to a visitor, store by store. The two Walk overloads bring differently shaped maps to
 * one record.
 */
#include "schedule/Bookkeeping.h"

#include "equipment/DummySuits.h"
#include "equipment/Looting.h"
#include "pickpocket/PickpocketRoute.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"

namespace {
template <class Map>
void Walk(std::string_view store, const Map& map,
          const std::function<void(const RememberedCharacter&)>& visit) {
    for (const auto& entry : map) {
        visit({store, entry.first, std::nullopt});
    }
}

// Being more specialised, this overload wins for a CharacterStore, and so passes on the form ID
// kept in its entries.
template <class Value>
void Walk(std::string_view store, const CharacterStore<Value>& map,
          const std::function<void(const RememberedCharacter&)>& visit) {
    for (const auto& [reference, entry] : map) {
        visit({store, reference, entry.formID});
    }
}
} // namespace

void ForgetEveryCharacter() {
    ForgetTrackedCharacters();
    ForgetDialoguePartner();
    ForgetDummySuitCaches();
    ForgetLootPreparations();
    ForgetPickpocketTargets();
    PlayerRef = nullptr;
    ToggleCooldown = 0;
}

// The visitor runs inside the loop over each store, so it must not add or remove entries there.
void ForEachRememberedCharacter(const std::function<void(const RememberedCharacter&)>& visit) {
    Walk("MemberMap", MemberMap, visit);
    Walk("CandidateMap", CandidateMap, visit);
    Walk("DialogMap", DialogMap, visit);
    Walk("KeytappedMap", KeytappedMap, visit);
    if (CurrentSpeaker) {
        visit({"CurrentSpeaker", CurrentSpeaker, std::nullopt});
    }
    Walk("PickpocketTargetList", PickpocketTargetList, visit);
    Walk("ResolvedPickpocketTypes", ResolvedPickpocketTypes, visit);
    Walk("ArmorClothCombinationCache", ArmorClothCombinationCache, visit);
    Walk("ShowSpaceSuitCache", ShowSpaceSuitCache, visit);
    Walk("OwedDressings", OwedDressings, visit);
    Walk("PreparedLootBodies", PreparedLootBodies, visit);
}
