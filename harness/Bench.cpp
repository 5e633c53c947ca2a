// The start-up benchmark of the shipped DLL under Wine. The parent writes a
// realistic 900,000-entry address library into the game folder and starts one
// child per run; each child, in one process, times the floor (read the file,
// fill a fresh page-file mapping with the 16-byte records), the straightforward
// loader into such a mapping, and LoadLibrary of the DLL, whose static
// construction loads that library. A child loads the DLL once: the decoded
// table stays mapped for the process's life, so a second load would find it.
#include <windows.h>

#include "Bench.h"

#include "../bench/Straightforward.h"
#include "host/AddressLibrary.h"
#include "host/Operations.h"
#include "support/LibraryFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace harness {
namespace {

// The printed labels spell this number out, so they have to change with it.
constexpr std::size_t kEntries = 900'000;
constexpr int kFloorRuns = 5;
// Relative, so each process reads the library below its own working folder.
constexpr wchar_t kLibrary[] = L"Data\\SFSE\\Plugins\\versionlib-1-9-71-0-1.bin";

// Two 64-bit fields make 16 bytes. RunBenchPhases casts these to the database's own mapping type,
// so the layouts must agree.
struct Record {
    std::uint64_t id;
    std::uint64_t offset;
};

// Returns seconds; the callers multiply by 1e3 when they print. The counter's frequency is fixed
// while the system runs, so it is asked for once.
double Now() {
    static const double perSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / perSecond;
}

// A page-file mapping of a new name each time, so every row pays the same
// page faults; released untimed.
class FreshMapping {
  public:
    explicit FreshMapping(std::size_t size) : size_(size) {
        // The process ID separates concurrent processes and the counter separates mappings within
        // one. With a repeated name, CreateFileMappingW would open the existing mapping if it were
        // still alive, pages already touched included.
        static int next = 0;
        const std::wstring name =
            L"QuorvaneWineBench-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(next++);
        handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                     static_cast<DWORD>(std::uint64_t{size} >> 32), static_cast<DWORD>(size),
                                     name.c_str());
        view_ = handle_ ? MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, size) : nullptr;
    }
    ~FreshMapping() {
        if (view_)
            UnmapViewOfFile(view_);
        if (handle_)
            CloseHandle(handle_);
    }
    Record* records() const { return static_cast<Record*>(view_); }

  private:
    std::size_t size_;
    HANDLE handle_ = nullptr;
    void* view_ = nullptr;
};

// Does the reading and the writing of a load without any decoding, as a yardstick for the other
// times. It fills kEntries records whatever the file holds, so with the tiny library it does not
// shrink to match.
double Floor() {
    const double start = Now();
    std::ifstream in(std::filesystem::path(kLibrary), std::ios::binary);
    in.seekg(0, std::ios::end);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    FreshMapping mapping(kEntries * sizeof(Record));
    Record* records = mapping.records();
    std::size_t at = 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        records[i] = {i, bytes[at]};
        // Wraps to the start when the file has fewer bytes than there are records: three bytes
        // would be visited as 0, 1, 2, 0.
        at = at + 1 == bytes.size() ? 0 : at + 1;
    }
    // Taken while the mapping is still in scope, which keeps its release out of the time.
    const double seconds = Now() - start;
    // Kept, so the writes cannot be left out.
    volatile std::uint64_t last = records[kEntries - 1].offset;
    (void)last;
    return seconds;
}

double Straightforward() {
    const double start = Now();
    std::ifstream in(std::filesystem::path(kLibrary), std::ios::binary);
    // The header comes first because its count sizes the mapping; the same stream then goes on to
    // the entries.
    const auto header = bench::ReadStraightforwardHeader(in);
    FreshMapping mapping(std::size_t{header.count} * sizeof(Record));
    bench::StraightforwardEntries(in, header, mapping.records());
    const double seconds = Now() - start;
    volatile std::uint64_t first = mapping.records()[0].id;
    (void)first;
    return seconds;
}

// The minimum is the run least disturbed by other work on the machine. Zero runs would give
// infinity.
double Best(double (*row)(), int runs) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, row());
    }
    return best;
}

// The entries with every operation's ID, each put in place of the entry of
// the nearest ID so the file keeps its shape and its order.
std::vector<testlib::Pair> WithOperations(std::vector<testlib::Pair> pairs) {
    std::set<std::uint64_t> present;
    for (const auto& pair : pairs)
        present.insert(pair.id);
    std::set<std::uint64_t> operations;
// The operations list expands this macro once per operation; only the ID is used here.
#define QUORVANE_BENCH_ID(name, id, type) operations.insert(id);
    QUORVANE_HOST_OPERATIONS(QUORVANE_BENCH_ID)
#undef QUORVANE_BENCH_ID
    for (const std::uint64_t id : operations) {
        if (present.count(id))
            continue;
        auto nearest = pairs.end();
        for (auto it = pairs.begin(); it != pairs.end(); ++it) {
            // An entry that already carries an operation's ID, from the start or from an earlier
            // round, must not be overwritten for another operation. The list therefore needs
            // enough other entries to give up.
            if (operations.count(it->id))
                continue;
            // Subtracts the smaller from the larger, since unsigned values would wrap: 7 and 10
            // are 3 apart in both directions.
            const auto distance = [id](std::uint64_t other) { return other > id ? other - id : id - other; };
            if (nearest == pairs.end() || distance(it->id) < distance(nearest->id))
                nearest = it;
        }
        // The offset stays as it was; only the ID changes.
        nearest->id = id;
    }
    return pairs;
}

// Keeps a path with spaces together as one argument on the command line.
std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// Starting from infinity lets the first run replace each value.
struct Best3 {
    double floor = std::numeric_limits<double>::infinity();
    double load = std::numeric_limits<double>::infinity();
    double straightforward = std::numeric_limits<double>::infinity();
};

// Plays the runs in the game folder; false (after saying why) when one fails.
bool PlayRuns(const std::filesystem::path& self, const std::filesystem::path& dll,
              const std::filesystem::path& folder, unsigned runs, const char* label, Best3& best) {
    for (unsigned run = 0; run < runs; ++run) {
        const std::filesystem::path outPath = folder / ("bench-" + std::to_string(run) + ".txt");
        // TRUE makes the handle inheritable. The child receives it only because CreateProcessW is
        // also told to inherit handles.
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
        HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, so it gets a mutable string.
        std::wstring command = Quoted(self.wstring()) + L" --bench-child " + Quoted(dll.wstring());
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            folder.c_str(), &startup, &process)) {
            CloseHandle(out);
            std::printf("error: cannot start a bench child, error %lu\n", GetLastError());
            return false;
        }
        // The child holds its own inherited copy, so the parent's is no longer needed.
        CloseHandle(out);
        // Waiting here runs the children one after another, so they do not compete for the
        // machine, and the output is complete before it is read.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        std::ifstream in(outPath);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        double f = 0, l = 0, s = 0;
        // The text must begin with the line RunBenchChild prints. An error message or an empty
        // file yields fewer than three numbers, and whatever the child wrote is then shown.
        if (std::sscanf(line.c_str(), "floor_ms=%lf load_ms=%lf straightforward_ms=%lf", &f, &l, &s) != 3) {
            std::printf("error: %s run %u: %s\n", label, run, line.c_str());
            return false;
        }
        std::printf("wine %s run %u: floor %.2f ms, LoadLibrary %.2f ms, straightforward %.2f ms\n", label,
                    run, f, l, s);
        best.floor = std::min(best.floor, f);
        best.load = std::min(best.load, l);
        best.straightforward = std::min(best.straightforward, s);
    }
    return true;
}

} // namespace

// Splits the load into phases and times each by itself, keeping the best of five rounds, to show
// where the time goes. It expects the library below the current folder.
int RunBenchPhases() {
    for (const char* name : {"user32.dll", "shell32.dll", "ole32.dll", "version.dll"}) {
        LoadLibraryA(name);
    }
    const std::filesystem::path path(kLibrary);
    // In seconds, far longer than a phase will take, so the first round replaces them.
    double read = 1e9, map = 1e9, decodeMapped = 1e9, decodePrivate = 1e9, touch = 1e9;
    for (int run = 0; run < 5; ++run) {
        double t = Now();
        std::ifstream file(path, std::ios::binary);
        file.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(file.tellg());
        file.seekg(0);
        // A plain new leaves the bytes uninitialized; make_unique would zero them, and that would
        // count as reading time.
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
        file.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(size));
        read = std::min(read, Now() - t);
        REL::database::istream_t in(bytes.get(), size);
        REL::database::header_t header;
        // Moves the stream to the first entry; decode below derives its file position from that.
        REL::database::read_header(in, header);
        const std::size_t tableSize = std::size_t{header.addressCount} * 16;
        t = Now();
        // Only the creation is timed. The pages have not been touched yet, so their faults fall
        // into the decoding that follows.
        FreshMapping mapping(tableSize);
        map = std::min(map, Now() - t);
        // The load's own decoder, reading the entries from the file.
        const auto decode = [&](REL::database::Mapping* out) {
            // The file is opened again for each decode, so both decode times include reading the
            // entries.
            std::ifstream entries(path, std::ios::binary);
            entries.seekg(static_cast<std::streamoff>(in.position() - bytes.get()));
            REL::database::UnpackFromFile(entries, in.remaining(), header, out);
        };
        t = Now();
        decode(reinterpret_cast<REL::database::Mapping*>(mapping.records()));
        decodeMapped = std::min(decodeMapped, Now() - t);
        // The vector zeroes its elements before the clock starts, so the heap decode meets pages
        // already in use, unlike the decode into the mapping.
        std::vector<REL::database::Mapping> heap(header.addressCount);
        t = Now();
        decode(heap.data());
        decodePrivate = std::min(decodePrivate, Now() - t);
        // The first mapping's pages were touched by the decode, so counting first touches takes
        // another one.
        FreshMapping second(tableSize);
        t = Now();
        // One byte per 4096-byte page is enough to fault it in: 14,400,000 bytes take 3,516
        // writes. The volatile access keeps the compiler from dropping them.
        for (std::size_t at = 0; at < tableSize; at += 4096) {
            reinterpret_cast<volatile std::uint8_t*>(second.records())[at] = 1;
        }
        touch = std::min(touch, Now() - t);
    }
    double load = 1e9;
    // The better of the two loads is kept, and a failure of either ends the run.
    for (const auto platform : {REL::Platform::kSteam, REL::Platform::kMSStore}) {
        REL::IDDatabase database;
        const double t = Now();
        const auto failure = database.load({path, {{1, 9, 71, 0}}, platform});
        load = std::min(load, Now() - t);
        if (failure) {
            std::printf("error: %s\n", failure->message.c_str());
            return 1;
        }
    }
    std::printf(
        "read %.2f ms, mapping %.2f ms, first touch of the mapping %.2f ms, decode into the mapping %.2f ms, "
        "decode into the heap %.2f ms, IDDatabase::load %.2f ms\n",
        1e3 * read, 1e3 * map, 1e3 * touch, 1e3 * decodeMapped, 1e3 * decodePrivate, 1e3 * load);
    return 0;
}

int RunBenchChild(const std::filesystem::path& dll) {
    // The game has these loaded long before any plug-in.
    for (const char* name : {"user32.dll", "shell32.dll", "ole32.dll", "version.dll"}) {
        if (!LoadLibraryA(name)) {
            std::printf("error: cannot load %s\n", name);
            return 1;
        }
    }
    // Floors before and after the load, so a drift of the machine's load
    // during the run falls on both sides.
    const double floorBefore = Best(&Floor, kFloorRuns);
    // Runs before the DLL is loaded, like the first floors, and the better of two is kept.
    const double straightforward = Best(&Straightforward, 2);
    const double start = Now();
    HMODULE module = LoadLibraryW(dll.c_str());
    const double load = Now() - start;
    if (!module) {
        std::printf("error: LoadLibrary failed, error %lu\n", GetLastError());
        return 1;
    }
    // Opens the table only if it already exists, which shows that loading the DLL really built it.
    // Otherwise the measured time would not include the library.
    if (HANDLE table = OpenFileMappingW(FILE_MAP_READ, FALSE, L"CommonLibSF-Offsets-v2-1-9-71-0-1")) {
        CloseHandle(table);
    } else {
        std::printf("error: the DLL made no shared table\n");
        return 1;
    }
    const double floorAfter = Best(&Floor, kFloorRuns);
    // PlayRuns parses this exact wording and order, so the two formats must change together.
    std::printf("floor_ms=%.3f load_ms=%.3f straightforward_ms=%.3f\n",
                1e3 * std::min(floorBefore, floorAfter), 1e3 * load, 1e3 * straightforward);
    // TerminateProcess does not flush the C library's buffers, and output to a file is buffered,
    // so the result line would be lost without this.
    std::fflush(stdout);
    // The worker was never started; nothing of the plug-in needs tearing down.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

// The paths should be absolute: the working folder moves to the work folder here, and each child
// starts in the folder of its own library.
int RunBench(const std::filesystem::path& self, const std::filesystem::path& dll,
             const std::filesystem::path& work, unsigned runs) {
    std::error_code error;
    std::filesystem::create_directories(work, error);
    if (error || !SetCurrentDirectoryW(work.c_str())) {
        std::printf("error: cannot use the work folder\n");
        return 1;
    }
    // Written relative to the work folder just entered, where the first set of children also runs.
    testlib::WriteFile(std::filesystem::path(kLibrary),
                       testlib::EncodeFile({}, 8, WithOperations(testlib::RealisticPairs(kEntries, 2024))));
    // The same number of entries, IDs 1 to 9 apart, in each order the
    // resolver must place fast (the native rows' files).
    struct OrderRun {
        // Serves as subfolder, label and part of the printed result name.
        const char* name;
        testlib::ListOrder order;
        Best3 best;
    };
    OrderRun orders[] = {{"sorted", testlib::ListOrder::kById, {}},
                         {"blocks", testlib::ListOrder::kBlocks, {}},
                         {"random", testlib::ListOrder::kRandom, {}}};
    for (const OrderRun& order : orders) {
        testlib::WriteFile(
            work / order.name / kLibrary,
            testlib::EncodeFile({}, 8, WithOperations(testlib::SpacedPairs(kEntries, order.order, 2025))));
    }
    // The same start-up with a library of just the operations' IDs: what the
    // DLL costs whatever the library.
    const std::filesystem::path tiny = work / "tiny";
    std::vector<testlib::Pair> operations;
// The current size spaces the offsets 16 apart: the first operation gets 0x1000, the second
// 0x1010.
#define QUORVANE_BENCH_PAIR(name, id, type) operations.push_back({id, 0x1000 + 16 * operations.size()});
    QUORVANE_HOST_OPERATIONS(QUORVANE_BENCH_PAIR)
#undef QUORVANE_BENCH_PAIR
    testlib::WriteFile(tiny / kLibrary, testlib::EncodeFile({}, 8, operations));
    Best3 best;
    Best3 fixed;
    // The 13 is plain text and is not counted from the operations list.
    if (!PlayRuns(self, dll, work, runs, "900,000 entries", best) ||
        !PlayRuns(self, dll, tiny, runs, "13 entries", fixed)) {
        return 1;
    }
    for (OrderRun& order : orders) {
        if (!PlayRuns(self, dll, work / order.name, runs, order.name, order.best)) {
            return 1;
        }
    }
    std::printf("wine best of %u with 13 entries: LoadLibrary %.2f ms\n", runs, fixed.load);
    std::printf(
        "wine best of %u with 900,000 entries: floor %.2f ms, LoadLibrary %.2f ms, straightforward %.2f ms\n",
        runs, best.floor, best.load, best.straightforward);
    for (const OrderRun& order : orders) {
        std::printf("wine best of %u, %s: floor %.2f ms, LoadLibrary %.2f ms\n", runs, order.name,
                    order.best.floor, order.best.load);
        // Dividing by the floor makes results from machines of different speed easier to compare;
        // a load of 60 ms over a floor of 40 ms prints 1.50.
        std::printf("wine_load_%s/floor=%.2f\n", order.name, order.best.load / order.best.floor);
    }
    std::printf("wine_load/floor=%.2f\n", best.load / best.floor);
    return 0;
}

} // namespace harness
