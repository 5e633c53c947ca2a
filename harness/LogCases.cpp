// The child's side of the log cases: a restart keeps the previous sessions'
// files, and a long session stays within the bound.
#include <windows.h>

#include "Cases.h"
#include "GameStringPool.h"
#include "InertGame.h"
#include "PluginLoader.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace harness {
namespace {

// Thirty seconds, used both for the worker's first Sleep and for the whole run of the previous
// session's process.
constexpr DWORD kWaitMs = 30000;
constexpr std::uintmax_t kLogFileBytes = 32u << 20;
// The previous session logs this as a menu name, so CheckRestart can tell its file from this
// session's, whose start lines are the same.
constexpr const char* kMarker = "PreviousSessionMarker";

std::filesystem::path LogFile(const char* name) {
    return LogFilePath().parent_path() / name;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing or unreadable file counts as 0 bytes, which falls below the lower bound in
// CheckLongSession and so is reported there.
std::uintmax_t SizeOf(const char* name) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(LogFile(name), error);
    return error ? 0 : size;
}

// The logger's line must come first and the loaded line second. The size test runs before the
// indexing, so an empty or one-line file gives false.
bool BeginsWithStartLines(const char* name) {
    const std::vector<std::string> lines = ReadLines(LogFile(name));
    return lines.size() >= 2 && lines[0].find("Logger init - Starfield 10000") != std::string::npos &&
           lines[1].find("Quorvane v10000 loaded") != std::string::npos;
}

// Set during static initialisation, so it holds the id of the thread that goes on to run main.
DWORD loaderThread = GetCurrentThreadId();

// spdlog waits before it tries a failed rename again: on the loader's thread
// that wait passes at once; the worker's first Sleep parks it as in every case.
void SleepOffTheLoaderThread(std::uint32_t milliseconds) {
    if (GetCurrentThreadId() != loaderThread) {
        inert::ParkingSleep(milliseconds);
    }
}

// Maps and starts the plug-in as the loader does, with its worker parked, and
// registers the menu sink.
std::unique_ptr<PluginLoader> Start(const CaseDescription& testCase) {
    std::string why;
    std::vector<std::uint8_t> file;
    // The steps from here to CallLoad share why and stop at the first failure, so Finish reports
    // that one. The code relies on Finish not returning: nothing after it handles the failed
    // state.
    if (!GoodLibrary(EntriesFor(inert::Operations()), file, why) ||
        !WriteFile(LibraryPath(testCase.platform), file, why)) {
        Finish(why);
    }
    auto loader = std::make_unique<PluginLoader>();
    // The imports are redirected between mapping and CallLoad, because the plug-in's own code,
    // including the worker that calls Sleep, starts running with the load.
    if (!loader->Map(Setup().dll, why) ||
        !loader->RedirectImport("kernel32.dll", "Sleep",
                                reinterpret_cast<const void*>(&SleepOffTheLoaderThread), true, why) ||
        !loader->RedirectImport("user32.dll", "GetKeyState", reinterpret_cast<const void*>(&inert::NoKeys),
                                true, why) ||
        !loader->RedirectImport("shell32.dll", "SHGetKnownFolderPath", DocumentsFolderReplacement(), true,
                                why)) {
        Finish(why);
    }
    // A load that merely answers false may leave why empty, so the colon and detail are added only
    // when there is some.
    if (!loader->CallLoad(true, why)) {
        Finish("SFSEPlugin_Load answered false" + (why.empty() ? "" : ": " + why));
    }
    // Message 0 is sent only once the worker is parked, so from here on the log lines come from
    // what this thread does.
    if (!inert::WaitForWorker(kWaitMs)) {
        Finish("the worker thread never called Sleep");
    }
    loader->Send(0);
    // LogThroughTheSink calls whatever sink was registered here, so exactly one registration is
    // required before a case goes on.
    if (inert::Registrations().count != 1) {
        Finish("message 0 registered no menu sink");
    }
    return loader;
}

using ProcessEventFn = RE::EventResult (*)(void* self, const RE::MenuOpenCloseEvent* event, void* source);

// The sink logs each event's menu name, as the game calls it: long names make
// a long session quickly.
void LogThroughTheSink(const std::string& prefix, std::size_t events, std::size_t nameBytes) {
    const inert::SinkRegistration registration = inert::Registrations();
    // The object's first pointer leads to its virtual function table. Slot 1 is called with the
    // sink as first argument, where a member function expects this on x64 Windows.
    auto* table = *static_cast<void* const* const*>(registration.sink);
    auto processEvent = reinterpret_cast<ProcessEventFn>(table[1]);
    for (std::size_t i = 0; i < events; ++i) {
        // The dot closes the number, so a search for "Event46." cannot match "Event469.". With
        // nameBytes 0 the name is just prefix, number and dot, such as "AfterTheFailure0.".
        const std::string name = prefix + std::to_string(i) + "." + std::string(nameBytes, 'x');
        const sim::LooseGameString text(name);
        const RE::MenuOpenCloseEvent event{text.get(), true};
        processEvent(registration.sink, &event, registration.source);
    }
}

// The previous session: its own process in the same game folder, ended as the game ends.
std::string RunPreviousSession(const CaseDescription& testCase) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    auto quoted = [](const std::wstring& text) { return L"\"" + text + L"\""; };
    // The order must match what main reads after --child: kind, argument, platform, folder,
    // documents, DLL, Steam module. With the program name that makes the nine arguments main
    // insists on.
    std::wstring command = quoted(std::wstring(self, length)) + L" --child log previous-session " +
                           (testCase.platform == Platform::kSteam ? L"steam " : L"store ") +
                           quoted(Setup().folder.wstring()) + L" " + quoted(Setup().documents.wstring()) +
                           L" " + quoted(Setup().dll.wstring()) + L" " +
                           quoted(Setup().steamModule.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        Setup().folder.wstring().c_str(), &startup, &process)) {
        return "cannot start the previous session, error " + std::to_string(GetLastError());
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, kWaitMs);
    // Starting at 1 makes a failed exit code query count as a bad end.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (waited != WAIT_OBJECT_0 || code != 0) {
        return "the previous session did not end well: " + ReadAll(VerdictPath(Setup().folder));
    }
    return "";
}

// The seeded files trace two moves. The previous session turns "two sessions ago" into
// Quorvane.1.log and "three" into Quorvane.2.log, dropping "four". This session then moves "two"
// to Quorvane.2.log and the marked file to Quorvane.1.log, dropping "three".
std::string CheckRestart(const CaseDescription& testCase) {
    std::error_code error;
    std::filesystem::create_directories(LogFilePath().parent_path(), error);
    std::ofstream(LogFile("Quorvane.log"), std::ios::binary) << "two sessions ago\n";
    std::ofstream(LogFile("Quorvane.1.log"), std::ios::binary) << "three sessions ago\n";
    std::ofstream(LogFile("Quorvane.2.log"), std::ios::binary) << "four sessions ago\n";
    if (std::string failure = RunPreviousSession(testCase); !failure.empty()) {
        return failure;
    }
    const auto loader = Start(testCase);
    if (!BeginsWithStartLines("Quorvane.log") ||
        ReadAll(LogFile("Quorvane.log")).find(kMarker) != std::string::npos) {
        return "Quorvane.log is not this session's alone";
    }
    if (!BeginsWithStartLines("Quorvane.1.log") ||
        ReadAll(LogFile("Quorvane.1.log")).find(kMarker) == std::string::npos) {
        return "Quorvane.1.log is not the previous session's";
    }
    if (ReadAll(LogFile("Quorvane.2.log")) != "two sessions ago\n") {
        return "Quorvane.2.log is not the session before the previous one";
    }
    if (std::filesystem::exists(LogFile("Quorvane.3.log"))) {
        return "a third earlier file was kept";
    }
    return "";
}

std::string CheckLongSession(const CaseDescription& testCase) {
    const auto loader = Start(testCase);
    // About 118 MiB of lines: the file moves aside three times.
    constexpr std::size_t kEvents = 470;
    // 470 names of 256 KiB make 117.5 MiB. A file takes 127 such lines (31.75 MiB) before the next
    // would pass 32 MiB, so three moves use 381 lines and leave 89, about 22 MiB, in the current
    // file. Changing either number can push that file under the 16 MiB floor below.
    LogThroughTheSink("Event", kEvents, 256 * 1024);
    for (const char* name : {"Quorvane.log", "Quorvane.1.log", "Quorvane.2.log"}) {
        if (SizeOf(name) <= kLogFileBytes / 2 || SizeOf(name) > kLogFileBytes) {
            return std::string(name) + " holds " + std::to_string(SizeOf(name)) + " bytes";
        }
    }
    if (std::filesystem::exists(LogFile("Quorvane.3.log"))) {
        return "a third earlier file was kept";
    }
    const std::vector<std::string> lines = ReadLines(LogFilePath());
    // The search is for "Event469." in the last line, which shows that the newest events stay in
    // the current file while the oldest are dropped.
    if (lines.empty() ||
        lines.back().find("Event" + std::to_string(kEvents - 1) + ".") == std::string::npos) {
        return "the newest line is not in Quorvane.log";
    }
    return "";
}

// Another program holds the previous session's file open without letting it be
// renamed or deleted, as some editors do: nothing moves aside, and the session
// logs into an emptied Quorvane.log.
std::string CheckHeldFile(const CaseDescription& testCase) {
    std::error_code error;
    std::filesystem::create_directories(LogFilePath().parent_path(), error);
    std::ofstream(LogFile("Quorvane.log"), std::ios::binary) << "the previous session\n";
    std::ofstream(LogFile("Quorvane.1.log"), std::ios::binary) << "held open by an editor\n";
    // Leaving out FILE_SHARE_DELETE is what blocks renaming and deleting; others may still read
    // and write the file.
    HANDLE held = CreateFileW(LogFile("Quorvane.1.log").wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return "cannot hold Quorvane.1.log open";
    }
    const auto loader = Start(testCase);
    // The handle has to stay open across Start, where the log files are moved. It is released
    // before the checks, so the later logging runs with the file free again.
    CloseHandle(held);
    if (!BeginsWithStartLines("Quorvane.log") ||
        ReadAll(LogFile("Quorvane.log")).find("the previous session") != std::string::npos) {
        return "Quorvane.log is not this session's alone: \"" +
               ReadAll(LogFile("Quorvane.log")).substr(0, 200) + "\"";
    }
    if (ReadAll(LogFile("Quorvane.1.log")) != "held open by an editor\n") {
        return "the held Quorvane.1.log changed";
    }
    LogThroughTheSink("AfterTheFailure", 1, 0);
    if (ReadAll(LogFile("Quorvane.log")).find("AfterTheFailure0.") == std::string::npos) {
        return "the session does not go on logging into Quorvane.log";
    }
    return "";
}

} // namespace

// Each branch ends the process through Finish; if Finish returned, control would fall through to
// the unknown-case message. An empty string means the case passed. The previous-session argument
// is the role that RunPreviousSession starts for the restart case.
void PlayLogCase(const CaseDescription& testCase) {
    if (testCase.argument == "previous-session") {
        const auto loader = Start(testCase);
        LogThroughTheSink(kMarker, 1, 0);
        Finish("");
    }
    if (testCase.argument == "restart")
        Finish(CheckRestart(testCase));
    if (testCase.argument == "long-session")
        Finish(CheckLongSession(testCase));
    if (testCase.argument == "held-file")
        Finish(CheckHeldFile(testCase));
    Finish("unknown log case " + testCase.argument);
}

} // namespace harness
