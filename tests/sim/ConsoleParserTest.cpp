// The sim's console must accept exactly what the plug-in sends and reject the
// rest, or a scenario could pass on a line the game would not run.
#include "ConsoleParser.h"

#include "BoundWorld.h"
#include "Utility/ConsoleCommands.h"

#include <gtest/gtest.h>

namespace {

// One accepted line and the parts it must be split into. Arguments are compared as text: the
// surrounding quotes are gone, but 0x3f, -1 and 0.5 keep the spelling they had in the line.
struct GoodLine {
    const char* line;
    const char* function;
    std::vector<std::string> args;
};

// Covers both forms: a hexadecimal reference, a dot and a command, or cgf with a quoted function
// name and its arguments. Quoting depends on the function: RemoveCorpseKeywords takes a bare 20,
// while the other script calls here take quoted values. An empty quoted text still counts as one
// argument, so debug.messagebox yields a list holding one empty string, not an empty list.
TEST(ConsoleParser, ReadsEveryFormThePluginWrites) {
    const GoodLine cases[] = {
        {"0x14.RemoveItem 0x3f 99", "RemoveItem", {"0x3f", "99"}},
        {"0x100001.additem 0x200001 1", "additem", {"0x200001", "1"}},
        {"0x100001.UnequipItem 0x200001", "UnequipItem", {"0x200001"}},
        {"0x100001.EquipItem 0x900001", "EquipItem", {"0x900001"}},
        {R"(cgf "zzQuorvane.AddKeywordForCandidates" "1048577" "false" "true")",
         "zzQuorvane.AddKeywordForCandidates",
         {"1048577", "false", "true"}},
        {R"(cgf "zzQuorvane.RemoveCorpseKeywords" 20)", "zzQuorvane.RemoveCorpseKeywords", {"20"}},
        {R"(cgf "zzQuorvane.UnequipItem2" "20" "63" "10" "false")",
         "zzQuorvane.UnequipItem2",
         {"20", "63", "10", "false"}},
        {R"(cgf "zzQuorvane.ChangingCorpse" "20" "63" "-1" "3")",
         "zzQuorvane.ChangingCorpse",
         {"20", "63", "-1", "3"}},
        {R"(cgf "zzQuorvane.PlayEffect" "20" "0026319b" "0.5")",
         "zzQuorvane.PlayEffect",
         {"20", "0026319b", "0.5"}},
        {R"(cgf "zzQuorvane.QVAddKeywordFromSFSE" "20" "QVStateLooted")",
         "zzQuorvane.QVAddKeywordFromSFSE",
         {"20", "QVStateLooted"}},
        {R"(cgf "zzQuorvane.PrintMessage" "a text_ with: marks")",
         "zzQuorvane.PrintMessage",
         {"a text_ with: marks"}},
        {R"(cgf "debug.messagebox" "")", "debug.messagebox", {""}},
    };
    for (const auto& c : cases) {
        const sim::ParseResult result = sim::ParseConsoleLine(c.line);
        // An ASSERT, because the checks after it dereference the command; a refused line ends the
        // test here and prints the parser's own reason.
        ASSERT_TRUE(result.command) << c.line << ": " << result.error;
        EXPECT_EQ(result.command->function, c.function) << c.line;
        EXPECT_EQ(result.command->args, c.args) << c.line;
    }
    // The loop compares only function and arguments, so the reference is checked once here: the
    // prefix 0x14 must come back as the number 20.
    EXPECT_EQ(sim::ParseConsoleLine("0x14.RemoveItem 0x3f 99").command->referenceFormID, 0x14u);
}

// Many rows differ from an accepted line in a single detail, so a parser that grew more lenient
// about spacing, letter case, quoting, leading zeros or argument counts fails on the row for that
// detail.
TEST(ConsoleParser, RejectsWhatThePluginNeverWrites) {
    const char* cases[] = {
        "",
        "player.additem 0x3f 1",                                       // not a form ID
        "0x14.AddItem 0x3f 1",                                         // the game's case is "additem"
        "0x14.additem 0x3f",                                           // count missing
        "0x14.additem 0x3F 1",                                         // upper-case hexadecimal
        "0x014.UnequipItem 0x3f",                                      // leading zero
        "0x14.UnequipItem 0x3f 1",                                     // one argument too many
        "0x14.UnequipItem  0x3f",                                      // two spaces
        "0x14.RemoveItem 63 99",                                       // item in decimal
        "0x14.Kill",                                                   // not a command we send
        R"(cgf "zzQuorvane.Unknown" "20")",                            // unknown function
        R"(cgf "zzQuorvane.AddKeywordForLoot" 20)",                    // must be quoted
        R"(cgf "zzQuorvane.RemoveCorpseKeywords" "20")",               // must not be quoted
        R"(cgf "zzQuorvane.AddKeywordForLoot" "0x14")",                // script calls take decimal
        R"(cgf "zzQuorvane.AddKeywordForLoot" "020")",                 // leading zero
        R"(cgf "zzQuorvane.AddKeywordForLoot" "4294967296")",          // beyond 32 bits
        R"(cgf "zzQuorvane.AddKeywordForCandidates" "20" "1" "true")", // a boolean as a number
        R"(cgf "zzQuorvane.PlayEffect" "20" "0026319b" "0.50")",       // the float is written 0.5
        R"(cgf "zzQuorvane.UnequipItem2" "20" "63" "10")",             // one argument short
        R"(cgf "zzQuorvane.PrintMessage" "unterminated)",
        R"(cgf "zzQuorvane.PrintMessage" "a" "b")",
        R"(cgf "zzQuorvane.PrintMessage" "text"trailing)",
        R"(cgf "zzQuorvane.ChangingCorpse" "20" "63" "-0" "3")",
        R"(cgf zzQuorvane.AddKeywordForLoot "20")",
    };
    for (const char* line : cases) {
        // Only the absence of a command is asked for; the wording of the error may change freely.
        EXPECT_FALSE(sim::ParseConsoleLine(line).command) << "accepted: " << line;
    }
}

// Every command function's line reaches the world's console and is accepted
// there, targets included: the parser and the product agree on every form.
TEST(ConsoleParser, AcceptsEveryLineOfTheCommandFunctions) {
    sim::BoundWorld world;
    world->InstallDataFile();
    auto* cell = world->AddCell("Bar");
    world->CreatePlayer(cell);
    // The explicit ID has to match the literal 0x3f in the calls below, or the world would refuse
    // them for naming an unknown armor.
    auto* armor = world->AddArmor("Outfit", {"ArmorTypeApparelOrNakedBody"}, 0x3f);
    sim::CharacterDescription traits;
    traits.editorID = "Guard";
    traits.formID = 0x100001;
    auto* guard = world->AddCharacter(traits);
    world->AddItem(guard, armor, 1, true);
    const std::uint32_t ref = guard->formID;

    // No Boundary runs before the checks, so the effects of the item commands stay pending.
    // Applied in this order, RemoveItem with 99 would leave the guard without the outfit that the
    // next UnequipItem names, which counts as a violation.
    AddItemCommand(ref, 0x3f);
    RemoveItemCommand(ref, 0x3f, 99);
    UnequipItemCommand(ref, 0x3f);
    EquipItemCommand(ref, 0x3f);
    CallAddKeywordForCandidates(ref, false);
    CallSetKeywordDialogTarget(ref);
    CallRemoveCandidateKeywords(ref);
    CallAddKeywordForLoot(ref);
    CallAddKeywordForCorpses(ref);
    CallUnequipItem2(ref, 0x3f, 10, false);
    CallDropObject2(ref, 0x3f, -1, true);
    CallQVAddKeywordFromSFSE(ref, "QVStateLooted");
    CallQVRemoveKeywordFromSFSE(ref, "QVStateLooted");
    CallPlayEffect(ref, "0026319b");
    CallRemoveCorpseKeywords(ref);
    CallChangingCorpse(ref, 0x3f, -1, 3);
    CallStealItemFromOtherInventory(ref, 0x3f);
    CallRemovePickpocketKeywords(ref);
    CallPrintMessage("ERROR::a message_ with marks");
    CallDebugMessageBox("ERROR::another_");

    // Twenty calls, one line each. Without this count, a command function that sent nothing would
    // go unnoticed, since the loop sees only the lines that arrived.
    ASSERT_EQ(world->Console().size(), 20u);
    for (const auto& record : world->Console()) {
        EXPECT_FALSE(record.rejected) << record.line << ": " << record.reason;
    }
    EXPECT_TRUE(world->Violations().empty());
}

// Here the lines are well formed and it is the world that refuses them, because a form they name
// does not exist in it.
TEST(Console, RejectsALineNamingAReferenceThatDoesNotExist) {
    sim::BoundWorld world;
    world->CreatePlayer(world->AddCell("Bar"));
    world->AddArmor("Outfit", {}, 0x3f);
    // Armor 0x3f exists, so the unknown reference is the only reason to refuse this line.
    UnequipItemCommand(0x123456, 0x3f);
    CallAddKeywordForLoot(0x123456);
    CallUnequipItem2(RE::kPlayerFormID, 0x777, 10, false); // no such armor
    ASSERT_EQ(world->Console().size(), 3u);
    for (const auto& record : world->Console()) {
        EXPECT_TRUE(record.rejected) << record.line;
    }
    // A refused line is recorded twice, on the console and as a violation, so a scenario that
    // sends one fails even if it never looks at the console.
    EXPECT_EQ(world->Violations().size(), 3u);
}

} // namespace
