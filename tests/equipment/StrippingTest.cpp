/*
 * Checks the two ways of taking worn armor off a character by the console commands they issue and
 * the log lines they write. DropEquipItems turns a strippable piece into one script call, with the
 * settings choosing the function and its arguments. StealEquipArmors unequips the pieces, gives
 * them to the player and removes them from the body. Both pass over unworn armor and the dummy
 * suit, so the tests put such pieces on the character next to those that must be taken.
 */
#include "equipment/Stripping.h"

#include "equipment/Looting.h"
#include "support/TestWorld.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

class Stripping : public StrippingWorld {
  protected:
    std::string Hex(const RE::TESForm* form) { return fmt::format("0x{:x}", form->formID); }
    // The cgf script calls carry form IDs in decimal, while the log and the plain console commands
    // use the form from Hex.
    std::string Dec(const RE::TESForm* form) { return std::to_string(form->formID); }
};

struct DropCase {
    // Chooses the script function: true expects DropObject2, false UnequipItem2. The timer and
    // canSteal go through as the last two arguments in either case.
    bool dropping;
    bool canSteal;
    std::int32_t timer;
    std::string expectedCall; // with {} for the character and {} for the armor
};

TEST_F(Stripping, DropEquipItemsAsksTheScriptOncePerStrippableWornArmor) {
    const std::vector<DropCase> cases{
        {true, false, 10, "cgf \"zzQuorvane.DropObject2\" \"{}\" \"{}\" \"10\" \"false\""},
        {false, false, 10, "cgf \"zzQuorvane.UnequipItem2\" \"{}\" \"{}\" \"10\" \"false\""},
        {true, true, 0, "cgf \"zzQuorvane.DropObject2\" \"{}\" \"{}\" \"0\" \"true\""},
    };
    RE::TESObjectARMO* dummy = game.Armor("Dummy_Normal_Clothes", {"QVDontStripThis"});
    RE::TESObjectARMO* jacket = Clothes("Jacket");
    RE::TESObjectARMO* crowd = Clothes("Outfit_Crowd_Miner");
    RE::TESObjectARMO* carried = Clothes("Spare");
    RE::TESObjectREFR* npc = game.Character("Npc", room);
    game.Give(npc, dummy);
    game.Give(npc, jacket);
    game.Give(npc, crowd);
    game.Give(npc, carried, 1, false);

    for (const DropCase& entry : cases) {
        game.ClearConsole();
        log.Clear();
        Stored(kEnableDroppingItems) = entry.dropping;
        Stored(kCanStealDroppedItem) = entry.canSteal;
        Stored(kTakingBackEquipmentTimer) = entry.timer;
        DropEquipItems(npc);
        // ElementsAre demands exactly one line for four armors, so the dummy, the crowd outfit and
        // the unworn spare must cause no call. fmt::runtime is needed because the pattern comes
        // from the table and is not a compile-time constant.
        EXPECT_THAT(game.Console(),
                    ElementsAre(fmt::format(fmt::runtime(entry.expectedCall), Dec(npc), Dec(jacket))));
        EXPECT_TRUE(log.Contains("DropEquipItems: start: " + Hex(npc) + ":Npc"));
        EXPECT_TRUE(
            log.Contains("  Skip. This item is for crowd race.: " + Hex(crowd) + ", Outfit_Crowd_Miner"));
        EXPECT_TRUE(log.Contains("  Equipped:" + Hex(jacket) + ": Jacket"));
        EXPECT_TRUE(log.Contains("DropEquipItems: finish " + Hex(npc) + ":Npc"));
    }
    // A null character adds nothing, so the console still holds the one line of the last case.
    DropEquipItems(nullptr);
    EXPECT_EQ(game.Console().size(), 1u);
}

// The crowd check is case-sensitive: "Outfit_Crowd_Miner" is skipped, "Outfit_crowded_bar" is not.
// No setting is stored here, so the expected line relies on dropping on, timer 10 and no stealing
// as starting values.
TEST_F(Stripping, LowerCaseCrowdIsNotACrowdItem) {
    RE::TESObjectARMO* armor = Clothes("Outfit_crowded_bar");
    RE::TESObjectREFR* npc = game.Character("Npc", room);
    game.Give(npc, armor);
    DropEquipItems(npc);
    EXPECT_THAT(game.Console(),
                ElementsAre(fmt::format("cgf \"zzQuorvane.DropObject2\" \"{}\" \"{}\" \"10\" \"false\"",
                                        Dec(npc), Dec(armor))));
}

TEST_F(Stripping, StealEquipArmorsMovesWornArmorToThePlayer) {
    RE::TESObjectARMO* dummy = game.Armor("Dummy_Normal_Clothes", {"QVDontStripThis"});
    // Unlike DropEquipItems, this route takes a crowd outfit too.
    RE::TESObjectARMO* crowd = Clothes("Outfit_Crowd_Miner");
    RE::TESObjectARMO* helmet = game.Armor("Helmet", {"ArmorTypeSpacesuitHelmet"});
    RE::TESObjectARMO* carried = Clothes("Spare");
    RE::TESObjectREFR* body = game.Character("Body", room);
    game.Kill(body);
    game.Give(body, dummy);
    game.Give(body, crowd);
    game.Give(body, helmet, 2);
    game.Give(body, carried, 1, false);

    StealEquipArmors(body, game.Player());

    // Per armor the commands come together and in this order, one piece given per piece taken
    // (the body was never prepared for looting); the armors' order is the map's.
    const std::string from = Hex(body) + ".";
    const std::vector<std::string> console = game.Console();
    // The crowd outfit gives three lines (unequip, one additem, remove), the helmet held twice
    // gives four.
    ASSERT_EQ(console.size(), 7u);
    for (const auto& [armor, count] : {std::pair{crowd, 1}, std::pair{helmet, 2}}) {
        const auto first = std::find(console.begin(), console.end(), from + "UnequipItem " + Hex(armor));
        ASSERT_NE(first, console.end());
        ASSERT_LE(first + 2 + count, console.end());
        for (int piece = 1; piece <= count; ++piece) {
            EXPECT_EQ(first[piece], "0x14.additem " + Hex(armor) + " 1");
        }
        EXPECT_EQ(first[1 + count], from + "RemoveItem " + Hex(armor) + " " + std::to_string(count));
    }
    EXPECT_TRUE(log.Contains("  Equipped:Helmet: count:2 from Body(" + Hex(body) + ") to player"));
    EXPECT_EQ(log.Lines().front(), "StealEquipArmors: start");
}

// The loot route's spare is the only piece the player does not receive: the body never had it.
TEST_F(Stripping, StealEquipArmorsGivesEveryPieceButTheSpareOfTheLootRoute) {
    RE::TESObjectARMO* helmet = game.Armor("Helmet", {"ArmorTypeSpacesuitHelmet"});
    RE::TESObjectARMO* jacket = Clothes("Jacket");
    RE::TESObjectREFR* body = game.Character("Body", room);
    game.Kill(body);
    game.Give(body, helmet);
    // Two worn stacks of one count as two pieces, so ReadyForLoot makes no spare of the jacket.
    // The helmet is held once and does get one.
    world.AddStacks(body, jacket, {1, 1}, true);
    ReadyForLoot(body);
    world.Boundary(false);
    game.ClearConsole();

    StealEquipArmors(body, game.Player());
    world.Boundary(false);

    EXPECT_EQ(world.ItemCount(world.Player(), helmet), 1u);
    EXPECT_EQ(world.ItemCount(world.Player(), jacket), 2u);
    EXPECT_EQ(world.ItemCount(body, helmet), 0u);
    EXPECT_EQ(world.ItemCount(body, jacket), 0u);
    // The body's own helmet and the spare go in one command, although the player was given one.
    EXPECT_THAT(game.Console(), Contains(Hex(body) + ".RemoveItem " + Hex(helmet) + " 2"));
}

TEST_F(Stripping, StealEquipArmorsWithoutAPlayerTakesNothing) {
    RE::TESObjectREFR* body = game.Character("Body", room);
    game.Give(body, Clothes("Jacket"));
    StealEquipArmors(body, nullptr);
    EXPECT_THAT(game.Console(), IsEmpty());
    EXPECT_TRUE(log.Contains("StealEquipArmors: finish"));
}

} // namespace
