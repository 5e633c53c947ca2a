#pragma once
// One case's private game folder and what the stand-in game process sets up in
// it before the plug-in is mapped: the address library where the resolver
// looks, the Steam stand-in module, the Documents folder, and the message box
// recorder for fatal reports.

#include "AddressLibraryFile.h"
#include "host/Operations.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harness {

enum class Platform { kSteam, kStore };

struct CaseSetup {
    std::filesystem::path folder;    // the working folder
    std::filesystem::path documents; // what the plug-in is told is Documents
    std::filesystem::path dll;
    std::filesystem::path steamModule;
    Platform platform = Platform::kSteam;
};

// The process-wide set-up of this child: folder as current directory, the
// message box recorder, and the Steam stand-in when the platform asks for it.
bool PrepareProcess(const CaseSetup& setup, std::string& why);
const CaseSetup& Setup();

// Paths as UTF-8 text and back, whatever the ANSI code page: on mingw
// path::string() and path(std::string) go through it and fail or mangle.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(const std::string& text);

// Where the resolver looks for the file of game version 1.9.71.0.
std::filesystem::path LibraryPath(Platform platform);
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& why);

// Each operation's ID with the offset of the bound function or global from
// the base of this executable module.
std::vector<LibraryEntry> EntriesFor(const host::OperationTable& table);

// The file mapping the same entries, in a mixed order and every coding; false
// when the writer failed to use every coding or to read its own file back.
bool GoodLibrary(const std::vector<LibraryEntry>& entries, std::vector<std::uint8_t>& file, std::string& why);

// The plug-in's import of SHGetKnownFolderPath answers the case's Documents
// folder, so each case's log lands in its own folder.
const void* DocumentsFolderReplacement();
std::filesystem::path LogFilePath();
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// The message box recorder writes caption, a NUL, and text (both UTF-8) here.
std::filesystem::path FatalRecordPath(const std::filesystem::path& folder);

// Ends this child at once (the plug-in's worker keeps running otherwise),
// after writing the verdict the parent reads: "ok" or the reason of failure.
[[noreturn]] void Finish(const std::string& failure);
std::filesystem::path VerdictPath(const std::filesystem::path& folder);

} // namespace harness
