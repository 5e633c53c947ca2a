#include "Soak.h"

#include <iostream>
#include <unistd.h>

namespace sim {

int RunSoak(const std::string& program, std::uint64_t frames, unsigned seed, const std::string& timeline) {
    const std::string frameText = std::to_string(frames);
    const std::string seedText = std::to_string(seed);
    if (timeline.empty()) {
        execl(program.c_str(), program.c_str(), "--frames", frameText.c_str(), "--seed", seedText.c_str(),
              static_cast<char*>(nullptr));
    } else {
        execl(program.c_str(), program.c_str(), "--frames", frameText.c_str(), "--seed", seedText.c_str(),
              "--timeline", timeline.c_str(), static_cast<char*>(nullptr));
    }
    std::cerr << "quorvane-sim: cannot start the soak program " << program << '\n';
    return 2;
}

} // namespace sim
