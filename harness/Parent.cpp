/*
 * Runs the selected cases, each in a child process, and turns the way each child ended into a
 * result string, where empty means passed. RunAllCases alternates between starting children while
 * there is room and polling the live ones for an exit or a timeout. Start gives a child a fresh
 * folder, and Judge later reads the verdict and fatal records left there together with the exit
 * code. Children may end in any order, so results are stored by case index and printed only once
 * every earlier case is done.
 */
#include <windows.h>

#include "Parent.h"

#include "Cases.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace harness {
namespace {

// The shared address table's mapping name is session-wide, so two children of
// one platform would share one table: a child could map another's table and
// never read its own file. Each platform's name goes to one child at a time.
unsigned MappingSlots(const CaseDescription& testCase) {
    // The result is a bit mask: 1 for Steam, 2 for the store, 3 for both. A case starts only when
    // none of its bits is busy, so a shared-mapping case runs alone.
    if (testCase.kind == "shared-mapping") {
        return 3; // it also checks that the other platform's name is absent
    }
    return testCase.platform == Platform::kSteam ? 1 : 2;
}

// One live child. It holds both process handles until RunAllCases closes them, the mask bits to
// give back, and the start time in milliseconds from GetTickCount64.
struct Running {
    std::size_t index;
    unsigned slots;
    PROCESS_INFORMATION process;
    ULONGLONG started;
};

// The leading index keeps folders apart even when two names reduce to the same text or are cut at
// 60 characters. Index 7 with "Log: restart" gives "7-log--restart".
std::string Slug(std::size_t index, const std::string& name) {
    std::string slug = std::to_string(index) + "-";
    for (char c : name) {
        // The casts matter for UTF-8 names: passing a negative char to isalnum or tolower is
        // undefined.
        slug += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : '-';
    }
    return slug.substr(0, 60);
}

std::wstring Wide(const std::string& text) {
    // With length -1 the size includes the terminating NUL: "steam" gives 6 and a string of 5.
    // Empty text gives 1 and a failed conversion 0, and both yield an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) {
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    }
    return out;
}

// The quotes keep paths with spaces whole and let an empty case argument still arrive as an
// argument; without them main would count fewer than nine.
std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// The TRUE marks the handle as inheritable, which the child needs to use it as its standard output
// or error.
HANDLE Inheritable(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Start(const RunOptions& options, const CaseDescription& testCase, const std::filesystem::path& folder,
           PROCESS_INFORMATION& process, std::string& why) {
    std::error_code error;
    // Judge trusts whatever verdict and fatal record it finds in this folder, so those of an
    // earlier run must be gone before the child starts.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) {
        why = "cannot make " + Utf8(folder);
        return false;
    }
    // main reads these by position, so their order has to change in both places together.
    std::wstring command = Quoted(options.self.wstring()) + L" --child " + Quoted(Wide(testCase.kind)) +
                           L" " + Quoted(Wide(testCase.argument)) + L" " +
                           (testCase.platform == Platform::kSteam ? L"steam" : L"store") + L" " +
                           Quoted(folder.wstring()) + L" " +
                           Quoted(DocumentsFolderFor(testCase, folder).wstring()) + L" " +
                           Quoted(options.dll.wstring()) + L" " + Quoted(options.steamModule.wstring());
    HANDLE out = Inheritable(folder / "stdout.txt");
    HANDLE err = Inheritable(folder / "stderr.txt");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    // Wine now and then refuses a start (ERROR_INTERNAL_ERROR) while many children come and go; the start
    // is tried again rather than the case failed.
    BOOL ok = FALSE;
    for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
        ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            folder.wstring().c_str(), &startup, &process);
    }
    // The child has its own inherited copies, so the parent's are closed whether or not the start
    // succeeded.
    CloseHandle(out);
    CloseHandle(err);
    if (!ok) {
        why = "cannot start the child process, error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

// A missing file reads as empty, which Judge takes as a child that left no verdict.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Caption/text pairs, each NUL-terminated.
std::vector<std::string> FatalRecords(const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    const std::string all = ReadAll(FatalRecordPath(folder));
    std::size_t start = 0;
    // "Title\0Text\0" gives two parts. Text after the last NUL is left out.
    for (std::size_t at = all.find('\0'); at != std::string::npos; at = all.find('\0', start)) {
        parts.push_back(all.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = '|';
    }
    return text;
}

// The order of the checks decides which reason is shown. A fatal case needs exit code 1 and one
// message box, and its verdict file is only quoted. In other cases a fatal report outranks the
// verdict, and a missing verdict comes before any comparison with "ok".
std::string Judge(const CaseDescription& testCase, const std::filesystem::path& folder, DWORD exitCode) {
    const std::vector<std::string> fatal = FatalRecords(folder);
    if (IsFatalCase(testCase)) {
        if (exitCode != 1) {
            return "exit code " + std::to_string(exitCode) + ", expected 1" +
                   (std::filesystem::exists(VerdictPath(folder))
                        ? " (" + OneLine(ReadAll(VerdictPath(folder))) + ")"
                        : "");
        }
        if (fatal.size() != 2) {
            return std::to_string(fatal.size() / 2) + " message boxes, expected 1";
        }
        return OneLine(JudgeFatalReport(testCase, folder, fatal[0], fatal[1]));
    }
    if (fatal.size() >= 2) {
        return "fatal report \"" + OneLine(fatal[1]) + "\"";
    }
    std::string verdict = ReadAll(VerdictPath(folder));
    while (!verdict.empty() && (verdict.back() == '\n' || verdict.back() == '\r')) {
        verdict.pop_back();
    }
    if (verdict.empty()) {
        char code[16];
        // Hexadecimal, because a crashed process ends with a status code such as 0xC0000005 for an
        // access violation.
        std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(exitCode));
        return std::string("ended without a verdict, exit code ") + code;
    }
    if (testCase.mustFail) {
        if (verdict == "ok") {
            return "passed, but it must fail";
        }
        // Failing is not enough: the verdict must contain the expected text, so a scenario that
        // breaks for an unrelated reason is still reported.
        if (verdict.find(testCase.expectedFailure) == std::string::npos) {
            return "failed for another reason than \"" + testCase.expectedFailure + "\": " + OneLine(verdict);
        }
        return "";
    }
    if (verdict != "ok") {
        return OneLine(verdict);
    }
    // A child can write "ok" and still end badly while shutting down, so the exit code must agree.
    return exitCode == 0 ? "" : "exit code " + std::to_string(exitCode) + " after an ok verdict";
}

} // namespace

int RunAllCases(const RunOptions& options) {
    std::vector<CaseDescription> cases;
    for (CaseDescription& testCase : AllCases(options.scenarios, options.failing)) {
        if (options.only.empty() || testCase.name.find(options.only) != std::string::npos) {
            cases.push_back(std::move(testCase));
        }
    }
    std::vector<std::string> results(cases.size());
    // Kept apart from results because an empty result means passed and could not be told from a
    // case still running.
    std::vector<bool> done(cases.size(), false);
    std::vector<Running> running;
    std::vector<bool> launched(cases.size(), false);
    unsigned busySlots = 0;
    std::size_t printed = 0;
    int passed = 0;
    int failed = 0;
    auto folderOf = [&](std::size_t i) { return (options.work / Slug(i, cases[i].name)).make_preferred(); };
    auto finish = [&](std::size_t i, const std::string& result) {
        results[i] = result;
        done[i] = true;
        // One line per case, in catalogue order.
        for (; printed < cases.size() && done[printed]; ++printed) {
            if (results[printed].empty()) {
                ++passed;
                std::printf("ok: %s\n", cases[printed].name.c_str());
            } else {
                ++failed;
                std::printf("FAIL: %s: %s\n", cases[printed].name.c_str(), results[printed].c_str());
            }
            std::fflush(stdout);
        }
    };
    while (printed < cases.size()) {
        // Each round scans from the first case again, so one skipped for a busy slot gets another
        // chance. As every case takes at least one of two bits, no more than two children run at
        // once, however large jobs is.
        for (std::size_t i = 0; i < cases.size() && running.size() < options.jobs; ++i) {
            const unsigned slots = MappingSlots(cases[i]);
            if (launched[i] || (busySlots & slots)) {
                continue;
            }
            launched[i] = true;
            PROCESS_INFORMATION process{};
            std::string why;
            if (Start(options, cases[i], folderOf(i), process, why)) {
                running.push_back({i, slots, process, GetTickCount64()});
                busySlots |= slots;
            } else {
                finish(i, why);
            }
        }
        // Nothing is running when the starts tried in this round failed; finish has recorded
        // those, and the loop condition decides whether cases remain.
        if (running.empty()) {
            continue;
        }
        std::vector<HANDLE> handles;
        for (const Running& r : running) {
            handles.push_back(r.process.hProcess);
        }
        // The 250 ms limit brings the loop round to check for timeouts even when no child exits.
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 250);
        for (std::size_t k = 0; k < running.size();) {
            Running& r = running[k];
            const bool exited = WaitForSingleObject(r.process.hProcess, 0) == WAIT_OBJECT_0;
            // Read once the exit is seen: read before, a child ending in between shows STILL_ACTIVE.
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(r.process.hProcess, &code);
            const bool late = GetTickCount64() - r.started > options.timeoutSeconds * 1000ull;
            if (!exited && !late) {
                ++k;
                continue;
            }
            std::string result;
            if (!exited) {
                TerminateProcess(r.process.hProcess, 99);
                // Termination is not immediate; waiting up to five seconds lets the child go
                // before its slot is handed to the next one.
                WaitForSingleObject(r.process.hProcess, 5000);
                result = "timed out after " + std::to_string(options.timeoutSeconds) + " s";
            } else {
                result = Judge(cases[r.index], folderOf(r.index), code);
            }
            if (!result.empty()) {
                result += " (see " + Utf8(folderOf(r.index)) + ")";
            }
            CloseHandle(r.process.hProcess);
            CloseHandle(r.process.hThread);
            // The index is copied because erase leaves r no longer referring to this child. k
            // stays put, as the next entry moves into its place.
            const std::size_t index = r.index;
            busySlots &= ~r.slots;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
            finish(index, result);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    // A run in which nothing passed also returns 1, so an --only text that matches no case does
    // not look like success.
    return failed == 0 && passed > 0 ? 0 : 1;
}

} // namespace harness
