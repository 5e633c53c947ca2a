// quorvane-harness: the stand-in game process and loader for Quorvane.dll.
//   quorvane-harness [--dll PATH] [--steam PATH] [--scenarios DIR] [--must-fail DIR] [--work DIR]
//                    [--jobs N] [--timeout SECONDS] [--only TEXT] [--list]
// plays every case, each in a child process of its own, and prints one line per
// case and "P passed, F failed". The child form (--child ...) is internal.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Cases.h"
#include "Parent.h"

namespace {

std::filesystem::path SelfPath() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::filesystem::path(std::wstring(buffer, length));
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quorvane-harness [--dll PATH] [--steam PATH] [--scenarios DIR] [--must-fail DIR] [--work DIR]\n"
                 "                        [--jobs N] [--timeout SECONDS] [--only TEXT] [--list]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using harness::Platform;
    const std::filesystem::path self = SelfPath();
    if (argc == 8 && std::strcmp(argv[1], "--child") == 0) {
        const harness::CaseSpec spec =
            harness::Case("", argv[2], argv[3], std::strcmp(argv[4], "steam") == 0 ? Platform::kSteam : Platform::kStore);
        harness::CaseSetup setup{argv[5], argv[6], argv[7], spec.platform};
        std::string why;
        if (!harness::PrepareProcess(setup, why)) {
            harness::Finish(why);
        }
        harness::PlayCase(spec);
    }
    harness::RunOptions options;
    options.self = self;
    options.dll = self.parent_path().parent_path() / "src" / "Quorvane.dll";
    options.steamModule = self.parent_path() / "steam_api64.dll";
    options.work = self.parent_path().parent_path() / "e2e-run";
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    options.jobs = system.dwNumberOfProcessors > 4 ? 4 : (system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1);
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list") list = true;
        else if (arg == "--dll" && hasValue) options.dll = argv[++i];
        else if (arg == "--steam" && hasValue) options.steamModule = argv[++i];
        else if (arg == "--scenarios" && hasValue) options.scenarios = argv[++i];
        else if (arg == "--must-fail" && hasValue) options.failing = argv[++i];
        else if (arg == "--work" && hasValue) options.work = argv[++i];
        else if (arg == "--jobs" && hasValue) options.jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--timeout" && hasValue) options.timeoutSeconds = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--only" && hasValue) options.only = argv[++i];
        else return Usage();
    }
    if (list) {
        for (const harness::CaseSpec& spec : harness::AllCases(options.scenarios, options.failing)) {
            std::printf("%s\n", spec.name.c_str());
        }
        return 0;
    }
    return harness::RunAllCases(options);
}
