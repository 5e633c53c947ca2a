// docs/compatibility.md tells players and maintainers which game facts the plug-in
// relies on and why we believe them; the table there must say what the code does.
#include "host/GameTypes.h"

#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// The game's classes derive from one another, so offsetof is conditionally supported on
// them; GCC and Clang give it the meaning the layout checks of GameTypes.h rely on too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
std::map<std::string, std::size_t> CodeFacts() {
    using namespace RE;
    // The keys are the names in the first column of the document and are compared as whole
    // strings, so renaming one here means renaming its row too. TESForm.keywordForm is measured on
    // TESObjectARMO, since offsetof needs a class that holds the member. Slot facts are indices,
    // not byte offsets: ProcessEvent's byte offset is divided by the pointer size, so 8 bytes
    // would become slot 1 on a 64-bit build.
    return {
        {"TESForm.size", sizeof(TESForm)},
        {"TESForm.vtable", offsetof(TESForm, vtable)},
        {"TESForm.formID", offsetof(TESForm, formID)},
        {"TESForm.formType", offsetof(TESForm, formType)},
        {"TESForm.keywordForm", offsetof(TESObjectARMO, keywordForm)},
        {"TESObjectWEAP.keywordForm", offsetof(TESObjectWEAP, keywordForm)},
        {"BGSKeywordForm.size", sizeof(BGSKeywordForm)},
        {"BGSKeywordForm.keywords", offsetof(BGSKeywordForm, keywords)},
        {"BGSKeywordForm.keywordCount", offsetof(BGSKeywordForm, keywordCount)},
        {"BGSKeywordForm.setCount", offsetof(BGSKeywordForm, setCount)},
        {"BGSKeywordForm.sets", offsetof(BGSKeywordForm, sets)},
        {"TESObjectREFR.size", sizeof(TESObjectREFR)},
        {"TESObjectREFR.position", offsetof(TESObjectREFR, position)},
        {"TESObjectREFR.parentCell", offsetof(TESObjectREFR, parentCell)},
        {"TESObjectREFR.inventory", offsetof(TESObjectREFR, inventory)},
        {"BGSInventoryList.lock", offsetof(BGSInventoryList, lock)},
        {"BGSInventoryList.items", offsetof(BGSInventoryList, items)},
        {"BGSInventoryList.itemCount", offsetof(BGSInventoryList, itemCount)},
        {"BGSInventoryItem.size", sizeof(BGSInventoryItem)},
        {"BGSInventoryItem.object", offsetof(BGSInventoryItem, object)},
        {"BGSInventoryItem.stacks", offsetof(BGSInventoryItem, stacks)},
        {"BGSInventoryItem.stackCount", offsetof(BGSInventoryItem, stackCount)},
        {"BGSInventoryItem.state", offsetof(BGSInventoryItem, state)},
        {"BGSInventoryItem.equippedMask", kInventoryEquippedMask},
        {"BGSInventoryStack.size", sizeof(BGSInventoryStack)},
        {"BGSInventoryStack.count", offsetof(BGSInventoryStack, count)},
        {"BSReadWriteLock.size", sizeof(BSReadWriteLock)},
        {"TESObjectCELL.references", offsetof(TESObjectCELL, references)},
        {"TESObjectCELL.referenceCount", offsetof(TESObjectCELL, referenceCount)},
        {"TESObjectCELL.referencesLock", offsetof(TESObjectCELL, referencesLock)},
        {"PlayerCharacter.rankList", offsetof(PlayerCharacter, rankList)},
        {"FormRankEntry.size", sizeof(FormRankEntry)},
        {"FormRankEntry.rank", offsetof(FormRankEntry, rank)},
        {"FormRankList.count", offsetof(FormRankList, count)},
        {"FormRankList.entries", offsetof(FormRankList, entries)},
        {"slot.GetEditorID", Slot::kGetEditorID},
        {"slot.GetDisplayName", Slot::kGetDisplayName},
        {"slot.GetRace", Slot::kGetRace},
        {"slot.IsDead", Slot::kIsDead},
        {"slot.IsBoundObjectForm", Slot::kIsBoundObjectForm},
        {"slot.GetPlayable", Slot::kGetPlayable},
        {"slot.SetPlayable", Slot::kSetPlayable},
        {"Sink.slot.ProcessEvent",
         offsetof(BSTEventSinkVTable<MenuOpenCloseEvent>, ProcessEvent) / sizeof(void*)},
        {"MenuOpenCloseEvent.menuName", offsetof(MenuOpenCloseEvent, menuName)},
        {"MenuOpenCloseEvent.opening", offsetof(MenuOpenCloseEvent, opening)},
        {"MenuOpenCloseEvent.size", sizeof(MenuOpenCloseEvent)},
        {"GameString.text", kGameStringTextOffset},
        {"GameString.flags", offsetof(GameStringEntry, flags)},
        {"GameString.externalFlag", kGameStringExternal},
        {"GameString.forward", offsetof(GameStringEntry, forward)},
        {"UI.menuOpenCloseSource", offsetof(UI, menuOpenCloseSource)},
        {"FormType.keyword", FormType::kKeyword},
        {"FormType.armor", FormType::kArmor},
        {"FormType.misc", FormType::kMisc},
        {"FormType.weapon", FormType::kWeapon},
        {"FormType.character", FormType::kCharacter},
    };
}
#pragma GCC diagnostic pop

// One parsed row. Its name is the key of the map that holds it, and the evidence is kept as
// written, to be compared with a fixed list.
struct Row {
    std::size_t value;
    std::string evidence;
};

// The rows of the boundary-facts table: "| `name` | 0x.. | evidence |".
std::map<std::string, Row> DocumentedFacts(std::multiset<std::string>& names) {
    // If the document cannot be opened, the loop below reads nothing and the map stays empty,
    // which the test reports through its first assertion.
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/docs/compatibility.md");
    // The whole line has to match: names hold only letters and dots, hex digits are upper case,
    // and single spaces surround the bars. A row with "0x1a" or a trailing space is passed over
    // like the header, and its fact is then reported as having no row.
    const std::regex row(R"(^\| `([A-Za-z.]+)` \| (0x[0-9A-F]+) \| ([^|]+) \|$)");
    std::map<std::string, Row> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // A "### " line does not begin with "## ", so a subheading leaves the table open, while
        // the next heading of level two closes it.
        if (line.rfind("## ", 0) == 0) {
            inTable = line == "## The boundary facts";
        }
        std::smatch match;
        if (inTable && std::regex_match(line, match, row)) {
            // The map below keeps one row for a name, so repeats are counted here; without the
            // multiset a duplicate row would go unnoticed.
            names.insert(match[1]);
            // Base 16 accepts the 0x prefix, so "0x1A" gives 26. When a name occurs twice, the
            // later row replaces the earlier one.
            rows[match[1]] = {std::stoull(match[2].str(), nullptr, 16), match[3]};
        }
    }
    return rows;
}

// The two loops compare in both directions: each fact of the code needs a row with the same value,
// and each row needs a fact in the code.
TEST(CompatibilityDoc, EveryBoundaryFactIsDocumentedWithTheValueTheCodeUses) {
    std::multiset<std::string> names;
    const std::map<std::string, Row> documented = DocumentedFacts(names);
    // Stopping here gives one clear message instead of a failure for each fact.
    ASSERT_FALSE(documented.empty()) << "no table under \"## The boundary facts\" in docs/compatibility.md";
    const std::map<std::string, std::size_t> code = CodeFacts();
    // The evidence column must be exactly one of these texts, so a new kind of evidence has to be
    // added here as well.
    const std::set<std::string> evidence{"the loader's declaration for 1.9.71", "the plug-in's design",
                                         "our choice, unverified"};
    for (const auto& [name, value] : code) {
        const auto row = documented.find(name);
        if (row == documented.end()) {
            // The failure does not end the test, so one run lists each missing row; the loop moves
            // on because there is no row to read.
            ADD_FAILURE() << name << " has no row";
            continue;
        }
        EXPECT_EQ(row->second.value, value) << name;
        EXPECT_EQ(names.count(name), 1U) << name << " has more than one row";
    }
    for (const auto& [name, row] : documented) {
        EXPECT_EQ(code.count(name), 1U) << name << " is documented but the code holds no such fact";
        EXPECT_EQ(evidence.count(row.evidence), 1U)
            << name << ": unknown evidence \"" << row.evidence << "\"";
    }
}

} // namespace
