// The cost of one DispatchFrame pass in the simulated game, with 10, 100 and
// 1,000 characters near the player (and 10,000 in BM_Frame_World): living
// characters in the world, and bodies waiting in the loot route. Beside the
// time, each row reports what one pass asks of the game: walks (one reader
// lock each), form lookups, keyword and equipped tests, menu queries, console
// lines and log lines.
#ifdef QUORVANE_BENCH_FRAMES

#include "Utility/Log.h"
#include "World.h"
#include "equipment/DummySuits.h"
#include "host/Operations.h"
#include "schedule/Worker.h"
#include "support/Bookkeeping.h"
#include "tracking/KeyRoute.h"
#include "tracking/NearbyScan.h"
#include "tracking/StageModel.h"
#include "vocabulary/Keywords.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>

namespace {

struct HostCalls {
    std::uint64_t walks = 0;
    std::uint64_t lookups = 0;
    std::uint64_t keywordTests = 0;
    std::uint64_t equippedTests = 0;
    std::uint64_t menuQueries = 0;
    std::uint64_t consoleLines = 0;
    std::uint64_t logLines = 0;
};

HostCalls calls;
host::OperationTable inner;

void CountedExecute(void* unused, const char* line) {
    ++calls.consoleLines;
    inner.ExecuteConsoleCommand(unused, line);
}
RE::TESForm* CountedLookupByEditorID(const RE::GameString* editorID) {
    ++calls.lookups;
    return inner.LookupFormByEditorID(editorID);
}
RE::TESForm* CountedLookupByID(std::uint32_t formID) {
    ++calls.lookups;
    return inner.LookupFormByID(formID);
}
bool CountedHasKeyword(RE::TESObjectREFR* reference, RE::BGSKeyword* keyword) {
    ++calls.keywordTests;
    return inner.HasKeyword(reference, keyword);
}
bool CountedIsMenuOpen(RE::UI* ui, const RE::GameString* menuName) {
    ++calls.menuQueries;
    return inner.IsMenuOpen(ui, menuName);
}
void CountedLockRead(RE::BSReadWriteLock* lock) {
    ++calls.walks;
    inner.LockRead(lock);
}
bool CountedIsEquipped(RE::TESObjectREFR* reference, RE::TESForm* item) {
    ++calls.equippedTests;
    return inner.IsEquipped(reference, item);
}

// The plug-in's log pattern is formatted as in the game, then dropped: the
// disk of a shared machine would otherwise be what is measured.
class CountingSink : public spdlog::sinks::base_sink<std::mutex> {
  protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(message, formatted);
        benchmark::DoNotOptimize(formatted.data());
        ++calls.logLines;
    }
    void flush_() override {}
};

// A room with the player and `count` characters within the default search
// radius, each wearing clothes and a hat, bound as the game with every host
// call counted.
class Room {
  public:
    Room(int count, bool dead, std::int32_t logLevel)
        : previous_(host::Operations()), previousLogger_(spdlog::default_logger()),
          previousLevel_(PluginLogLevel.load()) {
        PluginLogLevel.store(logLevel);
        auto logger = std::make_shared<spdlog::logger>("global log", std::make_shared<CountingSink>());
        logger->set_pattern("[%D %T][%l](%s:%#) %v");
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(logger);

        world_.InstallDataFile();
        inner = world_.Operations();
        host::OperationTable counted = inner;
        counted.ExecuteConsoleCommand = &CountedExecute;
        counted.LookupFormByEditorID = &CountedLookupByEditorID;
        counted.LookupFormByID = &CountedLookupByID;
        counted.HasKeyword = &CountedHasKeyword;
        counted.LockRead = &CountedLockRead;
        counted.IsMenuOpen = &CountedIsMenuOpen;
        counted.IsEquipped = &CountedIsEquipped;
        host::BindOperations(counted);
        ForgetEveryCharacter();
        KeywordMap.clear();
        MakeKeywordMapIfNeeded();

        RE::TESObjectCELL* cell = world_.AddCell("BenchRoom");
        world_.CreatePlayer(cell);
        RE::TESObjectARMO* clothes = world_.AddArmor("BenchClothes", {"ArmorTypeApparelOrNakedBody"});
        RE::TESObjectARMO* hat = world_.AddArmor("BenchHat", {"ArmorTypeApparelHead"});
        for (int i = 0; i < count; ++i) {
            sim::CharacterDescription traits;
            traits.editorID = "Bench" + std::to_string(i);
            traits.displayName = traits.editorID;
            // On rings inside the radius of 3, so every one of them is near.
            const double angle = i * 2.399963;
            const double radius = 0.5 + 2.0 * (i % 97) / 97.0;
            traits.position = {static_cast<float>(radius * std::cos(angle)),
                               static_cast<float>(radius * std::sin(angle)), 0};
            traits.dead = dead;
            traits.answers.delay = 1;
            RE::TESObjectREFR* character = world_.AddCharacter(traits);
            world_.AddItem(character, clothes, 1, true);
            world_.AddItem(character, hat, 1, true);
        }
        world_.Boundary(true);
    }
    ~Room() {
        ForgetEveryCharacter();
        KeywordMap.clear();
        host::BindOperations(previous_);
        spdlog::set_default_logger(previousLogger_);
        PluginLogLevel.store(previousLevel_);
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Frames, each with its boundary, until `done` holds; false when it never does.
    template <class Done> bool Settle(Done&& done, int frames = 50) {
        for (int i = 0; i < frames; ++i) {
            if (done()) {
                return true;
            }
            DispatchFrame();
            world_.Boundary(true);
        }
        return done();
    }

  private:
    host::OperationTable previous_;
    std::shared_ptr<spdlog::logger> previousLogger_;
    std::int32_t previousLevel_;
    sim::World world_;
};

bool AllAt(Stage stage, int count) {
    if (MemberMap.size() != static_cast<std::size_t>(count)) {
        return false;
    }
    for (const auto& [member, at] : MemberMap) {
        if (at != stage) {
            return false;
        }
    }
    return true;
}

// Times steady passes: the settled room does not change from one pass to the
// next, so every iteration is the same pass, and no boundary is needed.
void RunPasses(benchmark::State& state, int count) {
    calls = {};
    for (auto _ : state) {
        DispatchFrame();
    }
    const auto per = [&](std::uint64_t total) {
        return benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
    };
    state.counters["walks"] = per(calls.walks);
    state.counters["lookups"] = per(calls.lookups);
    state.counters["keyword_tests"] = per(calls.keywordTests);
    state.counters["equipped_tests"] = per(calls.equippedTests);
    state.counters["menu_queries"] = per(calls.menuQueries);
    state.counters["console_lines"] = per(calls.consoleLines);
    state.counters["log_lines"] = per(calls.logLines);
    state.counters["characters"] = count;
}

// The shipped settings log at level 0 (every debug line); level 2 keeps only
// errors, which shows what the routes cost apart from composing log lines.
constexpr std::int32_t kShippedLogLevel = 0;
constexpr std::int32_t kErrorsOnly = 2;

// Living characters near the player, no key pressed, no menu open: what every
// pass of an ordinary frame costs.
void WorldPasses(benchmark::State& state, std::int32_t logLevel) {
    const int count = static_cast<int>(state.range(0));
    Room room(count, false, logLevel);
    // One pass first, so the player reference is cached as in a running game.
    room.Settle([] { return false; }, 1);
    RunPasses(state, count);
    if (!MemberMap.empty()) {
        state.SkipWithError("a living character entered the loot route");
    }
}

// Dead bodies that the loot route has prepared and is watching until the
// player loots them (the route's longest-lived stage).
void LootPasses(benchmark::State& state, std::int32_t logLevel) {
    const int count = static_cast<int>(state.range(0));
    Room room(count, true, logLevel);
    if (!room.Settle([&] { return AllAt(kLootWaiting, count); })) {
        state.SkipWithError("the bodies did not reach the loot-waiting stage");
        return;
    }
    RunPasses(state, count);
    if (!AllAt(kLootWaiting, count)) {
        state.SkipWithError("a pass changed the bodies' stage");
    }
}

void BM_Frame_World(benchmark::State& state) {
    WorldPasses(state, kShippedLogLevel);
}
void BM_Frame_Loot(benchmark::State& state) {
    LootPasses(state, kShippedLogLevel);
}
void BM_Frame_WorldErrorsOnly(benchmark::State& state) {
    WorldPasses(state, kErrorsOnly);
}
void BM_Frame_LootErrorsOnly(benchmark::State& state) {
    LootPasses(state, kErrorsOnly);
}

BENCHMARK(BM_Frame_World)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_Loot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_WorldErrorsOnly)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_LootErrorsOnly)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

#endif // QUORVANE_BENCH_FRAMES
