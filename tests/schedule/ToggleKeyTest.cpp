#include "BoundWorld.h"
#include "config/Settings.h"
#include "schedule/ScheduleState.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The simulated game, bound over the small fake: a dancer in a dummy suit stands
// beside the player, so every time the toggle fires it changes her look, which
// shows as an EquipItem line for her on the console.
class ToggleKey : public ScheduleTest {
  protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        world_->InstallDataFile();
        RE::TESObjectCELL* room = world_->AddCell("Room");
        world_->CreatePlayer(room);
        sim::CharacterDescription dancer;
        dancer.editorID = "Dancer";
        dancer.cell = room;
        dancer.position = {1, 0, 0};
        dancerRef_ = world_->AddCharacter(dancer);
        world_->AddStacks(dancerRef_,
                          static_cast<RE::TESBoundObject*>(world_->FindForm("Dummy_Normal_Clothes")), {1},
                          true);
        world_->OpenMenu("HUDMenu");
        MakeKeywordMapIfNeeded();
        RunFramePass();
        ASSERT_FALSE(FirstFrame);
    }

    // The passes, counted from 0, in which the toggle changed the dancer's look.
    std::vector<int> FiringPasses(int passes) {
        const std::string equip = fmt::format("0x{:x}.EquipItem ", dancerRef_->formID);
        std::vector<int> fired;
        for (int pass = 0; pass < passes; ++pass) {
            const std::size_t before = world_->ConsoleLines().size();
            RunFramePass();
            world_->Boundary(true);
            const std::vector<std::string> lines = world_->ConsoleLines();
            if (std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                            [&](const std::string& line) { return line.starts_with(equip); })) {
                fired.push_back(pass);
            }
        }
        return fired;
    }

    sim::BoundWorld world_;
    sim::World& keyboard_ = *world_;
    RE::TESObjectREFR* dancerRef_ = nullptr;
};

TEST_F(ToggleKey, HeldKeyFiresOncePerCooldown) {
    struct Case {
        bool toggleOn;
        bool strippingKeyOn;
        std::string toggleKey;
        std::vector<int> fired;
    };
    const std::vector<Case> cases{
        {true, false, "O", {0, 11, 22}},
        {true, true, "O", {0, 6, 12, 18}},  // the stripping-key test counts the same cooldown
        {true, false, "Open", {0, 11, 22}}, // only the first character counts
        {true, false, "o", {}},             // no case folding: 0x6F is not the held 0x4F
        {true, false, "", {}},
        {false, false, "O", {}},
    };
    keyboard_.SetKey('O', true);
    for (const Case& c : cases) {
        Stored(kToggleNormalOrOthers) = c.toggleOn;
        Stored(kStrippingKeyOn) = c.strippingKeyOn;
        Stored(kToggleKey) = c.toggleKey;
        ToggleCooldown = 0;
        EXPECT_EQ(FiringPasses(24), c.fired)
            << c.toggleOn << c.strippingKeyOn << " \"" << c.toggleKey << "\"";
    }
}

TEST_F(ToggleKey, CooldownIsLeftAloneWhenTheToggleIsOffAndTheStrippingKeyToo) {
    Stored(kToggleNormalOrOthers) = false;
    Stored(kStrippingKeyOn) = false;
    ToggleCooldown = 4;
    RunFramePass();
    EXPECT_EQ(ToggleCooldown, 4);
    Stored(kToggleNormalOrOthers) = true;
    RunFramePass();
    EXPECT_EQ(ToggleCooldown, 3);
}

} // namespace
