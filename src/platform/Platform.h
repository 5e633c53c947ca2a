#pragma once
// The operating system, quarantined. win32/ implements this for the DLL;
// portable/ implements it natively so the whole start-up runs on Linux against
// the simulated game. Only src/host, src/main, src/schedule and src/config (the
// settings file's own reading stack) include it.
//
// Sleep, SleepEx and GetKeyState are always the process's imports
// (kernel32/user32 in the DLL; symbols of the host executable natively),
// called straight from here, so a stand-in game can redirect them to its clock
// and keyboard.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The worker loop's pacing between two passes: the OS Sleep. Nothing else calls
// Sleep, so a stand-in game knows its frame boundary by the import alone.
void WaitForNextFrame(std::uint32_t milliseconds);

// A route's extra wait inside a pass: the OS SleepEx, not alertable. A distinct
// import, so a stand-in game never takes it for a frame boundary, wherever it
// is called from.
void WaitWithinFrame(std::uint32_t milliseconds);

// The OS GetKeyState: the high bit of the answer is set while the key is down.
std::int16_t GetKeyState(int virtualKey);

// A detached thread with default attributes; the handle is not kept.
void StartThread(void (*entry)());

// Runs entry(context) on a new thread whose stack reserves stackBytes and waits
// for it to end, so deep work gets the stack it was measured for whatever the
// caller has left. False (nothing run) when the thread cannot be started.
bool RunOnOwnStack(std::size_t stackBytes, void (*entry)(void*), void* context);

// Sets up, while memory is there, what the runtime needs in order to throw once
// memory has run out. Once, on the loader's thread, before any other thread of
// the plug-in exists; it readies that thread too.
void PrepareForMemoryExhaustion();

// Readies the calling thread to throw and catch with no memory left: the
// runtime may keep a thread's exception state in storage it makes on the
// thread's first throw. Cheap once done. The threads started here are readied
// as they start; a thread of the game calls it as it enters the plug-in.
void PrepareThreadForMemoryExhaustion();

// The user's Documents folder; empty when it cannot be obtained.
std::filesystem::path DocumentsFolder();

// --- Modules ---------------------------------------------------------------

// The process's executable path as UTF-8 (at most 261 characters, the limit of
// the ANSI query it stands for); nullopt when the query fails. The module and
// version queries below take such a path.
std::optional<std::string> ExecutablePath();

// The handle (load address) of the loaded module with that path, 0 when none.
// Natively the host executable's handle is the address of its ELF header.
std::uintptr_t ModuleHandle(const char* path);

// How many bytes the module of that handle spans from its handle: the image
// header's SizeOfImage (natively the extent of its loaded segments); 0 when
// the handle names no module.
std::uint64_t ModuleImageSize(std::uintptr_t handle);

// The executable's "\StringFileInfo\040904B0\ProductVersion"; nullopt when it
// has none.
std::optional<std::string> ProductVersion(const char* executablePath);

// Whether a module whose name contains this text is loaded in the process.
bool IsModuleLoaded(std::string_view name);

// The plug-in library's own file name, without folders.
std::string OwnLibraryFileName();

// --- Shared memory -----------------------------------------------------------

// A named, page-file backed, read/write mapping and its view. Both stay for the
// life of the process unless released.
struct SharedMapping {
    void* handle = nullptr;
    void* view = nullptr;
};

// Opens an existing mapping and views `size` bytes of it; nullopt (with
// nothing held) when either step fails.
std::optional<SharedMapping> OpenSharedMapping(const std::wstring& name, std::size_t size);

// Opens the mapping or, when it does not exist, creates it with `size` bytes,
// then views it; nullopt (with nothing held) when either step fails.
std::optional<SharedMapping> CreateSharedMapping(const std::wstring& name, std::size_t size);

void ReleaseSharedMapping(SharedMapping& mapping, std::size_t size);

// Drops the name of a mapping this process created, so the next create makes
// a new one (natively the name outlives its views; on Windows the last closed
// handle ends the mapping and this does nothing).
void RemoveSharedMappingName(const std::wstring& name);

// UTF-8/ASCII to wide and back; nullopt when the text cannot be converted.
std::optional<std::wstring> Widen(std::string_view text);
std::optional<std::string> Narrow(const std::wstring& text);

// --- Fatal report ------------------------------------------------------------

// Shows the text in a message box with that caption (natively: writes both to
// standard error) and ends the process with exit code 1.
[[noreturn]] void ShowFatalAndExit(const std::string& caption, const std::string& text);

} // namespace platform
