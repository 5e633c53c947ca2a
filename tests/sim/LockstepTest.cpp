// The worker's frame wait and a route's wait within a frame reach the sim as two
// different calls, and each is known by which call it is. The waits here are
// laid out the other way round from the plug-in's: the frame wait from deep in
// the stack, the route's wait from its top.
#include "Lockstep.h"

#include "BoundWorld.h"
#include "Utility/ConsoleCommands.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

[[gnu::noinline]] void WaitForNextFrameFrom(int depth, std::uint32_t milliseconds) {
    volatile char frame[256] = {};
    if (depth > 0) {
        WaitForNextFrameFrom(depth - 1, milliseconds);
    } else {
        platform::WaitForNextFrame(milliseconds);
    }
    static_cast<void>(frame[0]);
}

struct WaitSeen {
    std::uint64_t frame;
    std::uint64_t clock;
    std::uint32_t outfits;
};

TEST(Lockstep, TheFrameWaitAndARouteWaitAreKnownByTheirCallNotTheirDepth) {
    sim::BoundWorld world;
    auto* cell = world->AddCell("Bar");
    world->CreatePlayer(cell);
    auto* outfit = world->AddArmor("Outfit", {"ArmorTypeApparelOrNakedBody"}, 0x3f);
    sim::CharacterDescription traits;
    traits.editorID = "Guard";
    auto* guard = world->AddCharacter(traits);

    std::vector<std::uint64_t> driven;
    sim::SetFrameDriver([&] {
        world->Boundary(true);
        driven.push_back(world->Frame());
    });
    std::vector<WaitSeen> seen;
    auto look = [&] { seen.push_back({world->Frame(), world->Clock(), world->ItemCount(guard, outfit)}); };
    std::thread worker([&] {
        WaitForNextFrameFrom(12, 16);
        look();
        AddItemCommand(guard->formID, 0x3f);
        platform::WaitWithinFrame(5);
        look();
        WaitForNextFrameFrom(12, 16);
        look();
    });
    sim::OpenStartGate();
    worker.join();
    sim::SetFrameDriver({});

    EXPECT_EQ(driven, (std::vector<std::uint64_t>{1, 2})) << "only the two frame waits are frames";
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].frame, 1u);
    EXPECT_EQ(seen[0].outfits, 0u);
    EXPECT_EQ(seen[1].frame, 1u) << "the route's wait from the top of the stack is no frame";
    EXPECT_EQ(seen[1].clock, 21u);
    EXPECT_EQ(seen[1].outfits, 1u) << "but it applies the console's effects, as the game has by then";
    EXPECT_EQ(seen[2].frame, 2u);
    EXPECT_EQ(seen[2].clock, 37u);
    EXPECT_TRUE(world->Violations().empty());
}

TEST(Lockstep, WithoutADriverBothWaitsOnlyApplyEffectsAndAdvanceTheClock) {
    sim::BoundWorld world;
    auto* cell = world->AddCell("Bar");
    world->CreatePlayer(cell);
    auto* outfit = world->AddArmor("Outfit", {"ArmorTypeApparelOrNakedBody"}, 0x3f);
    AddItemCommand(RE::kPlayerFormID, 0x3f);
    platform::WaitForNextFrame(16);
    EXPECT_EQ(world->ItemCount(world->Player(), outfit), 1u);
    platform::WaitWithinFrame(4);
    EXPECT_EQ(world->Frame(), 0u) << "a unit test moves the frames itself";
    EXPECT_EQ(world->Clock(), 20u);
}

} // namespace
