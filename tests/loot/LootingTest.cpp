// Spare copies for the loot route and the removal of what the player took.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/LogCapture.h"
#include "config/SettingsState.h"
#include "equipment/Looting.h"
#include "loot/BodyWorld.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace {

// Follows one dead body through a loot round: ReadyForLoot adds a second copy of each worn armor
// held once, the player takes copies, and Looted strips what is worn and down to one copy again. A
// single worn copy is thus the sign that the spare is gone, which is why ReadyForLoot has to run
// first. The tests set up the inventory through the world and compare console lines, counts and
// log lines. Form IDs are written here as in those lines, in hex with 0x.
std::string Hex(const RE::TESForm* form) { return fmt::format("0x{:x}", form->formID); }

class LootingTest : public ::testing::Test {
protected:
    // The keyword on each armor decides how it is classed. The dummy suit carries QVDontStripThis,
    // which exempts it from both spares and stripping.
    void SetUp() override {
        ResetSettingsToDefaults();
        cell = world.Cell("Room");
        body = world.Character("DeadGuard", true, cell);
        helmet = world.Armor("Helmet_A", {"ArmorTypeSpacesuitHelmet"});
        backpack = world.Armor("Pack_A", {"ArmorTypeSpacesuitBackpack"});
        suit = world.Armor("Suit_A", {"ArmorTypeSpacesuitBody"});
        jacket = world.Armor("Jacket_A", {"ArmorTypeApparelOrNakedBody"});
        dummy = world.Armor("Dummy_Something", {"QVDontStripThis"});
    }

    // The command asks for 99 copies, more than these tests ever give, so nothing of the piece
    // stays behind.
    std::string RemoveLine(RE::TESObjectARMO* armor) { return Hex(body) + ".RemoveItem " + Hex(armor) + " 99"; }
    std::string UnequipLine(RE::TESObjectARMO* armor) { return Hex(body) + ".UnequipItem " + Hex(armor); }

    LogCapture log;
    BodyWorld world;
    RE::TESObjectCELL* cell = nullptr;
    RE::TESObjectREFR* body = nullptr;
    RE::TESObjectARMO* helmet = nullptr;
    RE::TESObjectARMO* backpack = nullptr;
    RE::TESObjectARMO* suit = nullptr;
    RE::TESObjectARMO* jacket = nullptr;
    RE::TESObjectARMO* dummy = nullptr;
};

// Only a worn, singly held, strippable armor gets a spare: a second copy of the
// jacket, the dummy suit and an unworn backpack are left as they are.
TEST_F(LootingTest, ReadyForLootAddsOneSpareOfEachSinglyHeldWornArmor) {
    world.Give(body, helmet, 1, true);
    world.Give(body, jacket, 1, true);
    // The second jacket is a separate, unworn copy, yet it counts with the worn one: the log below
    // reports count:2, isEquipped:true.
    world.Give(body, jacket, 1, false);
    world.Give(body, dummy, 1, true);
    world.Give(body, backpack, 1, false);

    ReadyForLoot(body);

    EXPECT_THAT(world.Lines(), ElementsAre(Hex(body) + ".additem " + Hex(helmet) + " 1"));
    // The world carries out the additem line, so the helmet goes from 1 to 2. The others keep the
    // count they were given.
    EXPECT_EQ(world.Count(body, helmet), 2u);
    EXPECT_EQ(world.Count(body, jacket), 2u);
    EXPECT_EQ(world.Count(body, dummy), 1u);
    // The walk over the inventory must have released its locks by the time it returns.
    EXPECT_EQ(world.OpenLocks(), 0);

    const auto& lines = log.Lines();
    EXPECT_EQ(lines.front(), fmt::format("ReadyForLoot: Start:  {}: DeadGuard(DeadGuard name)", Hex(body)));
    EXPECT_EQ(lines.back(), fmt::format("ReadyForLoot: Finish: {}: DeadGuard", Hex(body)));
    EXPECT_THAT(lines, Contains("  skip: item:Jacket_A, count:2, isEquipped:true"));
    EXPECT_THAT(lines, Contains("  skip: item:Pack_A, count:1, isEquipped:false"));
    EXPECT_THAT(lines, Contains("  ReadyForLoot: isDummySuits: true"));
    EXPECT_THAT(lines, Contains("  ReadyForLoot: before: AddItem"));
    // Two pieces pass the worn and single checks, the helmet and the dummy suit. The dummy suit is
    // turned away only after that.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  ReadyForLoot: isEquipped: true"), 2);
}

TEST_F(LootingTest, NoBodyIsNoWork) {
    ReadyForLoot(nullptr);
    EXPECT_FALSE(Looted(nullptr));
    EXPECT_THAT(CollectLootedArmors(nullptr), IsEmpty());
    EXPECT_THAT(world.Lines(), IsEmpty());
    // A null body returns before the start line is logged.
    EXPECT_THAT(log.Lines(), IsEmpty());
}

struct LootCase {
    const char* name;
    // The order of the list does not matter, because the resulting lines are compared unordered.
    std::vector<int> taken;  // indexes into the worn pieces: 0 helmet, 1 backpack, 2 suit
    bool spacesuitTaken;
};
void PrintTo(const LootCase& value, std::ostream* out) { *out << value.name; }


class LootedTest : public LootingTest, public ::testing::WithParamInterface<LootCase> {};

// After the spares, the player takes some pieces; exactly those are stripped from
// the body, and only a spacesuit among them reports true.
TEST_P(LootedTest, StripsExactlyTheLootedPieces) {
    // This order gives the indexes in LootCase their meaning; change both together.
    const std::vector<RE::TESObjectARMO*> worn{helmet, backpack, suit};
    for (RE::TESObjectARMO* armor : worn) {
        world.Give(body, armor, 1, true);
    }
    world.Give(body, dummy, 1, true);
    ReadyForLoot(body);
    for (int index : GetParam().taken) {
        // Takes the spare: the count goes from 2 back to 1 while the piece is still worn, which is
        // the state Looted looks for.
        world.Take(body, worn[index], 1);
    }
    // Drops the additem lines, so that only the stripping is compared below.
    world.ClearLines();

    EXPECT_EQ(Looted(body), GetParam().spacesuitTaken);

    std::vector<std::string> expected;
    for (int index : GetParam().taken) {
        expected.push_back(UnequipLine(worn[index]));
        expected.push_back(RemoveLine(worn[index]));
        EXPECT_EQ(world.Count(body, worn[index]), 0u);
    }
    EXPECT_THAT(world.Lines(), UnorderedElementsAreArray(expected));
    for (int index = 0; index < static_cast<int>(worn.size()); ++index) {
        const bool wasTaken = std::count(GetParam().taken.begin(), GetParam().taken.end(), index) > 0;
        EXPECT_EQ(world.Wears(body, worn[index]), !wasTaken) << index;
    }
    EXPECT_TRUE(world.Wears(body, dummy));

    // What is stripped once is not asked for again.
    world.ClearLines();
    // The taken pieces are gone, the untouched ones still count 2 and the dummy suit is exempt, so
    // nothing qualifies any more.
    EXPECT_FALSE(Looted(body));
    EXPECT_THAT(world.Lines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pieces, LootedTest,
                         ::testing::Values(LootCase{"Nothing", {}, false},
                                           LootCase{"HelmetAndBackpack", {0, 1}, false},
                                           LootCase{"SpacesuitAndHelmet", {2, 0}, true},
                                           LootCase{"Everything", {0, 1, 2}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LootingTest, LootedLogsTypeOfEachPiece) {
    // One worn copy without a preceding ReadyForLoot already counts as looted, and its body
    // keyword is logged as Spacesuit.
    world.Give(body, suit, 1, true);
    EXPECT_TRUE(Looted(body));
    EXPECT_THAT(log.Lines(), Contains(fmt::format("  Looted:{}: Suit_A: Spacesuit", Hex(suit))));
}

// A body that was never prepared loses every worn, singly held, strippable
// armor at once; a piece held twice and the dummy suit stay.
TEST_F(LootingTest, LootedOnUnpreparedBodyTakesEverySinglyHeldWornArmor) {
    world.Give(body, helmet, 1, true);
    world.Give(body, suit, 1, true);
    world.Give(body, jacket, 2, true);
    world.Give(body, dummy, 1, true);
    world.Give(body, backpack, 1, false);

    // Collecting changes nothing: Looted still finds the same two pieces afterwards, and the lines
    // below hold only one set of commands.
    EXPECT_THAT(CollectLootedArmors(body), UnorderedElementsAreArray({helmet, suit}));
    EXPECT_TRUE(Looted(body));
    EXPECT_THAT(world.Lines(), UnorderedElementsAreArray({UnequipLine(helmet), RemoveLine(helmet),
                                                          UnequipLine(suit), RemoveLine(suit)}));
    EXPECT_EQ(world.Count(body, jacket), 2u);
    EXPECT_EQ(world.Count(body, backpack), 1u);
}

}  // namespace
