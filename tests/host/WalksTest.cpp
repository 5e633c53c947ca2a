// The three walks under the host's reader lock, and the lookups' handling of
// objects whose editor ID leads elsewhere, against the simulated game. Some
// layouts the sim never builds (keyword sets, empty cell slots, a reference
// without an inventory list, state words beyond bit 0) are laid out by hand here.
#include "host/Walks.h"

#include "BoundWorld.h"
#include "Utility/Collectors.h"
#include "Utility/Log.h"
#include "Utility/Lookups.h"
#include "VirtualTable.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using host::ForEachResult;

// Counts the lock calls on their way to the sim, which checks their balance.
struct LockCounter {
    // The operation table holds plain function pointers, which carry no object, so the sim's own
    // functions and the counts have to be static.
    static inline host::LockReadFn* lock = nullptr;
    static inline host::UnlockReadFn* unlock = nullptr;
    static inline int locked = 0;
    static inline int unlocked = 0;
    static void Lock(RE::BSReadWriteLock* l) {
        ++locked;
        lock(l);
    }
    static void Unlock(RE::BSReadWriteLock* l) {
        ++unlocked;
        unlock(l);
    }
};

// Each test gets a fresh world with one player, one guard, an armor, a weapon and a misc item. The
// guard starts without any of the three items; the tests hand them out as needed.
class Walks : public ::testing::Test {
  protected:
    void SetUp() override {
        PluginLogLevel = 0;
        cell = world->AddCell("Bar");
        player = world->CreatePlayer(cell, {0, 0, 0});
        suit = world->AddArmor("Spacesuit_A", {"ArmorTypeSpacesuitBody"});
        rifle = world->AddWeapon("Rifle", {});
        credits = world->AddMisc("Credits");
        sim::CharacterDescription traits;
        traits.editorID = "Guard";
        traits.position = {10, 0, 0};
        guard = world->AddCharacter(traits);

        // The fixture's members exist before SetUp runs, so this copies the table in force with
        // the world in place. Only the two lock entries are replaced, and the sim's own are kept
        // first so that the wrappers can pass the calls on.
        host::OperationTable table = host::Operations();
        LockCounter::lock = table.LockRead;
        LockCounter::unlock = table.UnlockRead;
        // Static counts outlive a test, so without this reset the walks of an earlier test would
        // be added to the next one's.
        LockCounter::locked = LockCounter::unlocked = 0;
        table.LockRead = &LockCounter::Lock;
        table.UnlockRead = &LockCounter::Unlock;
        host::BindOperations(table);
    }

    // Takes the number of walks the test has made. Comparing locks and unlocks separately with
    // that number also catches a walk that never locks, which a mere balance would miss. The
    // front() in the message is evaluated only when the check fails, so it is not called on an
    // empty list.
    void ExpectBalanced(int walks) {
        EXPECT_EQ(LockCounter::locked, walks);
        EXPECT_EQ(LockCounter::unlocked, walks);
        world->Boundary(false);
        EXPECT_TRUE(world->Violations().empty()) << world->Violations().front();
    }

    // Members are destroyed in reverse order, so the log capture is still there while the world is
    // taken down.
    LogCapture log;
    sim::BoundWorld world;
    RE::TESObjectCELL* cell = nullptr;
    RE::PlayerCharacter* player = nullptr;
    RE::TESObjectARMO* suit = nullptr;
    RE::TESObjectWEAP* rifle = nullptr;
    RE::TESBoundObject* credits = nullptr;
    RE::TESObjectREFR* guard = nullptr;
};

// The rule amounts to (state & 7) != 0. State 8 and 0xF8 have only higher bits and do not count as
// worn, while 0x9 is 8 + 1 and does, through bit 0.
TEST_F(Walks, EquippedMeansAnyOfTheThreeLowestStateBits) {
    world->AddItem(guard, suit, 1, false);
    const struct {
        std::uint32_t state;
        bool equipped;
    } cases[] = {{0, false}, {1, true},  {2, true},     {4, true},
                 {7, true},  {8, false}, {0xF8, false}, {0x9, true}};
    for (const auto& c : cases) {
        // The suit is the only item given to the guard, so entry 0 is the suit, and its state can
        // be rewritten in place for each case.
        guard->inventory->items[0].state = c.state;
        EXPECT_EQ(Utility::CollectEquipArmors(guard).count(suit), c.equipped ? 1u : 0u) << c.state;
        EXPECT_EQ(Utility::CollectEquipArmorsWithoutCount(guard).size(), c.equipped ? 1u : 0u) << c.state;
        EXPECT_EQ(Utility::CollectInventoryArmors(guard).at(suit), 1) << "all entries, worn or not";
    }
    // Three collectors run for each of the eight cases, which makes 24 walks, each with its own
    // lock and unlock.
    ExpectBalanced(3 * static_cast<int>(std::size(cases)));
}

// The game's counts are 32-bit; sums past the largest count stay there instead
// of wrapping negative (which would also be undefined arithmetic).
TEST_F(Walks, CountsHoldAtTheLargestCountInsteadOfWrapping) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // In 32 bits the two stacks would add up to 0x7FFFFFFE, and 5 more would give 0x80000003,
    // which is negative. The second stack alone exceeds the signed range, so the limit has to hold
    // for a single stack, within an entry and across entries.
    world->AddStacks(guard, rifle, {0x7FFFFFFF, 0xFFFFFFFF}, false);
    world->AddStacks(guard, rifle, {5}, false);
    // The worn suit is split over two entries, so the limit is reached only when the second entry
    // is added to the first; unchecked, the sum would be the smallest negative count.
    world->AddStacks(guard, suit, {0x7FFFFFFF}, true);
    world->AddStacks(guard, suit, {1}, true);
    EXPECT_EQ(Utility::CollectInventoryWeapons(guard).at(rifle), kMax);
    EXPECT_EQ(Utility::CollectEquipArmors(guard).at(suit), kMax);
    EXPECT_EQ(Utility::CollectInventoryItems(guard, "ALL").at(rifle), kMax);
}

TEST_F(Walks, AStopEndsTheWalkAndReleasesTheLock) {
    world->AddItem(guard, suit, 1, true);
    world->AddItem(guard, rifle, 1, false);
    world->AddItem(guard, credits, 1, false);
    std::vector<RE::TESBoundObject*> seen;
    host::ForEachInventoryItem(guard, [&](RE::BGSInventoryItem& item) {
        seen.push_back(item.object);
        // The rifle is the second of three items, so a walk that ignored the stop would also
        // record the credits.
        return item.object == rifle ? ForEachResult::kStop : ForEachResult::kContinue;
    });
    EXPECT_EQ(seen, (std::vector<RE::TESBoundObject*>{suit, rifle}));

    // Only the number of visits is checked, so the result does not depend on which member of the
    // cell comes first.
    std::vector<RE::TESObjectREFR*> refs;
    host::ForEachReference(cell, [&](RE::TESObjectREFR* ref) {
        refs.push_back(ref);
        return ForEachResult::kStop;
    });
    EXPECT_EQ(refs.size(), 1u);
    ExpectBalanced(2);
}

TEST_F(Walks, EntriesWithoutObjectOrListAreSkippedButTheLockIsStillTaken) {
    // Both entries share one stack of 2, and the entry without an object comes first, so the walk
    // has to go on past it to find the rifle.
    RE::BGSInventoryStack stacks[] = {{2, 0}};
    RE::BGSInventoryItem items[] = {{nullptr, stacks, 1, 1}, {rifle, stacks, 1, 1}};
    RE::BGSInventoryList list{};
    list.items = items;
    list.itemCount = 2;
    // The guard's own list is kept and put back before the final check, because the replacement
    // lives on this function's stack.
    RE::BGSInventoryList* own = guard->inventory;
    guard->inventory = &list;
    EXPECT_EQ(Utility::CollectInventoryItems(guard, "ALL"), (Utility::ItemCountMap{{rifle, 2}}));

    guard->inventory = nullptr;
    EXPECT_TRUE(Utility::CollectInventoryItems(guard, "ALL").empty());
    EXPECT_TRUE(Utility::CollectEquipArmors(guard).empty());
    guard->inventory = own;
    // One walk over the hand-laid list and two without any list make three locks.
    ExpectBalanced(3);
}

TEST_F(Walks, KeywordsOfTheFormThenOfItsSetsSkippingEmptySlots) {
    RE::BGSKeyword* a = world->KeywordNamed("KwOwn");
    RE::BGSKeyword* b = world->KeywordNamed("KwSetOne");
    RE::BGSKeyword* c = world->KeywordNamed("QVDontStripThis_Set");
    // The counts include the empty slots. They stand first in the form's own array and last in the
    // first set's, so stopping at a null would lose a keyword.
    RE::BGSKeyword* ownSlots[] = {nullptr, a};
    RE::BGSKeyword* setOneSlots[] = {b, nullptr};
    RE::BGSKeyword* setTwoSlots[] = {c};
    const auto component = [](RE::BGSKeyword** keywords, std::uint32_t count, std::uint32_t setCount,
                              RE::BGSKeywordForm** sets) {
        RE::BGSKeywordForm made{};
        made.keywords = keywords;
        made.keywordCount = count;
        made.setCount = setCount;
        made.sets = sets;
        return made;
    };
    RE::BGSKeywordForm setOne = component(setOneSlots, 2, 0, nullptr);
    RE::BGSKeywordForm setTwo = component(setTwoSlots, 1, 0, nullptr);
    // The null between the two sets makes sure that the second set is still reached.
    RE::BGSKeywordForm* sets[] = {&setOne, nullptr, &setTwo};
    const RE::BGSKeywordForm form = component(ownSlots, 2, 3, sets);

    std::vector<RE::BGSKeyword*> seen;
    host::ForEachKeyword(&form, [&](RE::BGSKeyword* keyword) {
        seen.push_back(keyword);
        return ForEachResult::kContinue;
    });
    EXPECT_EQ(seen, (std::vector<RE::BGSKeyword*>{a, b, c}));

    // The lower-case text is found inside QVDontStripThis_Set, so the search ignores case and
    // accepts a part of the ID. KwSetOneX is longer than KwSetOne and is therefore not found.
    EXPECT_TRUE(ContainsKeywordString(&form, "qvdontstripthis")) << "a set's keyword counts";
    EXPECT_TRUE(ContainsKeywordString(&form, "SetOne"));
    EXPECT_FALSE(ContainsKeywordString(&form, "KwSetOneX"));
    EXPECT_FALSE(ContainsKeywordString(nullptr, ""));
}

TEST_F(Walks, AnEmptyTextNeedsAKeywordWithAnEditorID) {
    RE::TESObjectARMO* blank = world->AddArmor("Blank", {""});
    EXPECT_FALSE(ArmorHasKeywordString(blank, ""));
    EXPECT_TRUE(ArmorHasKeywordString(suit, ""));
}

// Each slot fails or passes for its own reason. The guard at distance 10 is found with a range of
// 10, so the limit is inclusive; the one at 5 is rejected only for its form ID, the one at 50 only
// for its distance, and the player is not among its own neighbours.
TEST_F(Walks, CellWalkSkipsEmptySlotsAndRejectsMembersOfFormIDZero) {
    sim::CharacterDescription traits;
    traits.editorID = "Nobody";
    traits.position = {5, 0, 0};
    RE::TESObjectREFR* nobody = world->AddCharacter(traits);
    traits.editorID = "Far";
    traits.position = {0, 0, 50};
    RE::TESObjectREFR* far = world->AddCharacter(traits);
    // The ID is cleared by hand after creation, so the object is complete in every other respect.
    nobody->formID = 0;
    RE::TESObjectREFR* slots[] = {nullptr, guard, nobody, player, far};
    RE::TESObjectCELL handLaid{};
    handLaid.references = slots;
    handLaid.referenceCount = 5;

    const auto found = Utility::CollectRefsInCellInRange(&handLaid, player, 10.0f);
    EXPECT_EQ(found, (Utility::ReferenceMap{{guard, true}}));
    EXPECT_FALSE(log.Contains("  ERROR!! CollectRefsInCellInRange: member is null"))
        << "empty slots are skipped";
    EXPECT_TRUE(log.Contains("  ERROR!! CollectRefsInCellInRange: member is 0x0"));
    EXPECT_FALSE(log.Contains("  ERROR!! IsValidNPC: member is 0x0"))
        << "an invalid member is passed over at once";
    // The hand-laid cell has its own lock, so its count shows directly that the walk let it go.
    EXPECT_EQ(handLaid.referencesLock.lockCount, 0u);
    ExpectBalanced(1);
}

// Hand-laid inventory objects whose own editor ID names another form.
struct Impostor {
    // Each case sets this before asking; null stands for a form without an editor ID.
    static inline const char* name = nullptr;
    static const char* EditorID(const RE::TESForm*) { return name; }
    static bool Bound(const RE::TESForm*) { return true; }
    // The table is static because the object only stores a pointer to it, which must stay valid as
    // long as the object is used.
    static RE::VirtualTable Slots() {
        static const sim::VirtualTable<RE::kFormVTableLength> table = [] {
            sim::VirtualTable<RE::kFormVTableLength> t;
            t.Set(RE::Slot::kGetEditorID, &EditorID).Set(RE::Slot::kIsBoundObjectForm, &Bound);
            return t;
        }();
        return table.get();
    }
};

// The object itself is never the answer. Its editor ID is looked up, and the form found counts
// only if its type is the object's type and the one asked for: an armor object named "Rifle" and a
// misc object named "Spacesuit_A" both give null.
TEST_F(Walks, AsArmorAndAsWeaponAnswerTheFormFoundAgainOfTheSameType) {
    RE::TESBoundObject object{};
    object.vtable = Impostor::Slots();
    object.formID = 0x7000001;
    const struct {
        std::uint8_t type;
        const char* editorID;
        RE::TESForm* armor;
        RE::TESForm* weapon;
    } cases[] = {
        {RE::FormType::kArmor, "Spacesuit_A", suit, nullptr},
        {RE::FormType::kArmor, "Rifle", nullptr, nullptr},
        {RE::FormType::kWeapon, "Rifle", nullptr, rifle},
        {RE::FormType::kWeapon, "Spacesuit_A", nullptr, nullptr},
        {RE::FormType::kMisc, "Spacesuit_A", nullptr, nullptr},
        {RE::FormType::kArmor, nullptr, nullptr, nullptr},
        {RE::FormType::kArmor, "NoSuchForm", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        object.formType = c.type;
        Impostor::name = c.editorID;
        EXPECT_EQ(AsArmor(&object), c.armor) << c.editorID;
        EXPECT_EQ(AsWeapon(&object), c.weapon) << c.editorID;
    }
    EXPECT_EQ(AsArmor(nullptr), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "these two log nothing";
    world->Boundary(false);
    EXPECT_TRUE(world->Violations().empty()) << "every game string is released";
}

} // namespace
