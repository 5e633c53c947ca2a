/*
 * Keeps a tally of armor pieces that moves only across the game's own events, so a difference seen
 * by Judge arose outside them. Start takes the baseline; afterwards BeforeGameEvents and
 * AfterGameEvents work as a pair around each game step, the first taking a snapshot of the
 * holdings and the second folding the change into expected_. Spares are read from the console
 * lines ahead of each snapshot. The two free functions at the end keep no state: they look at the
 * world as it stands and describe the first offence they meet, or return nothing.
 */
#include "Latency.h"

#include "ConsoleParser.h"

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

// True for armor the ledger leaves out: only pieces for which this answers false are counted or
// credited as spares.
bool ItemLedger::Own(const RE::TESForm* armor) const {
    return world_.FormHasKeyword(armor, "QVDontStripThis") ||
           world_.FormHasKeyword(armor, "QVThisIsForToggle");
}

// Each counted armor gets an entry even at zero pieces, so Judge still sees an armor whose last
// piece is gone. Two pieces dropped and two holders with 1 and 3 give 6.
std::map<const RE::TESForm*, std::int64_t> ItemLedger::Count(const Holding& held) const {
    std::map<const RE::TESForm*, std::int64_t> counts;
    for (RE::TESForm* armor : world_.Armors()) {
        if (!Own(armor)) {
            counts[armor] = world_.Dropped(armor);
        }
    }
    for (const auto& [key, pieces] : held) {
        if (const auto count = counts.find(key.second); count != counts.end()) {
            count->second += pieces;
        }
    }
    return counts;
}

// The plug-in's additem of a character's armor onto a character is a spare; onto the player it is half
// of a move.
void ItemLedger::ReadSpares() {
    const auto& console = world_.Console();
    // The read position outlives the call, so each line is credited once; reading it again would
    // double the spares.
    for (; consoleRead_ < console.size(); ++consoleRead_) {
        const ConsoleRecord& record = console[consoleRead_];
        const ParseResult parsed = record.rejected ? ParseResult{} : ParseConsoleLine(record.line);
        if (!parsed.command || !parsed.command->reference || parsed.command->function != "additem" ||
            parsed.command->referenceFormID == RE::kPlayerFormID) {
            continue;
        }
        const RE::TESForm* armor = world_.FindForm(ArgFormID(*parsed.command, 0));
        if (armor && armor->formType == RE::FormType::kArmor && !Own(armor)) {
            madeSpares_[{parsed.command->referenceFormID, armor}] += ArgInt(*parsed.command, 1);
        }
    }
}

// With before_ and heldBefore_ empty, the closing AfterGameEvents adds the whole present count to
// zero and finds no holder that lost anything, which makes expected_ the baseline. Earlier console
// lines are skipped because their pieces are already in that count.
void ItemLedger::Start() {
    before_.clear();
    heldBefore_.clear();
    expected_.clear();
    spares_.clear();
    madeSpares_.clear();
    consoleRead_ = world_.Console().size();
    AfterGameEvents();
}

// The spares must be read before the events run, since AfterGameEvents draws on madeSpares_ when a
// holder loses pieces.
void ItemLedger::BeforeGameEvents() {
    ReadSpares();
    heldBefore_ = world_.ArmorHoldings();
    before_ = Count(heldBefore_);
}

void ItemLedger::AfterGameEvents() {
    const Holding held = world_.ArmorHoldings();
    auto pieces = [](const Holding& holding, const Holding::key_type& key) -> std::int64_t {
        const auto found = holding.find(key);
        return found != holding.end() ? found->second : 0;
    };
    for (const auto& [armor, count] : Count(held)) {
        const Holding::key_type player{RE::kPlayerFormID, armor};
        // Compared per armor, not per transfer: once the player has gained a piece of this armor,
        // every other holder's loss of it in the same step is treated as taken by the player.
        const bool playerGained = pieces(held, player) > pieces(heldBefore_, player);
        std::int64_t sparesGone = 0;
        for (const auto& [key, before] : heldBefore_) {
            const std::int64_t after = pieces(held, key);
            if (key.second != armor || key.first == RE::kPlayerFormID || after >= before) {
                continue;
            }
            // At most all but one of a holder's pieces can be spares: going from 3 to 2 allows 1,
            // from 2 to 0 also 1, from 1 to 0 none.
            if (playerGained) {
                // Taken from a holder of two or more, a piece may be a spare: then the plug-in rightly
                // deletes its twin, or the player takes both, the one case of more than there was.
                spares_[armor] += before >= 2 ? std::min(before - after, before - 1) : 0;
                continue;
            }
            // Pieces that leave the world with their holder are its spares first.
            std::int64_t& made = madeSpares_[key];
            // Capped by the spares still credited to this holder, and used up here so that a later
            // loss cannot claim them again.
            const std::int64_t gone = std::min(made, before - after);
            made -= gone;
            sparesGone += gone;
        }
        // Spares given between game events never entered expected_, so their loss is added back.
        // With 2 pieces expected, one on a character who then got 2 spares, losing that holder's 3
        // gives 2 - 3 + 2 = 1, the piece that remains elsewhere.
        expected_[armor] = std::max<std::int64_t>(0, expected_[armor] + count - before_[armor] + sparesGone);
    }
}

// Changes nothing, so it can be asked repeatedly. Uncertain spares widen the tolerance both ways:
// with 2 pieces expected and 1 spare, a count of 1 passes and 0 is a loss, while the player may
// hold 3 but not 4.
std::optional<std::string> ItemLedger::Judge() const {
    const Holding holdings = world_.ArmorHoldings();
    for (const auto& [armor, count] : Count(holdings)) {
        const auto expected = expected_.find(armor);
        const std::int64_t pieces = expected != expected_.end() ? expected->second : 0;
        const auto spare = spares_.find(armor);
        const std::int64_t spares = spare != spares_.end() ? spare->second : 0;
        if (count < pieces - spares) {
            return fmt::format("{} piece(s) of {} left the world without the player taking them ({} of {})",
                               pieces - count, world_.Describe(armor), count, pieces);
        }
        const auto player = holdings.find({RE::kPlayerFormID, armor});
        const std::int64_t held = player != holdings.end() ? player->second : 0;
        if (held > pieces + spares) {
            return fmt::format("the player holds {} piece(s) of {}, of which the world had {}", held,
                               world_.Describe(armor), pieces);
        }
    }
    return std::nullopt;
}

// Passes over the player, dead references and those without a parent cell. Each open menu excuses
// only its own keywords, so QVCorpseCheckReady, for one, is reported whatever is open.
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

// Without a player, or while the menu is open, there is nothing to judge. A dummy the world has no
// form for is skipped.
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
