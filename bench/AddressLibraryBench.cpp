// The address library: our load (read, decode, sort, fill the shared mapping)
// beside the floor (read the bytes, write the records) and the straightforward
// loader, all on the same realistic 900,000-entry file; then lookups.

#include "Straightforward.h"
#include "host/AddressLibrary.h"
#include "platform/Platform.h"
#include "support/LibraryFile.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Every allocation of the process is counted, so the lookup row can show it
// makes none, and the bytes held, so the load rows can show their heap peak.
namespace {
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::int64_t> heapHeld{0};
std::atomic<std::int64_t> heapPeak{0};

void Held(std::int64_t change) {
    const std::int64_t now = heapHeld.fetch_add(change, std::memory_order_relaxed) + change;
    std::int64_t peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
} // namespace

// GCC 12 inlines the replaced delete into its callers and then takes its free()
// of what the replaced new took from malloc() for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        Held(static_cast<std::int64_t>(malloc_usable_size(block)));
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    if (block) {
        Held(-static_cast<std::int64_t>(malloc_usable_size(block)));
    }
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
#pragma GCC diagnostic pop

namespace {

constexpr std::size_t kEntries = 900'000;
// The process's own database (the lookup row) is for the game's version, and
// keeps its shared mapping for good; the load rows read a file for another
// version, so each of their loads names a mapping of its own and decodes.
const REL::Version kVersion{{1, 9, 71, 0}};
const REL::Version kLoadVersion{{1, 9, 71, 1}};

// The realistic file, and the same number of entries with IDs 1 to 9 apart
// in each order the resolver must place fast.
constexpr testlib::ListOrder kOrders[] = {testlib::ListOrder::kById, testlib::ListOrder::kBlocks,
                                          testlib::ListOrder::kRandom};

struct BenchFile {
    std::filesystem::path folder;
    std::filesystem::path path;     // for kVersion
    std::filesystem::path loadPath; // the same entries, for kLoadVersion
    std::vector<testlib::Pair> pairs;
    std::filesystem::path orderPaths[std::size(kOrders)]; // for kLoadVersion
};

std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() / ("quorvane-bench-" + std::to_string(::getpid()));
}

// Written on first use, so a run of the frame rows alone does not pay for it.
const BenchFile& File() {
    static const BenchFile file = [] {
        BenchFile made;
        made.folder = Folder();
        made.path = made.folder / "versionlib-bench.bin";
        made.pairs = testlib::RealisticPairs(kEntries, 2024);
        testlib::WriteFile(made.path, testlib::EncodeFile({}, 8, made.pairs));
        made.loadPath = made.folder / "versionlib-bench-load.bin";
        testlib::WriteFile(made.loadPath, testlib::EncodeFile({1, 9, 71, 1}, 8, made.pairs));
        for (std::size_t i = 0; i < std::size(kOrders); ++i) {
            made.orderPaths[i] = made.folder / ("versionlib-bench-order-" + std::to_string(i) + ".bin");
            testlib::WriteFile(
                made.orderPaths[i],
                testlib::EncodeFile({1, 9, 71, 1}, 8, testlib::SpacedPairs(kEntries, kOrders[i], 2025)));
        }
        return made;
    }();
    return file;
}

const std::filesystem::path& OrderPath(testlib::ListOrder order) {
    return File().orderPaths[static_cast<std::size_t>(order)];
}

// Every row fills a new mapping of the same size, so page faults cost the same.
std::wstring MappingName(const char* row) {
    return *platform::Widen(std::string("QuorvaneBench-") + row);
}

void DropMapping(platform::SharedMapping& mapping, const std::wstring& name, std::size_t size) {
    platform::ReleaseSharedMapping(mapping, size);
    platform::RemoveSharedMappingName(name);
}

// The plug-in's load of the file; beside the time, the most heap it held at
// once above what the process held before.
void LoadOurs(benchmark::State& state, const std::filesystem::path& path) {
    const auto name = *platform::Widen(REL::database::MappingName(kLoadVersion, REL::Platform::kMSStore));
    std::int64_t peak = 0;
    for (auto _ : state) {
        // Released untimed, as the other rows release their mappings.
        auto database = std::make_unique<REL::IDDatabase>();
        const std::int64_t before = heapHeld.load(std::memory_order_relaxed);
        heapPeak.store(before, std::memory_order_relaxed);
        const auto failure = database->load({path, kLoadVersion, REL::Platform::kMSStore});
        peak = std::max(peak, heapPeak.load(std::memory_order_relaxed) - before);
        if (failure || !database->decodedEntries()) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(database->table().data());
        state.PauseTiming();
        database.reset();
        platform::RemoveSharedMappingName(name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
    state.counters["heap_peak_kib"] = static_cast<double>(peak) / 1024.0;
}

// Read the file's bytes in one read and write as many records into a new
// mapping: no decoder can beat it.
void LoadFloor(benchmark::State& state, const std::filesystem::path& path, const char* row) {
    const auto name = MappingName(row);
    const std::size_t size = kEntries * sizeof(REL::database::Mapping);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(0, std::ios::end);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        auto mapping = platform::CreateSharedMapping(name, size);
        auto* records = static_cast<REL::database::Mapping*>(mapping->view);
        // A wrapping index rather than a remainder: a division per record
        // would be work the floor does and a decoder need not.
        std::size_t at = 0;
        for (std::size_t i = 0; i < kEntries; ++i) {
            records[i] = {i, bytes[at]};
            at = at + 1 == bytes.size() ? 0 : at + 1;
        }
        benchmark::DoNotOptimize(records);
        benchmark::ClobberMemory();
        state.PauseTiming();
        DropMapping(*mapping, name, size);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

void BM_AddressLibraryLoad_Ours(benchmark::State& state) {
    LoadOurs(state, File().loadPath);
}

void BM_AddressLibraryLoad_Floor(benchmark::State& state) {
    LoadFloor(state, File().loadPath, "floor");
}

void BM_AddressLibraryLoad_OursByOrder(benchmark::State& state, testlib::ListOrder order) {
    LoadOurs(state, OrderPath(order));
}

void BM_AddressLibraryLoad_FloorByOrder(benchmark::State& state, testlib::ListOrder order) {
    LoadFloor(state, OrderPath(order), "floor-order");
}

void BM_AddressLibraryLoad_Straightforward(benchmark::State& state) {
    const auto& file = File();
    const auto name = MappingName("straightforward");
    const std::size_t size = kEntries * sizeof(REL::database::Mapping);
    for (auto _ : state) {
        std::ifstream in(file.loadPath, std::ios::binary);
        const auto header = bench::ReadStraightforwardHeader(in);
        auto mapping = platform::CreateSharedMapping(name, size);
        auto* records = static_cast<REL::database::Mapping*>(mapping->view);
        bench::StraightforwardEntries(in, header, records);
        benchmark::DoNotOptimize(records);
        state.PauseTiming();
        DropMapping(*mapping, name, size);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

// The process's own resolver, loaded from the game folder like the plug-in's.
void BM_AddressLibraryLookup(benchmark::State& state) {
    const auto& file = File();
    static const bool ready = [&] {
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(file.folder);
        const auto target = REL::database::FileName(kVersion, REL::DetectPlatform());
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(file.path, target, std::filesystem::copy_options::overwrite_existing);
        REL::IDDatabase::id2offset(file.pairs.front().id);
        std::filesystem::current_path(previous);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    std::vector<std::uint64_t> ids;
    ids.reserve(4096);
    std::mt19937_64 random(5);
    for (int i = 0; i < 4096; ++i) {
        ids.push_back(file.pairs[random() % file.pairs.size()].id);
    }
    std::size_t next = 0;
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(REL::IDDatabase::id2offset(ids[next++ & 4095]));
    }
    state.counters["allocations"] = static_cast<double>(allocations.load(std::memory_order_relaxed) - before);
}

BENCHMARK(BM_AddressLibraryLoad_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AddressLibraryLoad_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AddressLibraryLoad_Straightforward)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AddressLibraryLoad_OursByOrder, sorted, testlib::ListOrder::kById)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AddressLibraryLoad_OursByOrder, blocks, testlib::ListOrder::kBlocks)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AddressLibraryLoad_OursByOrder, random, testlib::ListOrder::kRandom)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AddressLibraryLoad_FloorByOrder, sorted, testlib::ListOrder::kById)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AddressLibraryLoad_FloorByOrder, blocks, testlib::ListOrder::kBlocks)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AddressLibraryLoad_FloorByOrder, random, testlib::ListOrder::kRandom)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_AddressLibraryLookup);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
