/*
 * Stands in for the script extender's loader inside the running process. It writes an address
 * library from the current World's operations, opens the plug-in as a shared library, checks its
 * exports and hands it a static load interface. Through that interface the plug-in reaches the
 * messaging table, whose registration function fills the listener list that message delivery later
 * walks. A World must therefore exist before the library is written, and a message sent before the
 * plug-in has registered reaches nobody.
 */
#include "ScriptExtender.h"

#include "World.h"
#include "host/Loader.h"
#include "host/Operations.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {

// The executable's handle as the plug-in computes it: its lowest loaded byte.
int FirstModule(dl_phdr_info* info, std::size_t, void* data) {
    // Starts at the highest address so that any loadable segment lowers it; if none is found, the
    // result is 0 instead of a wrapped sum.
    ElfW(Addr) lowest = ~ElfW(Addr){0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
        }
    }
    *static_cast<std::uintptr_t*>(data) = lowest == ~ElfW(Addr){0} ? 0 : info->dlpi_addr + lowest;
    // A nonzero answer ends dl_iterate_phdr after its first object, which glibc makes the main
    // program.
    return 1;
}

// Appends the value's bytes in memory order, without padding: on a little-endian machine an int32
// of 2 becomes 02 00 00 00.
template <class T> void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

struct Listener {
    std::uint32_t handle;
    SFSE::MessagingInterface::EventCallback callback;
};
std::vector<Listener> listeners;
constexpr std::uint32_t kPluginHandle = 7;

// Accepts only the handle GetPluginHandle gives out and the sender "SFSE". A refusal leaves the
// list unchanged; a callback registered twice is called twice per message.
bool RegisterListener(std::uint32_t handle, const char* sender,
                      SFSE::MessagingInterface::EventCallback callback) {
    if (handle != kPluginHandle || !sender || std::strcmp(sender, "SFSE") != 0 || !callback) {
        return false;
    }
    listeners.push_back({handle, callback});
    return true;
}

bool Dispatch(std::uint32_t, std::uint32_t, void*, std::uint32_t, const char*) {
    return false;
}

SFSE::MessagingInterface messaging{1, &RegisterListener, &Dispatch};
SFSE::VersionedInterface trampoline{1};
SFSE::VersionedInterface menu{2};
SFSE::VersionedInterface task{1};

void* QueryInterface(std::uint32_t id) {
    switch (id) {
    case SFSE::LoadInterface::kMessaging:
        return &messaging;
    case SFSE::LoadInterface::kTrampoline:
        return &trampoline;
    case SFSE::LoadInterface::kMenu:
        return &menu;
    case SFSE::LoadInterface::kTask:
        return &task;
    default:
        return nullptr;
    }
}

std::uint32_t GetPluginHandle() {
    return kPluginHandle;
}
const void* GetPluginInfo(const char*) {
    return nullptr;
}

SFSE::LoadInterface loadInterface{
    0x00010000, SFSE::PackRuntimeVersion(1, 9, 71, 0), 1, &QueryInterface, &GetPluginHandle, &GetPluginInfo};

} // namespace

void WriteAddressLibrary() {
    std::uintptr_t base = 0;
    dl_iterate_phdr(&FirstModule, &base);
    const host::OperationTable table = World::Current()->Operations();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
// Offsets are relative to the executable's lowest loaded byte, so an operation at base + 0x1234 is
// stored as 0x1234, wherever the process was loaded.
#define QUORVANE_SIM_ENTRY(name, id, type)                                                                   \
    entries.emplace_back(id, reinterpret_cast<std::uintptr_t>(table.name) - base);
    QUORVANE_HOST_OPERATIONS(QUORVANE_SIM_ENTRY)
#undef QUORVANE_SIM_ENTRY
    std::string out;
    // The last four words repeat the runtime version in loadInterface and must change together
    // with it and the file names below.
    for (std::int32_t word : {2, 1, 9, 71, 0}) {
        Put<std::int32_t>(out, word);
    }
    // Byte length of the name that follows, which has no terminator.
    Put<std::uint32_t>(out, 3);
    out += "sim";
    Put<std::int32_t>(out, 8);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [id, offset] : entries) {
        out += '\x07'; // u32 ID, u64 offset, unscaled
        Put<std::uint32_t>(out, static_cast<std::uint32_t>(id));
        Put<std::uint64_t>(out, offset);
    }
    // Without a steam_api64 module the plug-in takes this host for the Store
    // build and asks for the "-1" file; both name the same table.
    const std::filesystem::path folder = std::filesystem::path("Data") / "SFSE" / "Plugins";
    std::filesystem::create_directories(folder);
    for (const char* name : {"versionlib-1-9-71-0.bin", "versionlib-1-9-71-0-1.bin"}) {
        // The temporary stream closes at the end of the statement, so the file is flushed before
        // the next one is opened.
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc)
            .write(out.data(), static_cast<std::streamsize>(out.size()));
    }
}

std::string LoadPlugin(const std::string& path) {
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
    // call. The handle stays open because registered callbacks point into the library.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // glibc keeps dlerror's text per thread.
        return fmt::format("cannot load {}: {}", path, dlerror()); // NOLINT(concurrency-mt-unsafe)
    }
    const auto* version = static_cast<const SFSE::PluginVersionData*>(dlsym(library, "SFSEPlugin_Version"));
    using LoadFn = bool (*)(const SFSE::LoadInterface*);
    auto load = reinterpret_cast<LoadFn>(dlsym(library, "SFSEPlugin_Load"));
    if (!version || !load) {
        return "the plug-in does not export SFSEPlugin_Version and SFSEPlugin_Load";
    }
    if (version->dataVersion != 1 ||
        version->compatibleVersions[0] != SFSE::PackRuntimeVersion(1, 9, 71, 0)) {
        return "the plug-in's version record does not declare game version 1.9.71.0";
    }
    if (!load(&loadInterface)) {
        return "SFSEPlugin_Load answered false";
    }
    return "";
}

void ForgetSharedTables() {
    // The dash and dot delimit the process ID: for 12, "-12." matches but "-112." and "-123." do
    // not.
    const std::string owner = fmt::format("-{}.", getpid());
    std::error_code error;
    // With the error code, an unreadable folder yields an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("CommonLibSF-Offsets-") && name.find(owner) != std::string::npos) {
            shm_unlink(("/" + name).c_str());
        }
    }
}

const void* LoaderInterface() {
    return &loadInterface;
}

void SendLoaderMessage(std::uint32_t type) {
    // Listeners are called in registration order on the calling thread, each with its own message
    // that lives only until its callback returns.
    for (const Listener& listener : listeners) {
        SFSE::MessagingInterface::Message message{"SFSE", type, 0, nullptr};
        listener.callback(&message);
    }
}

} // namespace sim
