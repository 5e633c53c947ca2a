#include "Latency.h"

#include <algorithm>
#include <fmt/format.h>

namespace sim {
namespace {

// The answer keywords and the pickpocket marks: passing states of one route, never a lasting one.
constexpr const char* kPassingKeywords[] = {
    "QVCandidateCheckReady", "QVConditionOK",        "QVConditionNG",     "QVConditionShouldShowSuit",
    "QVIAMSpeaker",          "QVPickpocketCloth",    "QVPickpocketHat",   "QVPickpocketSpacesuit",
    "QVPickpocketHelmet",    "QVPickpocketBackpack", "QVPickpocketStart", "QVPickpocketDone",
    "QVCorpseCheckReady",    "QVTemparetureLow",     "QVTemparetureHigh", "QVConditionSealed",
};

constexpr const char* kPickpocketDummies[] = {"Dummy_Cloth_for_PickPocket", "Dummy_Hat_for_PickPocket",
                                              "Dummy_Spacesuit_for_PickPocket", "Dummy_Helmet_for_PickPocket",
                                              "Dummy_Backpack_for_PickPocket"};

} // namespace

bool ItemLedger::Own(const RE::TESForm* armor) const {
    return world_.FormHasKeyword(armor, "QVDontStripThis") ||
           world_.FormHasKeyword(armor, "QVThisIsForToggle");
}

std::map<const RE::TESForm*, std::int64_t> ItemLedger::Count() const {
    std::map<const RE::TESForm*, std::int64_t> counts;
    const auto refs = world_.References();
    for (RE::TESForm* armor : world_.Armors()) {
        if (Own(armor)) {
            continue;
        }
        std::int64_t& count = counts[armor];
        count = world_.Dropped(armor);
        for (RE::TESObjectREFR* ref : refs) {
            count += world_.ItemCount(ref, armor);
        }
    }
    return counts;
}

void ItemLedger::Start() {
    before_.clear();
    heldBefore_.clear();
    expected_.clear();
    spares_.clear();
    AfterGameEvents();
}

void ItemLedger::BeforeGameEvents() {
    before_ = Count();
    heldBefore_ = Held();
}

ItemLedger::Holding ItemLedger::Held() const {
    Holding held;
    const auto armors = world_.Armors();
    for (RE::TESObjectREFR* ref : world_.References()) {
        for (RE::TESForm* armor : armors) {
            if (const std::uint32_t count = world_.ItemCount(ref, armor)) {
                held[{ref, armor}] = count;
            }
        }
    }
    return held;
}

void ItemLedger::AfterGameEvents() {
    const auto held = Held();
    const RE::PlayerCharacter* player = world_.Player();
    for (const auto& [armor, count] : Count()) {
        // Pieces freed with their holder may include spares the ledger never expected.
        expected_[armor] = std::max<std::int64_t>(0, expected_[armor] + count - before_[armor]);
        // A piece the player takes from a holder of two or more may be a spare, and then the plug-in
        // rightly deletes its twin (or the player takes both, the one case of more than there was).
        const bool playerGained =
            player && held.count({player, armor}) && held.at({player, armor}) > heldBefore_[{player, armor}];
        for (const auto& [key, before] : heldBefore_) {
            if (key.second != armor || key.first == player || !playerGained) {
                continue;
            }
            const auto now = held.find(key);
            const std::int64_t after = now != held.end() ? now->second : 0;
            if (after < before && before >= 2) {
                spares_[armor] += std::min(before - after, before - 1);
            }
        }
    }
}

std::optional<std::string> ItemLedger::Judge() const {
    const RE::PlayerCharacter* player = world_.Player();
    for (const auto& [armor, count] : Count()) {
        const auto expected = expected_.find(armor);
        const std::int64_t pieces = expected != expected_.end() ? expected->second : 0;
        const auto spare = spares_.find(armor);
        const std::int64_t spares = spare != spares_.end() ? spare->second : 0;
        if (count < pieces - spares) {
            return fmt::format("{} piece(s) of {} left the world without the player taking them ({} of {})",
                               pieces - count, world_.Describe(armor), count, pieces);
        }
        const std::int64_t held = player ? world_.ItemCount(player, armor) : 0;
        if (held > pieces + spares) {
            return fmt::format("the player holds {} piece(s) of {}, of which the world had {}", held,
                               world_.Describe(armor), pieces);
        }
    }
    return std::nullopt;
}

std::optional<std::string> LeftoverKeyword(const World& world) {
    const bool dialogue = world.MenuOpen("DialogueMenu");
    const bool pickpocket = world.MenuOpen("PickpocketMenu");
    for (RE::TESObjectREFR* ref : world.References()) {
        if (ref == world.Player() || world.IsDeadReference(ref) || !ref->parentCell) {
            continue;
        }
        for (const std::string keyword : kPassingKeywords) {
            // An open dialogue may still own its partner's mark and answers, whoever the partner is.
            if (dialogue && (keyword == "QVIAMSpeaker" || keyword.starts_with("QVCandidate") ||
                             keyword.starts_with("QVCondition"))) {
                continue;
            }
            if (pickpocket && keyword.starts_with("QVPickpocket")) {
                continue;
            }
            if (world.RefHasKeyword(ref, keyword)) {
                return fmt::format("{} still carries {} after it left every route", world.Describe(ref),
                                   keyword);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> DummyWithPlayer(const World& world) {
    const RE::PlayerCharacter* player = world.Player();
    if (!player || world.MenuOpen("PickpocketMenu")) {
        return std::nullopt;
    }
    for (const char* name : kPickpocketDummies) {
        const RE::TESForm* dummy = world.FindForm(std::string(name));
        if (dummy && world.ItemCount(player, dummy) > 0) {
            return fmt::format("the player keeps {} after the pickpocket menu has closed",
                               world.Describe(dummy));
        }
    }
    return std::nullopt;
}

} // namespace sim
