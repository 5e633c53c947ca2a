// The game console and the companion script zzQuorvane as the plug-in relies on
// them: each accepted line is answered by a change of the world at the next
// boundary, each other line is rejected and fails the run.
#include "FormRecord.h"
#include "World.h"

#include <algorithm>
#include <fmt/format.h>

namespace sim {
namespace {

// Every call but these two is taken to carry a reference's form ID as its first argument. A new
// call without one has to be named here, or CheckTargets will look for a reference in its text.
bool NamesReference(const ConsoleCommand& command) {
    return command.function != "zzQuorvane.PrintMessage" && command.function != "debug.messagebox";
}

// The calls whose second argument is an armor's form ID. ApplyScript looks the armor up only for
// these, so a call that uses it but is left out here would work with a null armor.
bool NamesArmor(const ConsoleCommand& command) {
    return command.function == "zzQuorvane.UnequipItem2" || command.function == "zzQuorvane.DropObject2" ||
           command.function == "zzQuorvane.ChangingCorpse" ||
           command.function == "zzQuorvane.StealItemFromOtherInventory";
}

} // namespace

// Takes a line through three gates: it must parse, its targets must exist, and it must not be one
// the game would never carry out. A line that passes is queued, not applied, so the sender sees no
// change yet. The lock is held throughout, so the record and the queue entry belong together.
void World::Execute(const char* text) {
    std::lock_guard lock(mutex_);
    const std::string line = text ? text : "";
    // One less than the frame counter, held at 0 so that the unsigned value cannot wrap: frame 5
    // gives 4, frame 0 gives 0.
    const std::uint64_t pass = frame_ ? frame_ - 1 : 0;
    ParseResult parsed = ParseConsoleLine(line);
    // An empty reason means accepted, so the parser has to supply an error text whenever it
    // supplies no command; the command is dereferenced below on that basis.
    std::string reason = parsed.command ? CheckTargets(*parsed.command) : parsed.error;
    console_.push_back(ConsoleRecord{pass, line, !reason.empty(), reason});
    Note("console: " + line);
    if (!reason.empty()) {
        Violation(fmt::format("console rejected the line \"{}\": {}", line, reason));
        return;
    }
    if (const std::string impossible = Impossible(*parsed.command); !impossible.empty()) {
        // The line was recorded as accepted above, so its record is amended here.
        console_.back().rejected = true;
        console_.back().reason = impossible;
        Violation(impossible);
        return;
    }
    ConsoleCommand command = std::move(*parsed.command);
    // The command is captured by value because the change runs after this function has returned.
    pending_.emplace_back([this, command] { Apply(command); });
}

// Answers an empty string when the targets exist, otherwise the reason for the rejection. A line
// aimed at a reference needs that reference and a bound item; a script call needs whatever
// NamesReference and NamesArmor say its arguments are.
std::string World::CheckTargets(const ConsoleCommand& command) const {
    auto isReference = [&](RE::FormID id) {
        RE::TESForm* form = FindForm(id);
        const FormRecord* record = form ? Record(form) : nullptr;
        return record && record->reference;
    };
    auto isType = [&](RE::FormID id, std::uint8_t type) {
        RE::TESForm* form = FindForm(id);
        return form && form->formType == type;
    };
    if (command.reference) {
        if (!isReference(command.referenceFormID)) {
            return fmt::format("no reference 0x{:x}", command.referenceFormID);
        }
        RE::TESForm* item = FindForm(ArgFormID(command, 0));
        const FormRecord* record = item ? Record(item) : nullptr;
        // Any bound item will do at this point; that EquipItem needs an armor is left to
        // Impossible.
        return record && record->bound ? "" : fmt::format("no item {}", command.args[0]);
    }
    if (NamesReference(command) && !isReference(ArgFormID(command, 0))) {
        return fmt::format("no reference {}", command.args[0]);
    }
    if (NamesArmor(command) && !isType(ArgFormID(command, 1), RE::FormType::kArmor)) {
        return fmt::format("no armor {}", command.args[1]);
    }
    return "";
}

// Lines the console takes but the game never carries out: they show a fault
// of whoever sent them, not a state of the game.
std::string World::Impossible(const ConsoleCommand& command) const {
    if (!command.reference) {
        return "";
    }
    RE::TESForm* ref = FindForm(command.referenceFormID);
    RE::TESForm* item = FindForm(ArgFormID(command, 0));
    // The item is read without a null check because Execute calls CheckTargets first, under the
    // same lock, and that has already found it.
    if (command.function == "EquipItem" && item->formType != RE::FormType::kArmor) {
        return fmt::format("EquipItem of {}, which is not an armor, on {}", Describe(item), Describe(ref));
    }
    // Apply converts the count to an unsigned number, where -1 would turn into 4294967295 items.
    if ((command.function == "additem" || command.function == "RemoveItem") && ArgInt(command, 1) < 1) {
        return fmt::format("{} of {} on {} with the count {}: a count below 1", command.function,
                           Describe(item), Describe(ref), ArgInt(command, 1));
    }
    return "";
}

void World::ClearKeywords(RE::TESObjectREFR* ref, std::initializer_list<const char*> editorIDs) {
    for (const char* name : editorIDs) {
        RE::TESForm* keyword = FindForm(std::string(name));
        // The type is tested before the cast below, and a keyword the reference does not carry is
        // passed over without a note.
        if (keyword && keyword->formType == RE::FormType::kKeyword && RefHasKeyword(ref, name)) {
            RemoveRefKeyword(ref, static_cast<RE::BGSKeyword*>(keyword));
            Note(fmt::format("    - keyword {} on {}", name, Describe(ref)));
        }
    }
}

void World::Apply(const ConsoleCommand& command) {
    if (!command.reference) {
        ApplyScript(command);
        return;
    }
    // Looked up again by ID, since changes made between the sending of the line and now may have
    // removed either form; in that case the line quietly has no effect.
    auto* ref = static_cast<RE::TESObjectREFR*>(FindForm(command.referenceFormID));
    auto* item = static_cast<RE::TESBoundObject*>(FindForm(ArgFormID(command, 0)));
    if (!ref || !item || !IsLive(ref)) {
        return;
    }
    const std::string what = fmt::format("{} on {}", Describe(item), Describe(ref));
    if (command.function == "additem") {
        const auto count = static_cast<std::uint32_t>(ArgInt(command, 1));
        AddItem(ref, item, count, false);
        Note(fmt::format("    + item {} x{} to {}", Describe(item), count, Describe(ref)));
    } else if (command.function == "RemoveItem") {
        // More than is held takes what there is: the plug-in asks for 99 to mean all.
        const std::uint32_t removed = RemoveItem(ref, item, static_cast<std::uint32_t>(ArgInt(command, 1)));
        // Notes the count really taken, which may be smaller than the one asked for.
        Note(fmt::format("    - item {} x{} from {}", Describe(item), removed, Describe(ref)));
    } else if (command.function == "UnequipItem") {
        // Judged when it is carried out: an earlier line of the same pass may have changed what is held.
        if (ItemCount(ref, item) == 0) {
            Violation(fmt::format("UnequipItem of {} on {}, which does not hold it", Describe(item),
                                  Describe(ref)));
            return;
        }
        Equip(ref, item, false);
        Note("    - equip " + what);
    } else if (command.function == "EquipItem") {
        // Equipping something not held adds one first, whereas unequipping it is a violation.
        if (ItemCount(ref, item) == 0) {
            AddItem(ref, item, 1, false);
            Note(fmt::format("    + item {} x1 to {}", Describe(item), Describe(ref)));
        }
        Equip(ref, item, true);
        Note("    + equip " + what);
    }
}

// The script calls that ApplyScript passes through InOrder, and so the ones a keyword delay
// applies to. The names lack the "zzQuorvane." prefix because KeywordDelay is asked with the
// prefix cut off.
const std::vector<std::string>& KeywordCallNames() {
    static const std::vector<std::string> names = {"QVAddKeywordFromSFSE",     "QVRemoveKeywordFromSFSE",
                                                   "RemoveCandidateKeywords",  "RemoveCorpseKeywords",
                                                   "RemovePickpocketKeywords", "SetKeywordDialogTarget"};
    return names;
}

// The calls that ask the script for a verdict: ApplyScript counts them in Unanswered and answers
// them through Reply.
const std::vector<std::string>& CheckCallNames() {
    static const std::vector<std::string> names = {"AddKeywordForCandidates", "AddKeywordForLoot",
                                                   "AddKeywordForCorpses"};
    return names;
}

// Turns an ID kept by a delayed effect back into a reference, or null when the form is gone or is
// not a reference.
RE::TESObjectREFR* World::LiveReference(RE::FormID formID) const {
    RE::TESForm* form = FindForm(formID);
    const FormRecord* record = form ? Record(form) : nullptr;
    return record && record->reference ? static_cast<RE::TESObjectREFR*>(form) : nullptr;
}

int World::KeywordDelay(RE::TESObjectREFR* ref, const std::string& call) const {
    const auto& delays = Record(ref)->answers.keywordDelay;
    const auto found = delays.find(call);
    return found != delays.end() ? found->second : 0;
}

// Keeps the keyword changes of one reference in the order they were sent, whatever their delays.
// At frame 10 a call with delay 3 is due at 10 + 1 + 3 = 14; a call with delay 0 sent right after
// it gets max(10, 14) = 14 and waits behind it. For that, due_ has to run entries of the same
// frame in the order they were added.
void World::InOrder(RE::TESObjectREFR* ref, int delay, std::function<void(RE::TESObjectREFR*)> effect) {
    const RE::FormID id = ref->formID;
    // A change due at the next frame boundary is seen by the same pass as one made now.
    std::uint64_t& last = keywordDue_[id];
    const std::uint64_t at =
        std::max(delay > 0 ? frame_ + 1 + static_cast<std::uint64_t>(delay) : frame_, last);
    last = at;
    if (at <= frame_) {
        effect(ref);
        return;
    }
    // Keeps the ID instead of the pointer, because the reference may be gone by the time the
    // effect is due.
    due_.emplace(at, [this, id, effect] {
        if (RE::TESObjectREFR* live = LiveReference(id)) {
            effect(live);
        }
    });
}

void World::PutKeyword(RE::TESObjectREFR* ref, const char* name) {
    RE::TESForm* keyword = FindForm(std::string(name));
    if (!IsLive(ref) || !keyword || keyword->formType != RE::FormType::kKeyword) {
        return;
    }
    AddRefKeyword(ref, static_cast<RE::BGSKeyword*>(keyword));
    Note(fmt::format("    + keyword {} on {}", name, Describe(ref)));
    // The two ready keywords mark a finished check, so they are also logged as answers, with the
    // same frame-less-one numbering as the console records.
    if (std::string_view(name) == "QVCandidateCheckReady" || std::string_view(name) == "QVCorpseCheckReady") {
        checkAnswers_.push_back({frame_ ? frame_ - 1 : 0, ref->formID});
    }
}

// Not const: it counts the request in the character's record.
bool World::Unanswered(RE::TESObjectREFR* ref, // NOLINT(readability-make-member-function-const)
                       const std::string& call) {
    FormRecord* record = Record(ref);
    // Counted before the comparison, so requests are numbered from 1: a neverAnswer entry of 2
    // leaves only the second request of that call unanswered. The count also rises when the
    // verdict is kNever.
    const int nth = ++record->requests[call];
    const auto never = record->answers.neverAnswer.find(call);
    return record->answers.verdict == Answer::kNever ||
           (never != record->answers.neverAnswer.end() && never->second == nth);
}

// Schedules the script's answer. The list must not be empty and must begin with the ready keyword,
// and its pointers must outlive the delay, as the string literals passed by ApplyScript do.
void World::Reply(RE::TESObjectREFR* ref, const std::vector<const char*>& keywords) {
    const ScriptAnswers& answers = Record(ref)->answers;
    const RE::FormID id = ref->formID;
    // The script answers after the keyword calls sent before the request have taken effect.
    int delay = answers.delay;
    // With a keyword change due at frame 14 and the counter at 10, an answer delay of 2 is raised
    // to 4.
    if (const auto due = keywordDue_.find(id); due != keywordDue_.end() && due->second > frame_) {
        delay = std::max(delay, static_cast<int>(due->second - frame_));
    }
    const std::string ready = keywords.front();
    // Groups the keywords by how many frames they trail the ready one. If QVConditionOK has a
    // split of 2, group 0 holds the ready keyword and group 2 holds QVConditionOK, run 2 frames
    // later. A split set for the ready keyword itself is ignored.
    std::map<int, std::vector<const char*>> byOffset;
    for (const char* keyword : keywords) {
        const auto split = answers.answerSplit.find(keyword);
        byOffset[keyword != keywords.front() && split != answers.answerSplit.end() ? split->second : 0]
            .push_back(keyword);
    }
    for (const auto& [offset, group] : byOffset) {
        Later(delay + offset, [this, id, group = group, offset = offset, ready] {
            RE::TESObjectREFR* live = LiveReference(id);
            if (!live) {
                return;
            }
            for (const char* keyword : group) {
                // A trailing keyword is reported as a violation and still put on, so the plug-in
                // meets the late answer.
                if (offset > 0) {
                    Violation(fmt::format("the script broke timing rule (b): {} on {} came {} frame(s) after "
                                          "its ready keyword {}",
                                          keyword, Describe(live), offset, ready));
                }
                PutKeyword(live, keyword);
            }
        });
    }
}

// Carries out a script call in one of three ways: checks are answered later through Reply, keyword
// changes go through InOrder, and item changes happen at once. Message calls change nothing in the
// world.
void World::ApplyScript(const ConsoleCommand& command) {
    const std::string& fn = command.function;
    if (!NamesReference(command)) {
        return;
    }
    auto* ref = static_cast<RE::TESObjectREFR*>(FindForm(ArgFormID(command, 0)));
    if (!ref || !IsLive(ref)) {
        return;
    }
    // Cuts "zzQuorvane.AddKeywordForLoot" down to "AddKeywordForLoot", the form in which the
    // scenario's answers name the calls.
    const std::string call = fn.substr(fn.find('.') + 1);
    const ScriptAnswers answers = Record(ref)->answers;
    const int keywordDelay = KeywordDelay(ref, call);
    auto* armor =
        NamesArmor(command) ? static_cast<RE::TESBoundObject*>(FindForm(ArgFormID(command, 1))) : nullptr;

    if (fn == "zzQuorvane.AddKeywordForCandidates" || fn == "zzQuorvane.AddKeywordForLoot") {
        if (Unanswered(ref, call)) {
            return;
        }
        // The ready keyword comes first, as Reply requires. Any verdict other than kOK gives
        // QVConditionNG; kNever has already returned through Unanswered.
        std::vector<const char*> keywords = {
            "QVCandidateCheckReady", answers.verdict == Answer::kOK ? "QVConditionOK" : "QVConditionNG"};
        if (answers.showSuit) {
            keywords.push_back("QVConditionShouldShowSuit");
        }
        Reply(ref, keywords);
    } else if (fn == "zzQuorvane.RemoveCandidateKeywords") {
        InOrder(ref, keywordDelay, [this](RE::TESObjectREFR* r) {
            ClearKeywords(
                r, {"QVCandidateCheckReady", "QVConditionOK", "QVConditionNG", "QVConditionShouldShowSuit"});
        });
    } else if (fn == "zzQuorvane.SetKeywordDialogTarget") {
        InOrder(ref, keywordDelay, [this](RE::TESObjectREFR* r) {
            // Tested when the effect runs, not when the call was sent, so a partner whose dialogue
            // has closed in the meantime gets no keyword.
            if (r == dialoguePartner_ && MenuOpen("DialogueMenu")) {
                PutKeyword(r, "QVIAMSpeaker");
            }
        });
    } else if (fn == "zzQuorvane.AddKeywordForCorpses") {
        if (Unanswered(ref, call)) {
            return;
        }
        std::vector<const char*> keywords = {"QVCorpseCheckReady"};
        // A normal temperature is answered by leaving the temperature keyword out.
        if (answers.temperature != Temperature::kNormal) {
            keywords.push_back(answers.temperature == Temperature::kLow ? "QVTemparetureLow"
                                                                        : "QVTemparetureHigh");
        }
        if (answers.sealed) {
            keywords.push_back("QVConditionSealed");
        }
        if (answers.showSuit) {
            keywords.push_back("QVConditionShouldShowSuit");
        }
        Reply(ref, keywords);
    } else if (fn == "zzQuorvane.RemoveCorpseKeywords") {
        InOrder(ref, keywordDelay, [this](RE::TESObjectREFR* r) {
            ClearKeywords(r, {"QVCorpseCheckReady", "QVTemparetureLow", "QVTemparetureHigh",
                              "QVTemparetureNormal", "QVConditionSealed", "QVConditionShouldShowSuit"});
        });
    } else if (fn == "zzQuorvane.UnequipItem2") {
        Equip(ref, armor, false);
        Note(fmt::format("    - equip {} on {}", Describe(armor), Describe(ref)));
    } else if (fn == "zzQuorvane.DropObject2") {
        const std::uint32_t removed = RemoveItem(ref, armor, 1);
        // Adds what was really removed, so dropping an armor that is not held adds 0.
        dropped_[armor] += removed;
        Note(fmt::format("    - item {} x{} dropped by {}", Describe(armor), removed, Describe(ref)));
    } else if (fn == "zzQuorvane.QVAddKeywordFromSFSE" || fn == "zzQuorvane.QVRemoveKeywordFromSFSE") {
        // The keyword is named by editor ID here, not by form ID, and an unknown one is only
        // noted, not treated as a violation.
        RE::TESForm* keyword = FindForm(command.args[1]);
        if (!keyword || keyword->formType != RE::FormType::kKeyword) {
            Note(fmt::format("    (no keyword {}: the script does nothing)", command.args[1]));
            return;
        }
        const bool adding = fn == "zzQuorvane.QVAddKeywordFromSFSE";
        // The name is copied into the effect, which may run after the command is gone.
        InOrder(ref, keywordDelay, [this, adding, name = command.args[1]](RE::TESObjectREFR* r) {
            if (adding) {
                PutKeyword(r, name.c_str());
            } else {
                ClearKeywords(r, {name.c_str()});
            }
        });
    } else if (fn == "zzQuorvane.ChangingCorpse") {
        if (ItemCount(ref, armor) == 0) {
            AddItem(ref, armor, 1, false);
        }
        // The script puts the suit on as EquipItem would, so it takes its slots too.
        Equip(ref, armor, true);
        Note(fmt::format("    + equip {} on {}", Describe(armor), Describe(ref)));
    } else if (fn == "zzQuorvane.StealItemFromOtherInventory") {
        // The player receives the armor only if one really came off the reference.
        if (RemoveItem(ref, armor, 1) == 1 && player_) {
            AddItem(player_, armor, 1, false);
            Note(fmt::format("    + item {} x1 moved from {} to the player", Describe(armor), Describe(ref)));
        }
    } else if (fn == "zzQuorvane.RemovePickpocketKeywords") {
        InOrder(ref, keywordDelay, [this](RE::TESObjectREFR* r) {
            ClearKeywords(r, {"QVPickpocketCloth", "QVPickpocketHat", "QVPickpocketSpacesuit",
                              "QVPickpocketHelmet", "QVPickpocketBackpack", "QVPickpocketDone",
                              "QVPickpocketStart"});
        });
    }
}

} // namespace sim
