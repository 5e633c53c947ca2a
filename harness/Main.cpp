// quorvane-harness: the stand-in game process and loader for Quorvane.dll.
//   quorvane-harness [--dll PATH] [--steam PATH] [--scenarios DIR] [--must-fail DIR] [--work DIR]
//                    [--jobs N] [--timeout SECONDS] [--only TEXT] [--list]
// plays every case, each in a child process of its own, and prints one line per
// case and "P passed, F failed". The child form (--child ...) is internal.
//   quorvane-harness --bench RUNS --dll PATH --work DIR
// times the DLL's start-up against the floor instead (Bench.h).
#include <windows.h>

#include "Bench.h"
#include "Cases.h"
#include "Parent.h"

#include <cstdio>
#include <cwchar>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

std::filesystem::path SelfPath() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::filesystem::path(std::wstring(buffer, length));
}

// The wide command line: the parent hands each child its folders there, and
// their names may lie outside the ANSI code page that narrow argv is made in.
std::vector<std::wstring> Arguments() {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 0; list && i < count; ++i) {
        arguments.emplace_back(list[i]);
    }
    LocalFree(list);
    return arguments;
}

std::string Text(const std::wstring& argument) {
    return harness::Utf8(std::filesystem::path(argument));
}

unsigned AtLeastOne(const std::wstring& argument) {
    const long value = std::wcstol(argument.c_str(), nullptr, 10);
    return value > 1 ? static_cast<unsigned>(value) : 1u;
}

int Usage() {
    std::fprintf(stderr, "usage: quorvane-harness [--dll PATH] [--steam PATH] [--scenarios DIR] [--must-fail "
                         "DIR] [--work DIR]\n"
                         "                        [--jobs N] [--timeout SECONDS] [--only TEXT] [--list]\n");
    return 2;
}

} // namespace

int main() {
    using harness::Platform;
    const std::filesystem::path self = SelfPath();
    const std::vector<std::wstring> argv = Arguments();
    const std::size_t argc = argv.size();
    if (argc == 9 && argv[1] == L"--child") {
        const harness::CaseDescription testCase = harness::Case(
            "", Text(argv[2]), Text(argv[3]), argv[4] == L"steam" ? Platform::kSteam : Platform::kStore);
        harness::CaseSetup setup{argv[5], argv[6], argv[7], argv[8], testCase.platform};
        std::string why;
        if (!harness::PrepareProcess(setup, why)) {
            harness::Finish(why);
        }
        harness::PlayCase(testCase);
    }
    if (argc == 2 && argv[1] == L"--bench-phases") {
        return harness::RunBenchPhases();
    }
    if (argc == 3 && argv[1] == L"--bench-child") {
        return harness::RunBenchChild(argv[2]);
    }
    harness::RunOptions options;
    options.self = self;
    options.dll = self.parent_path().parent_path() / "src" / "Quorvane.dll";
    options.steamModule = self.parent_path() / "steam_api64.dll";
    options.work = self.parent_path().parent_path() / "e2e-run";
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    options.jobs =
        system.dwNumberOfProcessors > 4 ? 4 : (system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1);
    bool list = false;
    unsigned benchRuns = 0;
    for (std::size_t i = 1; i < argc; ++i) {
        const std::wstring& arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--list")
            list = true;
        else if (arg == L"--bench" && hasValue)
            benchRuns = AtLeastOne(argv[++i]);
        else if (arg == L"--dll" && hasValue)
            options.dll = argv[++i];
        else if (arg == L"--steam" && hasValue)
            options.steamModule = argv[++i];
        else if (arg == L"--scenarios" && hasValue)
            options.scenarios = argv[++i];
        else if (arg == L"--must-fail" && hasValue)
            options.failing = argv[++i];
        else if (arg == L"--work" && hasValue)
            options.work = argv[++i];
        else if (arg == L"--jobs" && hasValue)
            options.jobs = AtLeastOne(argv[++i]);
        else if (arg == L"--timeout" && hasValue)
            options.timeoutSeconds = AtLeastOne(argv[++i]);
        else if (arg == L"--only" && hasValue)
            options.only = Text(argv[++i]);
        else
            return Usage();
    }
    if (benchRuns) {
        return harness::RunBench(self, options.dll, options.work, benchRuns);
    }
    if (list) {
        for (const harness::CaseDescription& testCase :
             harness::AllCases(options.scenarios, options.failing)) {
            std::printf("%s\n", testCase.name.c_str());
        }
        return 0;
    }
    return harness::RunAllCases(options);
}
