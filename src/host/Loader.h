/*
 * Describes the tables of data and function pointers through which the loader and the plug-in call
 * each other, and checks their layout at compile time. The plug-in starts from LoadInterface,
 * passes an id to QueryInterface and casts the untyped answer to MessagingInterface or
 * VersionedInterface. Calls come back the other way through the callback given to
 * RegisterListener. Field order and width are part of the contract, so the assertions at the end
 * stop the build when a checked one shifts.
 */
#pragma once
// The loader's side of the plug-in ABI, laid out as the loader publishes it.
// These are raw structures; src/main keeps what it needs from them.

#include <cstddef>
#include <cstdint>

namespace SFSE {

struct MessagingInterface;

struct LoadInterface {
    enum : std::uint32_t { kMessaging = 1, kTrampoline = 2, kMenu = 3, kTask = 4 };

    std::uint32_t sfseVersion;
    std::uint32_t runtimeVersion;
    std::uint32_t interfaceVersion;
    // The result carries no type, so the id passed in is all that tells the caller which structure
    // to cast it to.
    void* (*QueryInterface)(std::uint32_t id);
    std::uint32_t (*GetPluginHandle)();
    const void* (*GetPluginInfo)(const char* name);
};

struct MessagingInterface {
    struct Message {
        const char* sender;
        std::uint32_t type;
        std::uint32_t dataLen;
        void* data;
    };
    using EventCallback = void (*)(Message* message);

    std::uint32_t interfaceVersion;
    bool (*RegisterListener)(std::uint32_t handle, const char* sender, EventCallback callback);
    bool (*Dispatch)(std::uint32_t handle, std::uint32_t type, void* data, std::uint32_t length,
                     const char* receiver);
};

// Trampoline, menu and task interfaces: the plug-in reads only their version.
struct VersionedInterface {
    // Has to stay the first member, because it is read at offset 0 through a pointer cast from the
    // untyped answer.
    std::uint32_t interfaceVersion;
};

// The plug-in's exported version record.
struct PluginVersionData {
    std::uint32_t dataVersion;
    std::uint32_t pluginVersion;
    char pluginName[256];
    char author[256];
    std::uint32_t addressLibraryFlags;
    std::uint32_t structureFlags;
    std::uint32_t compatibleVersions[16];
    std::uint32_t seVersionRequired;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
};

// Game version packed as the loader compares it: major 8 bits, minor 8 bits,
// patch 12 bits, build 4 bits.
constexpr std::uint32_t PackRuntimeVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t patch,
                                           std::uint32_t build) {
    return ((major & 0xFF) << 24) | ((minor & 0xFF) << 16) | ((patch & 0xFFF) << 4) | (build & 0xF);
}

} // namespace SFSE

static_assert(sizeof(void*) == 8);
static_assert(offsetof(SFSE::LoadInterface, interfaceVersion) == 8);
// The three 32-bit versions end at byte 12; pointer alignment moves the next field to 16.
static_assert(offsetof(SFSE::LoadInterface, QueryInterface) == 16);
static_assert(offsetof(SFSE::LoadInterface, GetPluginHandle) == 24);
static_assert(offsetof(SFSE::LoadInterface, GetPluginInfo) == 32);
static_assert(sizeof(SFSE::LoadInterface) == 40);
static_assert(offsetof(SFSE::MessagingInterface, RegisterListener) == 8);
static_assert(offsetof(SFSE::MessagingInterface, Dispatch) == 16);
static_assert(sizeof(SFSE::MessagingInterface) == 24);
static_assert(offsetof(SFSE::MessagingInterface::Message, type) == 8);
static_assert(offsetof(SFSE::MessagingInterface::Message, dataLen) == 12);
static_assert(offsetof(SFSE::MessagingInterface::Message, data) == 16);
static_assert(sizeof(SFSE::MessagingInterface::Message) == 24);
static_assert(offsetof(SFSE::PluginVersionData, pluginVersion) == 4);
static_assert(offsetof(SFSE::PluginVersionData, pluginName) == 8);
static_assert(offsetof(SFSE::PluginVersionData, author) == 264);
static_assert(offsetof(SFSE::PluginVersionData, addressLibraryFlags) == 520);
static_assert(offsetof(SFSE::PluginVersionData, structureFlags) == 524);
static_assert(offsetof(SFSE::PluginVersionData, compatibleVersions) == 528);
// Sixteen 4-byte versions from 528 end here, at 592.
static_assert(offsetof(SFSE::PluginVersionData, seVersionRequired) == 592);
static_assert(sizeof(SFSE::PluginVersionData) == 0x25C);
static_assert(SFSE::PackRuntimeVersion(1, 9, 71, 0) == 0x01090470);
