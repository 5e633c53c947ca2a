// The native stand-in for the operating system. Sleep, SleepEx, GetKeyState and
// the game's product version come from the host executable (the simulated game
// or a test binary), exactly as the DLL takes Sleep, SleepEx and GetKeyState
// from its imports, so the host decides what time and keys mean.

#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void Sleep(std::uint32_t milliseconds);
extern "C" std::uint32_t SleepEx(std::uint32_t milliseconds, int alertable);
extern "C" std::int16_t GetKeyState(int virtualKey);
extern "C" bool QuorvaneHostProductVersion(const char* exe, char* buf, std::size_t cap);

namespace platform {

void WaitForNextFrame(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

void WaitWithinFrame(std::uint32_t milliseconds) {
    ::SleepEx(milliseconds, 0);
}

std::int16_t GetKeyState(int virtualKey) {
    return ::GetKeyState(virtualKey);
}

void StartThread(void (*entry)()) {
    std::thread(entry).detach();
}

namespace {
struct OwnStackCall {
    void (*entry)(void*);
    void* context;
};

void* RunOwnStackCall(void* argument) {
    const auto* call = static_cast<const OwnStackCall*>(argument);
    call->entry(call->context);
    return nullptr;
}
} // namespace

bool RunOnOwnStack(std::size_t stackBytes, void (*entry)(void*), void* context) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t pageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const std::size_t rounded = std::max(static_cast<std::size_t>(PTHREAD_STACK_MIN),
                                         (stackBytes + pageBytes - 1) / pageBytes * pageBytes);
    OwnStackCall call{entry, context};
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, rounded) == 0 &&
                         pthread_create(&thread, &attributes, &RunOwnStackCall, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        pthread_join(thread, nullptr);
    }
    return started;
}

// The working folder stands in for Documents, so parallel runs in their own
// temporary folders never share a log.
std::filesystem::path DocumentsFolder() {
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : folder;
}

namespace {
constexpr std::size_t kMaxExecutablePath = 261;

struct ModuleSearch {
    const char* path;
    bool mainProgram;
    std::uintptr_t handle = 0;
};

// A module's handle is the address of its first loaded byte, the ELF header,
// as a Windows module handle is the address of its image header.
std::uintptr_t LoadAddress(const dl_phdr_info* info) {
    ElfW(Addr) lowest = ~ElfW(Addr){0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
        }
    }
    return lowest == ~ElfW(Addr){0} ? 0 : info->dlpi_addr + lowest;
}

int FindModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    const bool isMain = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    const bool matches =
        search->mainProgram ? isMain : (!isMain && std::strcmp(info->dlpi_name, search->path) == 0);
    if (!matches) {
        return 0;
    }
    search->handle = LoadAddress(info);
    return 1;
}

struct ExtentSearch {
    std::uintptr_t handle;
    std::uint64_t size = 0;
};

int FindExtent(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ExtentSearch*>(data);
    if (LoadAddress(info) != search->handle) {
        return 0;
    }
    std::uintptr_t end = search->handle;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD) {
            end = std::max<std::uintptr_t>(end, info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
    }
    search->size = end - search->handle;
    return 1;
}

int FindByNamePart(dl_phdr_info* info, std::size_t, void* data) {
    auto* part = static_cast<std::string_view*>(data);
    return info->dlpi_name && std::string_view(info->dlpi_name).find(*part) != std::string_view::npos ? 1 : 0;
}
} // namespace

std::optional<std::string> ExecutablePath() {
    char buffer[kMaxExecutablePath + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, kMaxExecutablePath);
    if (length <= 0 || static_cast<std::size_t>(length) >= kMaxExecutablePath) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::uintptr_t ModuleHandle(const char* path) {
    const auto executable = ExecutablePath();
    ModuleSearch search{path, executable && path && *executable == path};
    if (!search.mainProgram && !path) {
        return 0;
    }
    ::dl_iterate_phdr(&FindModule, &search);
    return search.handle;
}

// The native runtime keeps its exception state in thread storage that costs no allocation, and its
// exception reserve's lock is ready from the start.
void PrepareForMemoryExhaustion() {}
void PrepareThreadForMemoryExhaustion() {}

std::uint64_t ModuleImageSize(std::uintptr_t handle) {
    if (handle == 0) {
        return 0;
    }
    ExtentSearch search{handle};
    ::dl_iterate_phdr(&FindExtent, &search);
    return search.size;
}

std::optional<std::string> ProductVersion(const char* executablePath) {
    char buffer[256] = {};
    if (!::QuorvaneHostProductVersion(executablePath, buffer, sizeof(buffer))) {
        return std::nullopt;
    }
    buffer[sizeof(buffer) - 1] = '\0';
    return std::string(buffer);
}

bool IsModuleLoaded(std::string_view name) {
    return ::dl_iterate_phdr(&FindByNamePart, &name) != 0;
}

std::string OwnLibraryFileName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnLibraryFileName), &info) == 0 || !info.dli_fname) {
        return "Quorvane.so";
    }
    return std::filesystem::path(info.dli_fname).filename().string();
}

namespace {
// Names of the segments this process created: removed at exit (and before a
// fatal exit), so nothing is left in /dev/shm after a run.
std::mutex createdLock;
std::vector<std::string>& CreatedNames() {
    static auto* names = new std::vector<std::string>();
    return *names;
}

void UnlinkCreated() {
    std::lock_guard guard(createdLock);
    for (const auto& name : CreatedNames()) {
        ::shm_unlink(name.c_str());
    }
    CreatedNames().clear();
}

// The start time of a process in clock ticks since boot (field 22 of its
// stat record), or empty when the process does not exist.
std::string ProcessStartTime(long pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) {
        return {};
    }
    char buffer[1024];
    const std::size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const char* cursor = std::strrchr(buffer, ')');
    if (!cursor) {
        return {};
    }
    for (int field = 2; field < 22 && cursor; ++field) {
        cursor = std::strchr(cursor + 1, ' ');
    }
    if (!cursor) {
        return {};
    }
    const char* end = cursor + 1 + std::strspn(cursor + 1, "0123456789");
    return std::string(cursor + 1, end);
}

// The process id keeps parallel test processes apart, and its start time keeps
// a recycled id from meeting a dead process's leftover table; two copies of
// the plug-in in one process still meet under the same name.
std::optional<std::string> SegmentName(const std::wstring& name) {
    const auto narrow = Narrow(name);
    if (!narrow || narrow->find('/') != std::string::npos) {
        return std::nullopt;
    }
    const long pid = ::getpid();
    return "/" + *narrow + "-" + std::to_string(pid) + "." + ProcessStartTime(pid);
}

// Processes that end with _exit (fatal reports, forked test children) leave
// their segments behind; whoever creates one removes those whose process has
// ended (or whose id now belongs to a newer process).
void SweepSegmentsOfEndedProcesses() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("CommonLibSF-Offsets-", 0) != 0) {
            continue;
        }
        const std::string owner = name.substr(name.rfind('-') + 1);
        const std::size_t dot = owner.find('.');
        const std::string pidText = owner.substr(0, dot);
        if (dot == std::string::npos || pidText.empty() ||
            pidText.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const long pid = std::strtol(pidText.c_str(), nullptr, 10);
        if (pid > 0 && ProcessStartTime(pid) != owner.substr(dot + 1)) {
            ::shm_unlink(("/" + name).c_str());
        }
    }
}

std::optional<SharedMapping> ViewSegment(int fd, std::size_t size) {
    struct stat status {};
    if (size == 0 || ::fstat(fd, &status) != 0 || static_cast<std::uintmax_t>(status.st_size) < size) {
        ::close(fd);
        return std::nullopt;
    }
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    // The descriptor is kept plus one, so descriptor 0 is not mistaken for none.
    return SharedMapping{reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1), view};
}
} // namespace

std::optional<SharedMapping> OpenSharedMapping(const std::wstring& name, std::size_t size) {
    const auto segment = SegmentName(name);
    if (!segment) {
        return std::nullopt;
    }
    const int fd = ::shm_open(segment->c_str(), O_RDWR, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    return ViewSegment(fd, size);
}

std::optional<SharedMapping> CreateSharedMapping(const std::wstring& name, std::size_t size) {
    const auto segment = SegmentName(name);
    if (!segment || size == 0) {
        return std::nullopt;
    }
    int fd = ::shm_open(segment->c_str(), O_RDWR, 0600);
    if (fd < 0) {
        SweepSegmentsOfEndedProcesses();
        fd = ::shm_open(segment->c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            return std::nullopt;
        }
        {
            std::lock_guard guard(createdLock);
            if (CreatedNames().empty()) {
                std::atexit(&UnlinkCreated);
            }
            CreatedNames().push_back(*segment);
        }
        // posix_fallocate rather than ftruncate: a size the system cannot
        // back fails here instead of as a bus error while filling the view.
        if (::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            return std::nullopt;
        }
    }
    return ViewSegment(fd, size);
}

void ReleaseSharedMapping(SharedMapping& mapping, std::size_t size) {
    if (mapping.view) {
        ::munmap(mapping.view, size);
    }
    if (mapping.handle) {
        ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(mapping.handle) - 1));
    }
    mapping = {};
}

void RemoveSharedMappingName(const std::wstring& name) {
    const auto segment = SegmentName(name);
    if (!segment) {
        return;
    }
    std::lock_guard guard(createdLock);
    auto& names = CreatedNames();
    const auto found = std::find(names.begin(), names.end(), *segment);
    if (found != names.end()) {
        ::shm_unlink(segment->c_str());
        names.erase(found);
    }
}

std::optional<std::wstring> Widen(std::string_view text) {
    std::wstring wide;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

std::optional<std::string> Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) {
        if (c < 0 || c >= 0x80) {
            return std::nullopt;
        }
        narrow.push_back(static_cast<char>(c));
    }
    return narrow;
}

void ShowFatalAndExit(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    UnlinkCreated();
    ::_exit(1);
}

} // namespace platform
