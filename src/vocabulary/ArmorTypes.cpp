/*
 * Translates between armor keywords, the short type names and the editor IDs of the pickpocket
 * dummies. An armor's type comes from the first matching row of an ordered keyword table, and that
 * name then leads to a dummy through the reverse map or the spelled-out ID. The lists and maps are
 * built on first use and handed out by reference, so they stay valid for later callers.
 */
#include "vocabulary/ArmorTypes.h"

#include "Utility/Lookups.h"
#include "host/Operations.h"
#include "vocabulary/EditorIDs.h"

#include <array>
#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace {
// Tried in this order: a head keyword wins over a body keyword, the apparel body over the spacesuit body.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypeKeywords{{
    {armortype::kApparelHead, "Hat"},
    {armortype::kApparelOrNakedBody, "Cloth"},
    {armortype::kSpacesuitBody, "Spacesuit"},
    {armortype::kSpacesuitHelmet, "Helmet"},
    {armortype::kSpacesuitBackpack, "Backpack"},
}};
} // namespace

const std::vector<std::string>& ArmorTypeNames() {
    static const std::vector<std::string> names{"Cloth", "Hat", "Spacesuit", "Helmet", "Backpack"};
    return names;
}

// An armor with both the head and the apparel body keyword gives "Hat". No keyword form and no
// matching keyword both give "ERROR".
std::string GetArmorType(const RE::TESObjectARMO* armor) {
    const RE::BGSKeywordForm* keywords = host::GetKeywordForm(armor);
    if (!keywords) {
        return "ERROR";
    }
    for (const auto& [keyword, type] : kTypeKeywords) {
        if (ContainsKeywordString(keywords, keyword)) {
            return std::string(type);
        }
    }
    return "ERROR";
}

const std::unordered_map<std::string, std::string>& PickpocketDummyTypes() {
    static const std::unordered_map<std::string, std::string> types{
        {std::string(dummy::kClothForPickpocket), "Cloth"},
        {std::string(dummy::kHatForPickpocket), "Hat"},
        {std::string(dummy::kSpacesuitForPickpocket), "Spacesuit"},
        {std::string(dummy::kHelmetForPickpocket), "Helmet"},
        {std::string(dummy::kBackpackForPickpocket), "Backpack"},
    };
    return types;
}

const std::unordered_map<std::string, std::string>& PickpocketDummyNames() {
    static const std::unordered_map<std::string, std::string> names = [] {
        std::unordered_map<std::string, std::string> reversed;
        for (const auto& [editorID, type] : PickpocketDummyTypes()) {
            // Turning the map round loses nothing, as the five types differ: "Hat" leads to
            // "Dummy_Hat_for_PickPocket".
            reversed.emplace(type, editorID);
        }
        return reversed;
    }();
    return names;
}

// Nothing is looked up here: "ERROR" becomes "Dummy_ERROR_for_PickPocket", which is no key of
// PickpocketDummyTypes.
std::string PickpocketDummyNameFor(std::string_view type) {
    return fmt::format("Dummy_{}_for_PickPocket", type);
}
