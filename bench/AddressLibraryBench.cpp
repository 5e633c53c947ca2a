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
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Every allocation of the process is counted, so the lookup row can show it
// makes none.
namespace {
std::atomic<std::uint64_t> allocations{0};
} // namespace

// GCC 12 inlines the replaced delete into its callers and then takes its free()
// of what the replaced new took from malloc() for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop

namespace {

constexpr std::size_t kEntries = 900'000;
// The process's own database (the lookup row) is for the game's version, and
// keeps its shared mapping for good; the load rows read a file for another
// version, so each of their loads names a mapping of its own and decodes.
const REL::Version kVersion{{1, 9, 71, 0}};
const REL::Version kLoadVersion{{1, 9, 71, 1}};

struct BenchFile {
    std::filesystem::path folder;
    std::filesystem::path path;     // for kVersion
    std::filesystem::path loadPath; // the same entries, for kLoadVersion
    std::vector<testlib::Pair> pairs;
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
        return made;
    }();
    return file;
}

// Every row fills a new mapping of the same size, so page faults cost the same.
std::wstring MappingName(const char* row) {
    return *platform::Widen(std::string("QuorvaneBench-") + row);
}

void DropMapping(platform::SharedMapping& mapping, const std::wstring& name, std::size_t size) {
    platform::ReleaseSharedMapping(mapping, size);
    platform::RemoveSharedMappingName(name);
}

void BM_AddressLibraryLoad_Ours(benchmark::State& state) {
    const auto& file = File();
    const auto name = *platform::Widen(REL::database::MappingName(kLoadVersion, REL::Platform::kMSStore));
    for (auto _ : state) {
        // Released untimed, as the other rows release their mappings.
        auto database = std::make_unique<REL::IDDatabase>();
        const auto failure = database->load({file.loadPath, kLoadVersion, REL::Platform::kMSStore});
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
}

void BM_AddressLibraryLoad_Floor(benchmark::State& state) {
    const auto& file = File();
    const auto name = MappingName("floor");
    const std::size_t size = kEntries * sizeof(REL::database::Mapping);
    for (auto _ : state) {
        std::ifstream in(file.loadPath, std::ios::binary);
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
