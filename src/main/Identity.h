#pragma once
// Who the plug-in says it is, to the loader and in its log.

#include "main/Version.h"

namespace plugin {

inline constexpr const char* kAuthor = "qvdev";
inline constexpr const char* kGameName = "Starfield";
inline constexpr const char* kLoaderName = "SFSE";

} // namespace plugin
