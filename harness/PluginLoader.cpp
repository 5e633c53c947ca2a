/*
 * Plays the script extender's part for one plug-in DLL: maps it, checks what it exports and
 * declares, patches its imports and calls its load function. The interface handed to the plug-in
 * leads back to plain functions here that carry no object pointer, so the options, the log and the
 * interface tables are shared by the whole file, and constructing a PluginLoader resets them for
 * every other one. Map has to succeed first, because the checks, the patching and the load call
 * work on its module handle. Send reaches the listener that the plug-in registered through
 * Dispatch's neighbour, RegisterListener.
 */
#include "PluginLoader.h"

#include "PeImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace harness {
namespace {

LoaderOptions options;
LoaderLog record;
abi::MessagingInterface messaging;
abi::VersionedInterface trampoline{1};
abi::VersionedInterface menu{2};
abi::VersionedInterface task{1};

void* QueryInterface(std::uint32_t id) {
    // Logged before the switch, so IDs that are refused or unknown show up in the log as well.
    record.queried.push_back(id);
    switch (id) {
    case abi::kMessaging:
        return &messaging;
    case abi::kTrampoline:
        return options.offerOtherInterfaces ? &trampoline : nullptr;
    case abi::kMenu:
        return options.offerOtherInterfaces ? &menu : nullptr;
    case abi::kTask:
        return options.offerOtherInterfaces ? &task : nullptr;
    }
    return nullptr;
}

std::uint32_t GetPluginHandle() {
    return kPluginHandle;
}

const void* GetPluginInfo(const char*) {
    return nullptr;
}

// The attempt is logged before the refusal is decided, so a refused plug-in still leaves its
// count, handle and sender behind, but no listener. A second accepted registration replaces the
// first.
bool RegisterListener(std::uint32_t handle, const char* sender, abi::MessageCallback callback) {
    ++record.registrations;
    record.registeredHandle = handle;
    record.registeredSender = sender ? sender : "(null)";
    if (options.refuseListener) {
        return false;
    }
    record.listener = callback;
    return true;
}

bool Dispatch(std::uint32_t, std::uint32_t, void*, std::uint32_t, const char*) {
    return false;
}

abi::LoadInterface loadInterface{0x00070010,      abi::kGameVersion, 1,
                                 &QueryInterface, &GetPluginHandle,  &GetPluginInfo};

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// A fixed text field: the expected text (or any non-empty one when null), a
// NUL, and nothing but zeros after it.
bool CheckText(const std::uint8_t* field, const char* expected, const char* what, std::string& why) {
    // The search stops at the field's size, so a field without a terminator is reported rather
    // than read past its end.
    const void* nul = std::memchr(field, 0, abi::kTextFieldSize);
    if (!nul) {
        why = std::string(what) + " is not NUL-terminated";
        return false;
    }
    const std::size_t length = static_cast<const std::uint8_t*>(nul) - field;
    const std::string text(reinterpret_cast<const char*>(field), length);
    if (expected ? text != expected : text.empty()) {
        why = std::string(what) + " is \"" + text + "\"";
        return false;
    }
    // Starts at the terminator itself, which is zero anyway: for "Quorvane" that is byte 8, up to
    // the end of the field.
    if (std::any_of(field + length, field + abi::kTextFieldSize, [](std::uint8_t b) { return b != 0; })) {
        why = std::string(what) + " has bytes after its end";
        return false;
    }
    return true;
}

} // namespace

PluginLoader::PluginLoader(const LoaderOptions& chosen) {
    options = chosen;
    record = {};
    messaging = {chosen.messagingVersion, &RegisterListener, &Dispatch};
}

const LoaderLog& PluginLoader::Log() const {
    return record;
}

bool PluginLoader::Map(const std::wstring& dllPath, std::string& why) {
    module_ = LoadLibraryW(dllPath.c_str());
    if (!module_) {
        why = "LoadLibrary failed, error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

bool PluginLoader::CheckExports(std::string& why) const {
    std::vector<std::string> names = ExportNames(module_);
    // The comparison depends on order, so the names are sorted first; a missing, extra or repeated
    // name then fails it.
    std::sort(names.begin(), names.end());
    if (names != std::vector<std::string>{"SFSEPlugin_Load", "SFSEPlugin_Version"}) {
        why = "exports are";
        for (const std::string& name : names) {
            why += " " + name;
        }
        return false;
    }
    for (const std::string& dll : ImportedModules(module_)) {
        std::string lower = dll;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // Searching backwards from position 0 can match only at the start: "libstdc++-6.dll" is
        // refused, "zlib1.dll" is not.
        if (lower.rfind("lib", 0) == 0) {
            why = "imports the runtime library " + dll;
            return false;
        }
    }
    return true;
}

bool PluginLoader::CheckVersionRecord(std::string& why) const {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(GetProcAddress(module_, "SFSEPlugin_Version"));
    if (!bytes) {
        why = "no SFSEPlugin_Version";
        return false;
    }
    auto u32 = [bytes](std::size_t at) {
        std::uint32_t value;
        // Copied byte by byte, so the read needs no alignment of the record.
        std::memcpy(&value, bytes + at, sizeof(value));
        return value;
    };
    const struct {
        std::size_t at;
        std::uint32_t value;
        const char* what;
    } words[] = {{0, 1, "record format"},
                 {4, 0x10000000, "plug-in version"},
                 {abi::kFlagsOffset, 0, "first flag word"},
                 {abi::kFlagsOffset + 4, 0, "second flag word"},
                 {abi::kCompatibleListOffset, abi::kGameVersion, "first compatible version"}};
    for (const auto& word : words) {
        if (u32(word.at) != word.value) {
            why = std::string(word.what) + " is " + Hex(u32(word.at)) + ", not " + Hex(word.value);
            return false;
        }
    }
    if (!CheckText(bytes + abi::kNameOffset, "Quorvane", "name", why) ||
        !CheckText(bytes + abi::kAuthorOffset, nullptr, "author", why)) {
        return false;
    }
    // Begins 4 bytes into the list, just past the one version checked above, and runs to the end
    // of the record.
    for (std::size_t at = abi::kCompatibleListOffset + 4; at < abi::kVersionRecordSize; ++at) {
        if (bytes[at] != 0) {
            why = "byte " + std::to_string(at) + " after the first compatible version is not zero";
            return false;
        }
    }
    return true;
}

bool PluginLoader::RedirectImport(const char* dll, const char* function, const void* replacement,
                                  bool required, std::string& why) const {
    // The patch is tried even for an optional import; `required` only decides whether zero changed
    // slots count as a failure.
    if (PatchImport(module_, dll, function, replacement) > 0 || !required) {
        return true;
    }
    why = std::string("the plug-in does not import ") + function + " from " + dll;
    return false;
}

bool PluginLoader::CallLoad(bool withInterface, std::string& why) {
    using LoadFn = bool (*)(const abi::LoadInterface*);
    auto load = reinterpret_cast<LoadFn>(reinterpret_cast<void*>(GetProcAddress(module_, "SFSEPlugin_Load")));
    if (!load) {
        why = "no SFSEPlugin_Load";
        return false;
    }
    // When the plug-in itself answers false, `why` stays as it was, which lets a caller tell a
    // refusal from a missing export.
    return load(withInterface ? &loadInterface : nullptr);
}

void PluginLoader::Send(std::uint32_t type) {
    // Without an accepted registration the message is dropped silently.
    if (!record.listener) {
        return;
    }
    // The message lives on this stack frame, so the listener may use the pointer only during the
    // call.
    abi::Message message{"SFSE", type, 0, nullptr};
    record.listener(&message);
}

} // namespace harness
