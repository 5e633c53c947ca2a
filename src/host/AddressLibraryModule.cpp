/*
 * Builds the record of the process's executable and keeps it in a map keyed by module handle. The
 * handle and product version are checked before anything is stored, so a failed build leaves no
 * record and the next call tries again.
 */
#include "host/AddressLibraryModule.h"

#include "platform/Platform.h"

#include <map>

namespace REL {

ModuleFault Module::make(std::uintptr_t handle, std::wstring path,
                         const std::optional<std::string>& productVersion, Module& out,
                         std::uint64_t imageSize) {
    if (handle == 0) {
        return ModuleFault::kNullBase;
    }
    const auto version = productVersion ? Version::FromProductVersion(*productVersion) : std::nullopt;
    if (!version) {
        return ModuleFault::kNoProductVersion;
    }
    out.base_ = handle;
    out.path_ = std::move(path);
    out.version_ = *version;
    out.imageSize_ = imageSize;
    return ModuleFault::kNone;
}

const Module* Module::FindExecutable(ModuleFault& fault, std::wstring& path) {
    // Never freed, so returned pointers stay valid even during static destruction; inserting into
    // a map does not move its other records.
    static auto& records = *new std::map<std::uintptr_t, Module>();
    const std::string narrow = platform::ExecutablePath().value_or("[ProcessHost]");
    const std::uintptr_t handle = platform::ModuleHandle(narrow.c_str());
    const std::uintptr_t key = handle & ~std::uintptr_t{3};
    fault = ModuleFault::kNone;
    // On a hit, path is left as the caller passed it.
    if (const auto found = records.find(key); found != records.end()) {
        return &found->second;
    }
    path = platform::Widen(narrow).value_or(L"");
    Module module;
    fault = make(handle, path, platform::ProductVersion(narrow.c_str()), module,
                 platform::ModuleImageSize(handle));
    if (fault != ModuleFault::kNone) {
        return nullptr;
    }
    return &records.emplace(key, std::move(module)).first->second;
}

} // namespace REL
