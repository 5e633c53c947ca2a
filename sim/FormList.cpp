/*
 * Prints a table of the forms in a simulated world, one line per form. A first world holds just
 * the built-in forms and is printed whole. When a file is given, a second world is built from its
 * scenario, and the first serves as the baseline that decides which of its forms to list.
 */
#include "FormList.h"

#include "DataFile.h"
#include "Scenario.h"
#include "World.h"

#include <fmt/format.h>
#include <iostream>
#include <iterator>

namespace sim {
namespace {

std::string RecordType(const RE::TESForm* form) {
    switch (form->formType) {
    case RE::FormType::kKeyword:
        return "keyword";
    case RE::FormType::kArmor:
        return "armor";
    case RE::FormType::kWeapon:
        return "weapon";
    case RE::FormType::kMisc:
        return "misc";
    default:
        // The sim gives races and cells no form type of their own: the plug-in never asks theirs.
        return form->formID == RE::kHumanRaceFormID || form->formID == RE::kHumanRaceFormID + 1 ? "race"
                                                                                                : "cell";
    }
}

// Bits are read from the lowest up, so bits 0 and 2 give "body clothing, spacesuit". An empty set
// gives empty text.
std::string SlotNames(std::uint32_t slots) {
    std::string names;
    for (std::uint32_t i = 0; i < std::size(kArmorTypeSlots); ++i) {
        if (slots & (1u << i)) {
            names += (names.empty() ? "" : ", ") + std::string(kArmorTypeSlots[i].slot);
        }
    }
    return names;
}

void Print(const World& world, const RE::TESForm* form) {
    std::string keywords;
    for (const std::string& name : world.KeywordNames(form)) {
        keywords += (keywords.empty() ? "" : " ") + name;
    }
    std::string line =
        fmt::format("{:<34} 0x{:06x}  {:<8} {:<48} {}", world.EditorID(form), form->formID, RecordType(form),
                    keywords.empty() ? "-" : keywords, SlotNames(world.Slots(form)));
    // Slots are the last column, so a form without any would end in the padding of the keyword
    // column.
    line.erase(line.find_last_not_of(' ') + 1);
    std::cout << line << '\n';
}

} // namespace

// The scenario is loaded before anything is printed, so a file that fails to load yields an error
// and no table. A failure while building its world comes after the built-in table is already out.
int ListForms(const std::string& file) {
    Scenario scenario;
    if (!file.empty()) {
        try {
            scenario = LoadScenario(file);
        } catch (const ScenarioError& error) {
            std::cerr << error.what() << '\n';
            return 2;
        }
    }
    World world;
    world.InstallDataFile();
    std::cout << "built-in forms (the races, the game's armor-type keywords, the companion data file):\n";
    for (const RE::TESForm* form : world.Forms()) {
        Print(world, form);
    }
    if (file.empty()) {
        return 0;
    }
    World scenarioWorld;
    try {
        BuildWorld(scenario, scenarioWorld);
    } catch (const std::exception& error) {
        std::cerr << file << ": " << error.what() << '\n';
        return 2;
    }
    std::cout << "\nforms of " << file << ":\n";
    for (const RE::TESForm* form : scenarioWorld.Forms()) {
        const RE::TESForm* same = world.FindForm(scenarioWorld.EditorID(form));
        // A form is listed when its editor ID is new or belongs to a different form ID in the
        // baseline. One that matches on both is left out, even if its keywords differ.
        if (!same || same->formID != form->formID) {
            Print(scenarioWorld, form);
        }
    }
    return 0;
}

} // namespace sim
