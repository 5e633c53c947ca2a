#pragma once
// The one log of the plug-in: Documents/My Games/Starfield/SFSE/Logs/<name>.log,
// emptied at each start, installed as spdlog's default logger "global log".

#include <string_view>

namespace plugin {

void SetupLog(std::string_view name, std::string_view versionText);

}  // namespace plugin
