// The Windows calls of the plug-in. Sleep, SleepEx and GetKeyState are the
// process's kernel32/user32 imports, called directly, so a stand-in game can redirect
// them through its import table.

#include <windows.h>

#include "platform/Platform.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <vector>

namespace platform {

// Sleep here and SleepEx below are separate imports, so a redirected import table can tell the
// wait between frames from a wait inside one.
void WaitForNextFrame(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

// FALSE makes the wait non-alertable: it ends by time alone, and no queued asynchronous procedure
// call runs during it.
void WaitWithinFrame(std::uint32_t milliseconds) {
    ::SleepEx(milliseconds, FALSE);
}

// The high bit, set while the key is down, is the sign bit, so a held key reads as a negative
// number; the low bit is the toggle state.
std::int16_t GetKeyState(int virtualKey) {
    // The leading :: is needed: without it the name would find this function and call itself for
    // ever.
    return ::GetKeyState(virtualKey);
}

namespace {
DWORD WINAPI ThreadEntry(LPVOID parameter) {
    // Comes before the entry, so that a throw inside it finds the thread's exception state already
    // made.
    PrepareThreadForMemoryExhaustion();
    reinterpret_cast<void (*)()>(parameter)();
    return 0;
}
} // namespace

// The function pointer itself travels as the thread's parameter, so nothing has to outlive this
// call. Closing the handle does not stop the thread; it runs on with nobody waiting for it.
void StartThread(void (*entry)()) {
    HANDLE thread = ::CreateThread(nullptr, 0, &ThreadEntry, reinterpret_cast<LPVOID>(entry), 0, nullptr);
    if (thread) {
        ::CloseHandle(thread);
    }
}

namespace {
struct OwnStackCall {
    void (*entry)(void*);
    void* context;
};

// The argument lies on the stack of the thread that waits in RunOnOwnStack, and stays valid only
// because of that wait.
DWORD WINAPI RunOwnStackCall(LPVOID argument) {
    const auto* call = static_cast<const OwnStackCall*>(argument);
    PrepareThreadForMemoryExhaustion();
    call->entry(call->context);
    return 0;
}
} // namespace

// Blocks until the entry has finished on a new thread with the given stack reservation. The wait
// has no limit because the thread reads `call` from this frame. False means the thread could not
// be created and the entry never ran.
bool RunOnOwnStack(std::size_t stackBytes, void (*entry)(void*), void* context) {
    OwnStackCall call{entry, context};
    // A reservation, not a commit: the pages are taken only as deep as the work goes.
    HANDLE thread = ::CreateThread(nullptr, stackBytes, &RunOwnStackCall, &call,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        return false;
    }
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    return true;
}

// An empty path means the folder could not be found. The shell's string is copied into the result
// before it is freed, and it is freed on failure too, where a null pointer does no harm.
std::filesystem::path DocumentsFolder() {
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &folder)) && folder) {
        result = folder;
    }
    ::CoTaskMemFree(folder);
    return result;
}

// The wide queries, with the ANSI queries' 261-character limit: a game installed
// in a folder outside the ANSI code page would otherwise get a mangled path, no
// module handle, and a stopped start.
std::optional<std::string> ExecutablePath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
    // A path that does not fit is cut and reported as the buffer's full size, 261, so anything
    // above 260 is refused rather than used truncated.
    if (length == 0 || length > MAX_PATH) {
        return std::nullopt;
    }
    return Narrow(std::wstring(buffer, length));
}

// Gives 0 both for a path that is not valid UTF-8 and for a module that is not loaded. The lookup
// adds no reference, so the handle holds only while something else keeps the module loaded.
std::uintptr_t ModuleHandle(const char* path) {
    const auto wide = Widen(path);
    return wide ? reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(wide->c_str())) : 0;
}

// A module handle is the address its image is mapped at, so the headers are read straight from
// memory. Each signature is checked before the fields behind it are used, and a mismatch gives 0.
// The result is the size in memory, not that of the file.
std::uint64_t ModuleImageSize(std::uintptr_t handle) {
    if (handle == 0) {
        return 0;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(handle);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return 0;
    }
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(handle + dos->e_lfanew);
    if (headers->Signature != IMAGE_NT_SIGNATURE ||
        headers->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return 0;
    }
    return headers->OptionalHeader.SizeOfImage;
}

std::optional<std::string> ProductVersion(const char* executablePath) {
    const auto path = Widen(executablePath);
    if (!path) {
        return std::nullopt;
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path->c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<char> block(size);
    if (!::GetFileVersionInfoW(path->c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    wchar_t* value = nullptr;
    UINT length = 0;
    // Only this one language and code page block is asked; a file that keeps its version under
    // another gives nullopt.
    if (!::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                          reinterpret_cast<LPVOID*>(&value), &length) ||
        !value || length == 0) {
        return std::nullopt;
    }
    return Narrow(std::wstring(value, wcsnlen(value, length)));
}

bool IsModuleLoaded(std::string_view name) {
    const auto wide = Widen(name);
    return wide && ::GetModuleHandleW(wide->c_str()) != nullptr;
}

// The function's own address tells Windows which module is meant, whatever the DLL was renamed to.
// The reference count is left alone, so there is nothing to release.
std::string OwnLibraryFileName() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&OwnLibraryFileName), &self);
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(self, buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        return "Quorvane.dll";
    }
    const auto narrow = Narrow(std::filesystem::path(std::wstring(buffer, length)).filename().wstring());
    return narrow ? *narrow : "Quorvane.dll";
}

namespace {
// Takes over the handle: it is closed here if the view cannot be mapped, otherwise it leaves in
// the SharedMapping, for ReleaseSharedMapping to close.
std::optional<SharedMapping> View(HANDLE handle, std::size_t size) {
    if (!handle) {
        return std::nullopt;
    }
    void* view = ::MapViewOfFile(handle, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (!view) {
        ::CloseHandle(handle);
        return std::nullopt;
    }
    return SharedMapping{handle, view};
}
} // namespace

std::optional<SharedMapping> OpenSharedMapping(const std::wstring& name, std::size_t size) {
    return View(::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str()), size);
}

std::optional<SharedMapping> CreateSharedMapping(const std::wstring& name, std::size_t size) {
    HANDLE handle = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
    if (!handle) {
        // Windows takes the size as two 32-bit halves; widening first keeps the shift by 32
        // defined where size_t has only 32 bits. A size of 0x100000010 goes in as 1 and 0x10.
        const auto wide = static_cast<std::uint64_t>(size);
        handle = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(wide >> 32), static_cast<DWORD>(wide & 0xFFFFFFFFu),
                                      name.c_str());
    }
    return View(handle, size);
}

void ReleaseSharedMapping(SharedMapping& mapping, std::size_t) {
    if (mapping.view) {
        ::UnmapViewOfFile(mapping.view);
    }
    if (mapping.handle) {
        ::CloseHandle(mapping.handle);
    }
    // Cleared so that a second release finds nothing to unmap or close.
    mapping = {};
}

// Nothing to do here: Windows drops a mapping's name by itself once the mapping is no longer in
// use.
void RemoveSharedMappingName(const std::wstring&) {}

std::optional<std::wstring> Widen(std::string_view text) {
    // Empty text is valid, but the conversion call reports a length of 0 as failure, so it is
    // answered here.
    if (text.empty()) {
        return std::wstring();
    }
    // The first call only measures, and refuses invalid UTF-8 instead of replacing it. The length
    // is passed explicitly, so no closing NUL is counted.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), length);
    return wide;
}

// The reverse of Widen, with the same two steps; nullopt here means an unpaired surrogate, which
// Windows file names may contain.
std::optional<std::string> Narrow(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// Text that cannot be widened is replaced, so a box can still be asked for. TerminateProcess ends
// the process without running destructors or DLL detach code.
void ShowFatalAndExit(const std::string& caption, const std::string& text) {
    const auto wideCaption = Widen(caption).value_or(L"Quorvane.dll");
    const auto wideText = Widen(text).value_or(L"fatal error");
    ::MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), MB_OK | MB_ICONERROR);
    ::TerminateProcess(::GetCurrentProcess(), 1);
    ::ExitProcess(1);
}

} // namespace platform
