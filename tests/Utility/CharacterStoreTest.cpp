// What a loading screen leaves of a store that outlives it: the characters the game still holds,
// told apart by form ID from new characters the game put at a freed one's address.

#include "Utility/CharacterStore.h"

#include "BoundWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

using ::testing::ElementsAre;
using ::testing::Key;

namespace {

sim::CharacterDescription Traits(const std::string& editorID, RE::FormID formID, RE::TESObjectCELL* cell) {
    sim::CharacterDescription traits;
    traits.editorID = editorID;
    traits.formID = formID;
    traits.cell = cell;
    return traits;
}

struct StoreCase {
    const char* name;
    bool freed;  // the loading screen frees the character
    bool reused; // and a new character takes its memory
    bool kept;
};

void PrintTo(const StoreCase& value, std::ostream* out) {
    *out << value.name;
}

class CharacterStoreTest : public ::testing::TestWithParam<StoreCase> {
  protected:
    sim::BoundWorld world;
};

TEST_P(CharacterStoreTest, KeepsOnlyTheCharactersTheGameStillHolds) {
    RE::TESObjectCELL* bar = world->AddCell("Bar");
    RE::TESObjectCELL* dock = world->AddCell("Dock");
    world->CreatePlayer(bar);
    RE::TESObjectREFR* character = world->AddCharacter(Traits("Guard", 0x100001, dock));
    world->KeepMemoryWhenFreed("Guard");

    CharacterStore<int> store;
    store[character] = 7;
    EXPECT_EQ(store.find(character)->second.formID, 0x100001u);
    // The loading screen frees every character outside the cell the player arrives in.
    world->LoadingScreen(GetParam().freed ? bar : dock, {0, 0, 0});
    if (GetParam().reused) {
        RE::TESObjectREFR* newcomer =
            world->AddCharacterInMemoryOf("Guard", Traits("Newcomer", 0x100003, bar));
        ASSERT_EQ(newcomer, character) << "the newcomer stands at the freed guard's address";
    }

    store.KeepCharactersTheGameHolds();

    EXPECT_EQ(store.contains(character), GetParam().kept);
    if (GetParam().kept) {
        EXPECT_EQ(store.at(character), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadingScreens, CharacterStoreTest,
                         ::testing::Values(StoreCase{"Held", false, false, true},
                                           StoreCase{"Freed", true, false, false},
                                           StoreCase{"AddressReused", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry made for the newcomer at the reused address is its own.
TEST(CharacterStore, ANewEntryAtAReusedAddressTakesTheNewcomersFormID) {
    sim::BoundWorld world;
    RE::TESObjectCELL* bar = world->AddCell("Bar");
    RE::TESObjectCELL* dock = world->AddCell("Dock");
    world->CreatePlayer(bar);
    world->AddCharacter(Traits("Guard", 0x100001, dock));
    world->KeepMemoryWhenFreed("Guard");
    world->LoadingScreen(bar, {0, 0, 0});
    RE::TESObjectREFR* newcomer = world->AddCharacterInMemoryOf("Guard", Traits("Newcomer", 0x100003, bar));

    CharacterStore<bool> store;
    store[newcomer] = true;
    store.KeepCharactersTheGameHolds();
    EXPECT_THAT(store, ElementsAre(Key(newcomer)));
    EXPECT_EQ(store.find(newcomer)->second.formID, 0x100003u);
}

} // namespace
