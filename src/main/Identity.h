#pragma once
// Who the plug-in says it is, to the loader and in its log.

#include <cstdint>

namespace plugin {

inline constexpr const char* kName = "Quorvane";
inline constexpr const char* kAuthor = "qvdev";
// The number shown in the log lines; the record carries kRecordVersion.
inline constexpr std::uint32_t kVersion = 10000;
inline constexpr std::uint32_t kRecordVersion = 0x10000000;
inline constexpr const char* kGameName = "Starfield";
inline constexpr const char* kLoaderName = "SFSE";

}  // namespace plugin
