// Spare copies for the loot route and the removal of what the player took.

#include "equipment/Looting.h"

#include "Utility/Collectors.h"
#include "support/TestWorld.h"

#include <algorithm>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

namespace {

std::string Hex(const RE::TESForm* form) {
    return fmt::format("0x{:x}", form->formID);
}

class LootingTest : public LootWorld {
  protected:
    void SetUp() override {
        LootWorld::SetUp();
        body = Body("DeadGuard", 0x100001);
        helmet = Armor("Helmet_A", 0x200001, "ArmorTypeSpacesuitHelmet");
        backpack = Armor("Pack_A", 0x200002, "ArmorTypeSpacesuitBackpack");
        suit = Armor("Suit_A", 0x200003, "ArmorTypeSpacesuitBody");
        jacket = Armor("Jacket_A", 0x200004, "ArmorTypeApparelOrNakedBody");
        dummy = DataFileArmor("Dummy_Normal_Clothes");
    }

    std::string RemoveLine(RE::TESObjectARMO* armor) {
        return Hex(body) + ".RemoveItem " + Hex(armor) + " 99";
    }
    std::string UnequipLine(RE::TESObjectARMO* armor) { return Hex(body) + ".UnequipItem " + Hex(armor); }
    std::uint32_t Count(RE::TESObjectARMO* armor) { return world.ItemCount(body, armor); }
    bool Wears(RE::TESObjectARMO* armor) { return world.Equipped(body, armor); }
    // The player loots pieces; the spare, unworn ones go first.
    void Take(RE::TESObjectARMO* armor) { world.RemoveItem(body, armor, 1, true); }

    RE::TESObjectREFR* body = nullptr;
    RE::TESObjectARMO* helmet = nullptr;
    RE::TESObjectARMO* backpack = nullptr;
    RE::TESObjectARMO* suit = nullptr;
    RE::TESObjectARMO* jacket = nullptr;
    RE::TESObjectARMO* dummy = nullptr;
};

// Only a worn, singly held, strippable armor gets a spare: a second copy of the
// jacket, the dummy suit and an unworn backpack are left as they are. The dummy
// is the spacesuit one, which is worn over a jacket, not in its place.
TEST_F(LootingTest, ReadyForLootAddsOneSpareOfEachSinglyHeldWornArmor) {
    RE::TESObjectARMO* suitDummy = DataFileArmor("Dummy_Normal_Spacesuit");
    Wear(body, helmet);
    Wear(body, jacket);
    world.AddItem(body, jacket, 1, false);
    Wear(body, suitDummy);
    world.AddItem(body, backpack, 1, false);

    ReadyForLoot(body);
    EXPECT_EQ(world.LocksHeld(), 0u);
    Settle();

    EXPECT_THAT(world.ConsoleLines(), ElementsAre(Hex(body) + ".additem " + Hex(helmet) + " 1"));
    EXPECT_EQ(Count(helmet), 2u);
    EXPECT_TRUE(Wears(helmet));
    // The spare joins the worn piece's entry, so stripping the worn armor counts both.
    EXPECT_EQ(Utility::CollectEquipArmors(body).at(helmet), 2);
    EXPECT_EQ(Count(jacket), 2u);
    EXPECT_EQ(Count(suitDummy), 1u);

    const auto& lines = log.Lines();
    EXPECT_EQ(lines.front(), fmt::format("ReadyForLoot: Start:  {}: DeadGuard(DeadGuard name)", Hex(body)));
    EXPECT_EQ(lines.back(), fmt::format("ReadyForLoot: Finish: {}: DeadGuard", Hex(body)));
    EXPECT_THAT(lines, Contains("  skip: item:Jacket_A, count:2, isEquipped:true"));
    EXPECT_THAT(lines, Contains("  skip: item:Pack_A, count:1, isEquipped:false"));
    EXPECT_THAT(lines, Contains("  ReadyForLoot: isDummySuits: true"));
    EXPECT_THAT(lines, Contains("  ReadyForLoot: before: AddItem"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  ReadyForLoot: isEquipped: true"), 2);
}

TEST_F(LootingTest, NoBodyIsNoWork) {
    ReadyForLoot(nullptr);
    EXPECT_FALSE(Looted(nullptr));
    EXPECT_THAT(CollectLootedArmors(nullptr), IsEmpty());
    EXPECT_THAT(world.ConsoleLines(), IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

struct LootCase {
    const char* name;
    std::vector<int> taken; // indexes into the worn pieces: 0 helmet, 1 backpack, 2 suit
    bool spacesuitTaken;
};
void PrintTo(const LootCase& value, std::ostream* out) {
    *out << value.name;
}

class LootedTest : public LootingTest, public ::testing::WithParamInterface<LootCase> {};

// After the spares, the player takes some pieces; exactly those are stripped from
// the body, and only a spacesuit among them reports true.
TEST_P(LootedTest, StripsExactlyTheLootedPieces) {
    const std::vector<RE::TESObjectARMO*> worn{helmet, backpack, suit};
    for (RE::TESObjectARMO* armor : worn) {
        Wear(body, armor);
    }
    Wear(body, dummy);
    ReadyForLoot(body);
    Settle();
    for (int index : GetParam().taken) {
        Take(worn[index]);
    }
    const std::size_t before = world.ConsoleLines().size();

    EXPECT_EQ(Looted(body), GetParam().spacesuitTaken);
    Settle();

    std::vector<std::string> expected;
    for (int index : GetParam().taken) {
        expected.push_back(UnequipLine(worn[index]));
        expected.push_back(RemoveLine(worn[index]));
        EXPECT_EQ(Count(worn[index]), 0u);
    }
    const std::vector<std::string> lines = world.ConsoleLines();
    EXPECT_THAT(std::vector<std::string>(lines.begin() + before, lines.end()),
                UnorderedElementsAreArray(expected));
    for (int index = 0; index < static_cast<int>(worn.size()); ++index) {
        const bool wasTaken = std::count(GetParam().taken.begin(), GetParam().taken.end(), index) > 0;
        EXPECT_EQ(Wears(worn[index]), !wasTaken) << index;
    }
    EXPECT_TRUE(Wears(dummy));

    // What is stripped once is not asked for again.
    EXPECT_FALSE(Looted(body));
    EXPECT_EQ(world.ConsoleLines().size(), lines.size());
}

INSTANTIATE_TEST_SUITE_P(Pieces, LootedTest,
                         ::testing::Values(LootCase{"Nothing", {}, false},
                                           LootCase{"HelmetAndBackpack", {0, 1}, false},
                                           LootCase{"SpacesuitAndHelmet", {2, 0}, true},
                                           LootCase{"Everything", {0, 1, 2}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LootingTest, LootedLogsTypeOfEachPiece) {
    Wear(body, suit);
    EXPECT_TRUE(Looted(body));
    EXPECT_THAT(log.Lines(), Contains(fmt::format("  Looted:{}: Suit_A: Spacesuit", Hex(suit))));
}

// A body that was never prepared loses every worn, singly held, strippable
// armor at once; a piece held twice and the dummy suit stay.
TEST_F(LootingTest, LootedOnUnpreparedBodyTakesEverySinglyHeldWornArmor) {
    Wear(body, helmet);
    Wear(body, suit);
    Wear(body, jacket, 2);
    Wear(body, dummy);
    world.AddItem(body, backpack, 1, false);

    EXPECT_THAT(CollectLootedArmors(body), UnorderedElementsAreArray({helmet, suit}));
    EXPECT_TRUE(Looted(body));
    Settle();
    EXPECT_THAT(world.ConsoleLines(), UnorderedElementsAreArray({UnequipLine(helmet), RemoveLine(helmet),
                                                                 UnequipLine(suit), RemoveLine(suit)}));
    EXPECT_EQ(Count(jacket), 2u);
    EXPECT_EQ(Count(backpack), 1u);
    EXPECT_EQ(Count(helmet), 0u);
}

// What ReadyForLoot did decides what Looted may take: a piece the body held twice before is never
// removed when one is gone; a piece whose spare the player took is, also when the body is
// prepared again after a loading screen that kept it (no second spare is made).
TEST_F(LootingTest, APreparedBodyKeepsAPieceItHeldTwiceAndLosesOneWhoseSpareWasTaken) {
    Wear(body, helmet);
    Wear(body, jacket, 2);
    ReadyForLoot(body);
    Settle();
    Take(jacket);
    Take(helmet);
    ASSERT_EQ(Count(jacket), 1u);
    ASSERT_EQ(Count(helmet), 1u);

    for (const char* when : {"before the loading screen", "prepared again after it"}) {
        EXPECT_THAT(CollectLootedArmors(body), ElementsAre(helmet)) << when;
        KeepLootPreparationsAtLoadingScreen();
        log.Clear();
        const std::size_t before = world.ConsoleLines().size();
        ReadyForLoot(body);
        Settle();
        EXPECT_EQ(world.ConsoleLines().size(), before) << "no second spare " << when;
        EXPECT_THAT(log.Lines(), Contains("  skip: item:Helmet_A, count:1, isEquipped:true"));
    }

    EXPECT_FALSE(Looted(body));
    Settle();
    EXPECT_EQ(Count(helmet), 0u);
    EXPECT_EQ(Count(jacket), 1u);
    EXPECT_TRUE(Wears(jacket));
    EXPECT_THAT(world.ConsoleLines(), Not(Contains(RemoveLine(jacket))));
}

// A body met for the first time after its preparation was forgotten (another process, or a
// body the game freed) is judged by what it holds now.
TEST_F(LootingTest, ABodyNotPreparedInThisProcessKeepsTheHoldingRule) {
    Wear(body, jacket, 2);
    ReadyForLoot(body);
    Settle();
    Take(jacket);
    ForgetLootPreparations();
    EXPECT_THAT(CollectLootedArmors(body), ElementsAre(jacket));
}

} // namespace

namespace {
// A dummy suit has taken the jacket off its slot, next to the jacket's spare. Whoever takes a loose
// piece first, the body keeps one at most, and the player gets no more jackets than the body had;
// a piece taken back once is not taken again, and one the player took both of leaves nothing to do.
TEST_F(LootingTest, ADisplacedPieceWithASpareLeavesOneLoosePiece) {
    struct Case {
        const char* what;
        std::uint32_t takenBefore; // loose jackets the player took before the pass
        std::uint32_t leftOnBody;
        bool removes;
    };
    const std::vector<Case> cases{
        {"nothing taken yet", 0, 1, true},
        {"the player took one", 1, 0, true},
        {"the player took both", 2, 0, false},
    };
    RE::FormID id = 0x100010;
    for (const Case& c : cases) {
        body = Body(fmt::format("Body{}", id), id);
        ++id;
        Wear(body, suit);
        Wear(body, jacket);
        ReadyForLoot(body);
        Settle();
        EXPECT_TRUE(WearsTwinOfSpare(body)) << c.what;
        world.AddItem(body, dummy, 1, true);
        ASSERT_FALSE(Wears(jacket)) << c.what;
        for (std::uint32_t piece = 0; piece < c.takenBefore; ++piece) {
            Take(jacket);
        }
        const std::string takeBack = Hex(body) + ".RemoveItem " + Hex(jacket) + " 1";

        TakeBackSparesOfDisplacedTwins(body);
        TakeBackSparesOfDisplacedTwins(body);
        Settle();

        EXPECT_EQ(Count(jacket), c.leftOnBody) << c.what;
        const std::vector<std::string> lines = world.ConsoleLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), takeBack), c.removes ? 1 : 0) << c.what;
        EXPECT_THAT(CollectLootedArmors(body), IsEmpty()) << c.what;
    }
}
} // namespace
