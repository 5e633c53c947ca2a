#pragma once
// The script-extender loader as the native plug-in meets it: an address library
// for the host executable, the library loaded with dlopen, its version record
// read, its load function called with a load and a messaging interface, and the
// loader's message of type 0.

#include <cstdint>
#include <string>

namespace sim {

// Writes Data/SFSE/Plugins/versionlib-1-9-71-0.bin under the current folder,
// mapping each operation ID to its place in this executable.
void WriteAddressLibrary();

// Loads the plug-in and starts it; answers an error text, empty on success.
std::string LoadPlugin(const std::string& path);

// Removes the shared address tables named for this process id. The portable
// platform removes its own at exit, which a run ended with _exit never reaches,
// so a later process given the same id would map a stale table of another
// executable; each run clears them before the plug-in loads and after it ends.
void ForgetSharedTables();

// The load interface the loader hands to SFSEPlugin_Load.
const void* LoaderInterface();

// Delivers a loader message of that type to every registered listener.
void SendLoaderMessage(std::uint32_t type);

} // namespace sim
