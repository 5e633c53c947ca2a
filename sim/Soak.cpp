#include "Soak.h"

#include <iostream>
#include <unistd.h>

namespace sim {

int RunSoak(const std::string& program, std::uint64_t frames, unsigned seed, bool midFrameMenus) {
    const std::string frameText = std::to_string(frames);
    const std::string seedText = std::to_string(seed);
    execl(program.c_str(), program.c_str(), "--frames", frameText.c_str(), "--seed", seedText.c_str(),
          midFrameMenus ? "--mid-frame-menus" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
    std::cerr << "quorvane-sim: cannot start the soak program " << program << '\n';
    return 2;
}

} // namespace sim
