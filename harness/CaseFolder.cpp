/*
 * Holds one process-wide case set-up and derives from it the paths, the replacement functions and
 * the library file that a child process works with. PrepareProcess comes first: LibraryPath,
 * LogFilePath, Finish, the message box recorder and the Documents replacement read the copy it
 * stores in `current`. A library starts as offsets from EntriesFor, is encoded and checked by
 * GoodLibrary, and reaches the disk through WriteFile. Finish ends the child with a verdict file
 * and a matching exit code.
 */
#include <windows.h>

#include "CaseFolder.h"

#include "PeImage.h"

#include <cwchar>
#include <fstream>
#include <iterator>
#include <objbase.h>

namespace harness {
namespace {

CaseSetup current;

std::string Utf8(const wchar_t* text) {
    if (!text) {
        return "(null)";
    }
    // With a length of -1 the size counts the terminating NUL, so the string is made one shorter:
    // "é" gives size 3 and length 2. A failed conversion gives 0 and ends as an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    // Opened for append on each call, so a second box in the same process adds another caption and
    // text pair instead of replacing the first.
    std::ofstream out(FatalRecordPath(current.folder), std::ios::binary | std::ios::app);
    // The NULs are added as single characters; as a string literal "\0" they would add nothing and
    // the two fields would run together.
    const std::string record = Utf8(caption) + '\0' + Utf8(text) + '\0';
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    out.flush();
    // Answers as if OK had been pressed, so no dialog waits for a user.
    return IDOK;
}

// FOLDERID_Documents, compared by value so no GUID library is needed.
constexpr GUID kDocuments = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

HRESULT WINAPI KnownFolderPath(const GUID& id, DWORD, HANDLE, PWSTR* out) {
    *out = nullptr;
    if (!IsEqualGUID(id, kDocuments)) {
        return E_FAIL;
    }
    const std::wstring path = current.documents.wstring();
    // The shell's contract has the caller release the path with CoTaskMemFree, so it must come
    // from this allocator. The extra character is the terminator, which the copy below includes.
    auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(wchar_t)));
    if (!copy) {
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(copy, path.c_str(), path.size() + 1);
    *out = copy;
    return S_OK;
}

} // namespace

std::string Utf8(const std::filesystem::path& path) {
    return Utf8(path.c_str());
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) {
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    }
    return std::filesystem::path(wide);
}

bool PrepareProcess(const CaseSetup& setup, std::string& why) {
    // Stored before the hook goes in, because RecordMessageBox takes its folder from here. The
    // paths should be absolute: the current directory changes below, and a relative one would then
    // resolve against the case folder.
    current = setup;
    std::error_code error;
    if (current.documents.empty()) {
        current.documents = setup.folder;
    }
    std::filesystem::create_directories(setup.folder / "Data" / "SFSE" / "Plugins", error);
    if (error || !SetCurrentDirectoryW(setup.folder.wstring().c_str())) {
        why = "cannot enter the case folder " + Utf8(setup.folder);
        return false;
    }
    // create_directories also returns false when the folder already exists, so only the error code
    // tells a failure.
    if (!std::filesystem::create_directories(current.documents, error) && error) {
        why = "cannot make the Documents folder " + Utf8(current.documents);
        return false;
    }
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (!RedirectEntry(reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")),
                       reinterpret_cast<const void*>(&RecordMessageBox))) {
        why = "cannot hook MessageBoxW";
        return false;
    }
    if (setup.platform == Platform::kSteam && !LoadLibraryW(setup.steamModule.wstring().c_str())) {
        why = "cannot load the Steam stand-in " + Utf8(setup.steamModule);
        return false;
    }
    return true;
}

const CaseSetup& Setup() {
    return current;
}

// JudgeFatalReport spells out the same two names; change them together.
std::filesystem::path LibraryPath(Platform platform) {
    const char* name = platform == Platform::kSteam ? "versionlib-1-9-71-0.bin" : "versionlib-1-9-71-0-1.bin";
    return current.folder / "Data" / "SFSE" / "Plugins" / name;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        why = "cannot write " + Utf8(path);
        return false;
    }
    return true;
}

std::vector<LibraryEntry> EntriesFor(const host::OperationTable& table) {
    const auto base = reinterpret_cast<std::uint64_t>(GetModuleHandleW(nullptr));
    std::vector<LibraryEntry> entries;
// Expands once for each operation in the list, so a new operation gets its entry without a change
// here. A function at 0x140001234 in a module based at 0x140000000 is recorded as 0x1234.
#define QUORVANE_HARNESS_ENTRY(name, id, type)                                                               \
    entries.push_back({host::ID::name, reinterpret_cast<std::uint64_t>(table.name) - base});
    QUORVANE_HOST_OPERATIONS(QUORVANE_HARNESS_ENTRY)
#undef QUORVANE_HARNESS_ENTRY
    return entries;
}

bool GoodLibrary(const std::vector<LibraryEntry>& entries, std::vector<std::uint8_t>& file,
                 std::string& why) {
    const std::vector<LibraryEntry> arranged = ArrangeForFile(entries, 1971);
    CodingUse use;
    file = EncodeLibrary(LibraryHeader{}, arranged, &use);
    if (!use.Complete()) {
        why = "the library writer left codings unused:" + use.Missing();
        return false;
    }
    std::vector<LibraryEntry> back;
    // The sizes are compared here so that the loop below can index both lists. The comparison is
    // with `arranged`, not `entries`, because the file keeps the mixed order.
    if (!DecodeLibrary(file, back, why) || back.size() != arranged.size()) {
        why = "the library writer's file does not read back: " + why;
        return false;
    }
    for (std::size_t i = 0; i < back.size(); ++i) {
        if (back[i].id != arranged[i].id || back[i].offset != arranged[i].offset) {
            why = "the library writer's file reads back differently at entry " + std::to_string(i);
            return false;
        }
    }
    return true;
}

const void* DocumentsFolderReplacement() {
    return reinterpret_cast<const void*>(&KnownFolderPath);
}

std::filesystem::path LogFilePath() {
    return current.documents / "My Games" / "Starfield" / "SFSE" / "Logs" / "Quorvane.log";
}

// Reads in binary and drops one trailing CR itself, so "a\r\nb" gives "a" and "b". A file that
// cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::filesystem::path FatalRecordPath(const std::filesystem::path& folder) {
    return folder / "fatal-report.bin";
}

std::filesystem::path VerdictPath(const std::filesystem::path& folder) {
    return folder / "verdict.txt";
}

void Finish(const std::string& failure) {
    {
        // The inner block closes the file before the process is terminated, since TerminateProcess
        // runs no destructors and would lose buffered text. The same holds for the two flushes
        // below.
        std::ofstream out(VerdictPath(current.folder), std::ios::trunc);
        out << (failure.empty() ? "ok" : failure) << '\n';
    }
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), failure.empty() ? 0 : 3);
    ExitProcess(failure.empty() ? 0 : 3);
}

} // namespace harness
