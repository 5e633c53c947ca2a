/*
 * Inspects modules already mapped into this process and diverts their calls. The header lookup
 * leads to the import and export directories, whose relative addresses are turned into pointers by
 * adding the module base, so a raw file image would not work. PatchImport changes a module's
 * import slots, while RedirectEntry overwrites the start of a function; both write through
 * WriteProtected. An image with wrong signatures yields empty lists and no patches.
 */
#include "PeImage.h"

#include <cstdint>
#include <cstring>

namespace harness {
namespace {

const IMAGE_NT_HEADERS64* Headers(HMODULE module) {
    auto* base = reinterpret_cast<const std::uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

template <class T> T* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(module) + rva);
}

const IMAGE_IMPORT_DESCRIPTOR* Imports(HMODULE module) {
    const IMAGE_NT_HEADERS64* nt = Headers(module);
    if (!nt) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A zero address means the module has no import directory; callers get null and their loops
    // end at once.
    return dir.VirtualAddress ? At<const IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress) : nullptr;
}

bool WriteProtected(void* where, const void* bytes, std::size_t size, bool code) {
    DWORD old;
    if (!VirtualProtect(where, size, code ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE, &old)) {
        return false;
    }
    std::memcpy(where, bytes, size);
    // The earlier protection is put back after the write. VirtualProtect fails without somewhere
    // to store the previous value, so old is passed for that as well.
    VirtualProtect(where, size, old, &old);
    if (code) {
        // New instruction bytes need a flush so that the processor does not run stale ones.
        FlushInstructionCache(GetCurrentProcess(), where, size);
    }
    return true;
}

} // namespace

// Returns the number of slots changed; 0 means that the import was not found or no slot could be
// written.
int PatchImport(HMODULE module, const char* dll, const char* function, const void* replacement) {
    int patched = 0;
    for (auto* d = Imports(module); d && d->Name; ++d) {
        if (_stricmp(At<const char>(module, d->Name), dll) != 0) {
            continue;
        }
        auto* slot = At<IMAGE_THUNK_DATA64>(module, d->FirstThunk);
        // Loading replaces the names in FirstThunk with addresses, so names are read from
        // OriginalFirstThunk where there is one. Both arrays advance together, which keeps each
        // name paired with its slot.
        auto* name = At<const IMAGE_THUNK_DATA64>(module, d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                : d->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL64(name->u1.Ordinal)) {
                continue;
            }
            auto* byName = At<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(name->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            const ULONGLONG target = reinterpret_cast<ULONGLONG>(replacement);
            if (WriteProtected(&slot->u1.Function, &target, sizeof(target), false)) {
                ++patched;
            }
        }
    }
    return patched;
}

std::vector<std::string> ExportNames(HMODULE module) {
    std::vector<std::string> names;
    const IMAGE_NT_HEADERS64* nt = Headers(module);
    if (!nt) {
        return names;
    }
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!dir.VirtualAddress) {
        return names;
    }
    auto* exports = At<const IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
    auto* nameRvas = At<const DWORD>(module, exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(At<const char>(module, nameRvas[i]));
    }
    // Exports by ordinal only would be unnamed: count them as such.
    for (DWORD i = exports->NumberOfNames; i < exports->NumberOfFunctions; ++i) {
        names.emplace_back("#ordinal");
    }
    return names;
}

std::vector<std::string> ImportedModules(HMODULE module) {
    std::vector<std::string> names;
    for (auto* d = Imports(module); d && d->Name; ++d) {
        names.emplace_back(At<const char>(module, d->Name));
    }
    return names;
}

bool RedirectEntry(void* function, const void* replacement) {
    // mov rax, imm64 ; jmp rax
    std::uint8_t code[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
    const std::uint64_t target = reinterpret_cast<std::uint64_t>(replacement);
    // The address fills the eight bytes after the two-byte opcode. The jump covers 12 bytes, so
    // the function must be at least that long, and its original start is lost. Arguments survive
    // because rax carries none in the x64 Windows convention.
    std::memcpy(code + 2, &target, sizeof(target));
    return function && WriteProtected(function, code, sizeof(code), true);
}

// Unlike Headers this checks no signatures, so the module must be a valid mapped image.
DWORD ImageSize(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return headers->OptionalHeader.SizeOfImage;
}

} // namespace harness
