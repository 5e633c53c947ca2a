#pragma once
// Reading and patching a loaded module's PE tables in memory, the way a loader
// or a hooking kit does it; the file on disk is never touched.

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// Points every import address table slot of `function` imported from `dll`
// (case-insensitive module name) at `replacement`; answers the slots changed.
int PatchImport(HMODULE module, const char* dll, const char* function, const void* replacement);

std::vector<std::string> ExportNames(HMODULE module);

// The module's SizeOfImage, as its optional header gives it.
DWORD ImageSize(HMODULE module);
std::vector<std::string> ImportedModules(HMODULE module);

// Overwrites the first bytes of `function` with an absolute jump to
// `replacement`, so every caller in the process lands there.
bool RedirectEntry(void* function, const void* replacement);

} // namespace harness
