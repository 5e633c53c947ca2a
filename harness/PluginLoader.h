#pragma once
// The stand-in for the script extender's loader: maps the plug-in, checks its
// exports and version record, answers its interface queries and delivers
// messages, recording everything the plug-in asked for.

#include <windows.h>

#include "LoaderAbi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

struct LoaderOptions {
    std::uint32_t messagingVersion = 1;
    bool offerOtherInterfaces = true; // trampoline, menu, task; else answered with none
    bool refuseListener = false;
};

// What the plug-in did with the loader. Written on the loader's thread only.
struct LoaderLog {
    std::vector<std::uint32_t> queried;
    int registrations = 0;
    std::uint32_t registeredHandle = 0;
    std::string registeredSender;
    abi::MessageCallback listener = nullptr;
};

inline constexpr std::uint32_t kPluginHandle = 0x2A;

class PluginLoader {
  public:
    explicit PluginLoader(const LoaderOptions& options = {});

    // LoadLibrary; static construction runs (and may end the process on a
    // fatal report) before this returns.
    bool Map(const std::wstring& dllPath, std::string& why);

    // Exactly the two exports, and the version record byte by byte.
    bool CheckExports(std::string& why) const;
    bool CheckVersionRecord(std::string& why) const;

    // Redirects the plug-in's imports, in memory, before its load function runs.
    bool RedirectImport(const char* dll, const char* function, const void* replacement, bool required,
                        std::string& why) const;

    // Calls SFSEPlugin_Load with the load interface (or none) and answers its result.
    bool CallLoad(bool withInterface, std::string& why);
    void Send(std::uint32_t type);

    HMODULE Module() const { return module_; }
    const LoaderLog& Log() const;

  private:
    HMODULE module_ = nullptr;
};

} // namespace harness
