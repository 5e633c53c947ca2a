#pragma once
// The game executable as a loaded module: its base, path and version, one
// record per module handle for the life of the process.

#include "host/AddressLibraryVersion.h"

#include <cstdint>
#include <optional>
#include <string>

namespace REL {

// Why a module record cannot be built.
enum class ModuleFault : std::uint8_t { kNone, kNullBase, kNoProductVersion };

class Module {
  public:
    // The record of the process's executable, built on first use; a null base
    // or an unusable product version is a fatal report (made with the
    // database's checks, in AddressLibrary.cpp).
    static const Module& get();

    // Builds a record without the process-wide map.
    static ModuleFault make(std::uintptr_t handle, std::wstring path,
                            const std::optional<std::string>& productVersion, Module& out,
                            std::uint64_t imageSize = 0);

    // The executable's record in the process-wide map, built on first use;
    // null when it cannot be built, with why and the executable's path.
    static const Module* FindExecutable(ModuleFault& fault, std::wstring& path);

    std::uintptr_t base() const { return base_; }
    const std::wstring& path() const { return path_; }
    const Version& version() const { return version_; }
    // Bytes from the base that the module spans; 0 when it could not be read.
    std::uint64_t imageSize() const { return imageSize_; }

  private:
    std::uintptr_t base_ = 0;
    std::uint64_t imageSize_ = 0;
    std::wstring path_;
    Version version_;
};

} // namespace REL
