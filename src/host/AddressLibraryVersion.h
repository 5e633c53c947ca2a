#pragma once
// Game versions and the platform of the running game: they name the address
// library's file and its shared mapping.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace REL {

// A game version: major, minor, patch, build.
struct Version {
    std::array<std::uint16_t, 4> parts{};

    // The four numbers joined by the separator, e.g. "1.9.71.0".
    std::string string(std::string_view separator = ".") const;
    // Up to four "."-separated decimal parts; missing parts stay 0. nullopt
    // when a part is not a number.
    static std::optional<Version> FromProductVersion(std::string_view text);

    friend bool operator==(const Version&, const Version&) = default;
};

enum class Platform : std::uint32_t { kSteam = 0, kMSStore = 1 };

std::string_view PlatformName(Platform platform); // "Steam" or "Microsoft Store"

// Steam when a module named "steam_api64" is loaded, else Microsoft Store.
Platform DetectPlatform();

} // namespace REL
