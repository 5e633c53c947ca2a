// Game versions and the platform of the running game.
#include "host/AddressLibraryVersion.h"

#include "platform/Platform.h"

#include <algorithm>
#include <fmt/format.h>

namespace REL {

std::string Version::string(std::string_view separator) const {
    return fmt::format("{}{}{}{}{}{}{}", parts[0], separator, parts[1], separator, parts[2], separator,
                       parts[3]);
}

std::optional<Version> Version::FromProductVersion(std::string_view text) {
    Version version;
    std::size_t index = 0;
    std::size_t start = 0;
    // "1.9" leaves the loop after two parts: the second part ends at 3, the text's size, so start
    // becomes 4. Empty text and a trailing dot still enter once more, since start equals the size
    // there, and fail on the empty part.
    while (index < version.parts.size() && start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        // Nine digits at most keep the sum below within 32 bits (999999999 fits). Signs and spaces
        // fail the digit test too.
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::uint32_t number = 0;
        for (const char c : part) {
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        version.parts[index++] = static_cast<std::uint16_t>(number);
        start = dot + 1;
    }
    return version;
}

std::string_view PlatformName(Platform platform) {
    return platform == Platform::kSteam ? "Steam" : "Microsoft Store";
}

Platform DetectPlatform() {
    return platform::IsModuleLoaded("steam_api64") ? Platform::kSteam : Platform::kMSStore;
}

} // namespace REL
