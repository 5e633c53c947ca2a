#pragma once
// The parent: starts one child process per case in its own folder, with a
// timeout, judges how each ended, and prints one line per case and the tally.

#include <filesystem>
#include <string>

namespace harness {

struct RunOptions {
    std::filesystem::path self;
    std::filesystem::path dll;
    std::filesystem::path steamModule;
    std::filesystem::path scenarios;
    std::filesystem::path failing; // scenarios that must fail
    std::filesystem::path work;
    std::string only; // run the cases whose name contains this
    unsigned jobs = 2;
    unsigned timeoutSeconds = 120;
};

int RunAllCases(const RunOptions& options);

} // namespace harness
