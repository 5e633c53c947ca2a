// The game console and the companion script zzQuorvane as the plug-in relies on
// them: each accepted line is answered by a change of the world at the next
// boundary, each other line is rejected and fails the run.
#include "FormRecord.h"
#include "World.h"

#include <fmt/format.h>

namespace sim {
namespace {

bool NamesReference(const ConsoleCommand& command) {
    return command.function != "zzQuorvane.PrintMessage" && command.function != "debug.messagebox";
}

bool NamesArmor(const ConsoleCommand& command) {
    return command.function == "zzQuorvane.UnequipItem2" || command.function == "zzQuorvane.DropObject2" ||
           command.function == "zzQuorvane.ChangingCorpse" ||
           command.function == "zzQuorvane.StealItemFromOtherInventory";
}

} // namespace

void World::Execute(const char* text) {
    std::lock_guard lock(mutex_);
    const std::string line = text ? text : "";
    const std::uint64_t pass = frame_ ? frame_ - 1 : 0;
    ParseResult parsed = ParseConsoleLine(line);
    std::string reason = parsed.command ? CheckTargets(*parsed.command) : parsed.error;
    console_.push_back(ConsoleRecord{pass, line, !reason.empty(), reason});
    Note("console: " + line);
    if (!reason.empty()) {
        Violation(fmt::format("console rejected the line \"{}\": {}", line, reason));
        return;
    }
    if (const std::string impossible = Impossible(*parsed.command); !impossible.empty()) {
        console_.back().rejected = true;
        console_.back().reason = impossible;
        Violation(impossible);
        return;
    }
    ConsoleCommand command = std::move(*parsed.command);
    pending_.emplace_back([this, command] { Apply(command); });
}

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
    if (command.function == "EquipItem" && item->formType != RE::FormType::kArmor) {
        return fmt::format("EquipItem of {}, which is not an armor, on {}", Describe(item), Describe(ref));
    }
    if ((command.function == "additem" || command.function == "RemoveItem") && ArgInt(command, 1) < 1) {
        return fmt::format("{} of {} on {} with the count {}: a count below 1", command.function,
                           Describe(item), Describe(ref), ArgInt(command, 1));
    }
    return "";
}

void World::ClearKeywords(RE::TESObjectREFR* ref, std::initializer_list<const char*> editorIDs) {
    for (const char* name : editorIDs) {
        RE::TESForm* keyword = FindForm(std::string(name));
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
        if (ItemCount(ref, item) == 0) {
            AddItem(ref, item, 1, false);
            Note(fmt::format("    + item {} x1 to {}", Describe(item), Describe(ref)));
        }
        Equip(ref, item, true);
        Note("    + equip " + what);
    }
}

void World::ApplyScript(const ConsoleCommand& command) {
    const std::string& fn = command.function;
    if (!NamesReference(command)) {
        return;
    }
    auto* ref = static_cast<RE::TESObjectREFR*>(FindForm(ArgFormID(command, 0)));
    if (!ref || !IsLive(ref)) {
        return;
    }
    const ScriptAnswers answers = Record(ref)->answers;
    auto add = [this, ref](const char* name) {
        RE::TESForm* keyword = FindForm(std::string(name));
        if (!IsLive(ref) || !keyword || keyword->formType != RE::FormType::kKeyword) {
            return;
        }
        AddRefKeyword(ref, static_cast<RE::BGSKeyword*>(keyword));
        Note(fmt::format("    + keyword {} on {}", name, Describe(ref)));
        if (std::string_view(name) == "QVCandidateCheckReady" ||
            std::string_view(name) == "QVCorpseCheckReady") {
            checkAnswers_.push_back({frame_ ? frame_ - 1 : 0, ref->formID});
        }
    };
    auto* armor =
        NamesArmor(command) ? static_cast<RE::TESBoundObject*>(FindForm(ArgFormID(command, 1))) : nullptr;

    if (fn == "zzQuorvane.AddKeywordForCandidates" || fn == "zzQuorvane.AddKeywordForLoot") {
        if (answers.verdict == Answer::kNever) {
            return;
        }
        Later(answers.delay, [add, answers] {
            add("QVCandidateCheckReady");
            add(answers.verdict == Answer::kOK ? "QVConditionOK" : "QVConditionNG");
            if (answers.showSuit) {
                add("QVConditionShouldShowSuit");
            }
        });
    } else if (fn == "zzQuorvane.RemoveCandidateKeywords") {
        ClearKeywords(
            ref, {"QVCandidateCheckReady", "QVConditionOK", "QVConditionNG", "QVConditionShouldShowSuit"});
    } else if (fn == "zzQuorvane.SetKeywordDialogTarget") {
        if (ref == dialoguePartner_ && MenuOpen("DialogueMenu")) {
            add("QVIAMSpeaker");
        }
    } else if (fn == "zzQuorvane.AddKeywordForCorpses") {
        if (answers.verdict == Answer::kNever) {
            return;
        }
        Later(answers.delay, [add, answers] {
            add("QVCorpseCheckReady");
            if (answers.temperature != Temperature::kNormal) {
                add(answers.temperature == Temperature::kLow ? "QVTemparetureLow" : "QVTemparetureHigh");
            }
            if (answers.sealed) {
                add("QVConditionSealed");
            }
            if (answers.showSuit) {
                add("QVConditionShouldShowSuit");
            }
        });
    } else if (fn == "zzQuorvane.RemoveCorpseKeywords") {
        ClearKeywords(ref, {"QVCorpseCheckReady", "QVTemparetureLow", "QVTemparetureHigh",
                            "QVTemparetureNormal", "QVConditionSealed", "QVConditionShouldShowSuit"});
    } else if (fn == "zzQuorvane.UnequipItem2") {
        Equip(ref, armor, false);
        Note(fmt::format("    - equip {} on {}", Describe(armor), Describe(ref)));
    } else if (fn == "zzQuorvane.DropObject2") {
        const std::uint32_t removed = RemoveItem(ref, armor, 1);
        Note(fmt::format("    - item {} x{} dropped by {}", Describe(armor), removed, Describe(ref)));
    } else if (fn == "zzQuorvane.QVAddKeywordFromSFSE" || fn == "zzQuorvane.QVRemoveKeywordFromSFSE") {
        RE::TESForm* keyword = FindForm(command.args[1]);
        if (!keyword || keyword->formType != RE::FormType::kKeyword) {
            Note(fmt::format("    (no keyword {}: the script does nothing)", command.args[1]));
        } else if (fn == "zzQuorvane.QVAddKeywordFromSFSE") {
            add(command.args[1].c_str());
        } else {
            ClearKeywords(ref, {command.args[1].c_str()});
        }
    } else if (fn == "zzQuorvane.ChangingCorpse") {
        if (ItemCount(ref, armor) == 0) {
            AddItem(ref, armor, 1, false);
        }
        // The script puts the suit on as EquipItem would, so it takes its slots too.
        Equip(ref, armor, true);
        Note(fmt::format("    + equip {} on {}", Describe(armor), Describe(ref)));
    } else if (fn == "zzQuorvane.StealItemFromOtherInventory") {
        if (RemoveItem(ref, armor, 1) == 1 && player_) {
            AddItem(player_, armor, 1, false);
            Note(fmt::format("    + item {} x1 moved from {} to the player", Describe(armor), Describe(ref)));
        }
    } else if (fn == "zzQuorvane.RemovePickpocketKeywords") {
        ClearKeywords(ref,
                      {"QVPickpocketCloth", "QVPickpocketHat", "QVPickpocketSpacesuit", "QVPickpocketHelmet",
                       "QVPickpocketBackpack", "QVPickpocketDone", "QVPickpocketStart"});
    }
}

} // namespace sim
