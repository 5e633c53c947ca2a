#pragma once
// Runs a piece of a test in a forked child inside a fresh temporary folder
// (its working directory, which also stands in for Documents), so fatal
// reports can end it and process-wide state starts empty.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testlib {

struct ChildResult {
    int exitCode = -1; // -1: killed by a signal
    std::string out;
    std::string err;
};

inline std::filesystem::path MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

namespace detail {
inline std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}
} // namespace detail

// The body runs in the child with its working folder set; returning from it
// exits with 0. Standard output and error are collected separately.
inline ChildResult RunInChild(const std::function<void(const std::filesystem::path& folder)>& body) {
    const auto folder = MakeTempFolder();
    std::fflush(stdout);
    std::fflush(stderr);
    // Files, not pipes: a chatty child can never block on a full pipe.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(98);
        }
        body(folder);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ChildResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::rewind(out);
    std::rewind(err);
    result.out = detail::Drain(::fileno(out));
    result.err = detail::Drain(::fileno(err));
    std::fclose(out);
    std::fclose(err);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// Ends the child with a code and a reason when a check inside it fails.
inline void ChildCheck(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "child check failed: %s\n", what);
        std::fflush(stderr);
        ::_exit(97);
    }
}

} // namespace testlib
