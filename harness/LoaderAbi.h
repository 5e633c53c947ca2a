#pragma once
// The loader's side of the plug-in ABI, written here from the loader's published
// layout and independently of the plug-in's own headers, so a layout slip on
// either side shows up as a failed case rather than agreeing with itself.

#include <cstddef>
#include <cstdint>

namespace harness::abi {

struct Message {
    const char* sender;
    std::uint32_t type;
    std::uint32_t dataLen;
    void* data;
};

using MessageCallback = void (*)(Message*);

struct LoadInterface {
    std::uint32_t sfseVersion;
    std::uint32_t runtimeVersion;
    std::uint32_t interfaceVersion;
    void* (*QueryInterface)(std::uint32_t id);
    std::uint32_t (*GetPluginHandle)();
    const void* (*GetPluginInfo)(const char* name);
};

struct MessagingInterface {
    std::uint32_t interfaceVersion;
    bool (*RegisterListener)(std::uint32_t handle, const char* sender, MessageCallback callback);
    bool (*Dispatch)(std::uint32_t handle, std::uint32_t type, void* data, std::uint32_t len,
                     const char* receiver);
};

// Trampoline, menu and task interfaces: only their leading version is read.
struct VersionedInterface {
    std::uint32_t interfaceVersion;
};

inline constexpr std::size_t kVersionRecordSize = 0x25C;
inline constexpr std::size_t kNameOffset = 8;
inline constexpr std::size_t kAuthorOffset = 264;
inline constexpr std::size_t kTextFieldSize = 256;
inline constexpr std::size_t kFlagsOffset = 520;
inline constexpr std::size_t kCompatibleListOffset = 528;
inline constexpr std::uint32_t kGameVersion = 0x01090470; // 1.9.71.0

enum InterfaceID : std::uint32_t { kMessaging = 1, kTrampoline = 2, kMenu = 3, kTask = 4 };

} // namespace harness::abi

static_assert(sizeof(void*) == 8);
static_assert(offsetof(harness::abi::Message, type) == 8);
static_assert(offsetof(harness::abi::Message, dataLen) == 12);
static_assert(offsetof(harness::abi::Message, data) == 16);
static_assert(sizeof(harness::abi::Message) == 24);
static_assert(offsetof(harness::abi::LoadInterface, interfaceVersion) == 8);
static_assert(offsetof(harness::abi::LoadInterface, QueryInterface) == 16);
static_assert(offsetof(harness::abi::LoadInterface, GetPluginHandle) == 24);
static_assert(offsetof(harness::abi::LoadInterface, GetPluginInfo) == 32);
static_assert(sizeof(harness::abi::LoadInterface) == 40);
static_assert(offsetof(harness::abi::MessagingInterface, RegisterListener) == 8);
static_assert(offsetof(harness::abi::MessagingInterface, Dispatch) == 16);
static_assert(sizeof(harness::abi::MessagingInterface) == 24);
