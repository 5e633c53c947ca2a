/*
 * Turns the soak settings into a command line and replaces the running process with the soak
 * program through execv, so control comes back only on failure.
 */
#include "Soak.h"

#include <iostream>
#include <unistd.h>
#include <vector>

namespace sim {

int RunSoak(const std::string& program, std::uint64_t frames, unsigned seed, const std::string& timeline,
            bool midFrameMenus, std::optional<int> keywordDelay, std::optional<int> answerDelay) {
    const std::string frameText = std::to_string(frames);
    const std::string seedText = std::to_string(seed);
    std::vector<char*> args;
    // Stores bare pointers into the strings passed in, so those must be named and outlive the
    // execv call; a temporary would leave a dangling argument.
    auto add = [&args](const std::string& text) { args.push_back(const_cast<char*>(text.c_str())); };
    const std::string framesFlag = "--frames";
    const std::string seedFlag = "--seed";
    const std::string timelineFlag = "--timeline";
    const std::string midFrameFlag = "--mid-frame-menus";
    add(program);
    add(framesFlag);
    add(frameText);
    add(seedFlag);
    add(seedText);
    if (!timeline.empty()) {
        add(timelineFlag);
        add(timeline);
    }
    if (midFrameMenus) {
        add(midFrameFlag);
    }
    const std::string keywordFlag = "--keyword-delay";
    const std::string answerFlag = "--answer-delay";
    const std::string keywordText = std::to_string(keywordDelay.value_or(0));
    const std::string answerText = std::to_string(answerDelay.value_or(0));
    // An unset delay leaves its flag out, while a given 0 is still passed on.
    if (keywordDelay) {
        add(keywordFlag);
        add(keywordText);
    }
    if (answerDelay) {
        add(answerFlag);
        add(answerText);
    }
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    std::cerr << "quorvane-sim: cannot start the soak program " << program << '\n';
    return 2;
}

} // namespace sim
