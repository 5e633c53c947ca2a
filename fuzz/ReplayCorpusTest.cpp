// Every seed and every kept finding, fed through the same entries the fuzz
// targets drive, so a fixed fault stays fixed without clang or libFuzzer.
#include "FuzzEntries.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Entry = std::string (*)(const std::uint8_t*, std::size_t);

// The folder is the corpus root joined with the target's name. A failed ASSERT returns from this
// helper alone, which works because it returns void and no test has anything to do after the call.
void Replay(const char* target, Entry entry) {
    const fs::path folder = fs::path(QUORVANE_FUZZ_CORPUS) / target;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> files;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        if (file.is_regular_file()) {
            files.push_back(file.path());
        }
    }
    // Without this an emptied folder would pass, since the loop below would run no checks.
    ASSERT_FALSE(files.empty()) << folder << " holds no seeds";
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // Binary mode and raw stream iterators keep newlines and zero bytes as stored.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        // EXPECT rather than ASSERT lets the remaining files run after a failure, each reported
        // under its own name.
        EXPECT_EQ(entry(bytes.data(), bytes.size()), "") << file.filename();
    }
}

TEST(FuzzCorpus, SettingsFile) {
    Replay("settings_file", &fuzz::CheckSettingsFile);
}
TEST(FuzzCorpus, SettingValue) {
    Replay("setting_value", &fuzz::CheckSettingValue);
}
TEST(FuzzCorpus, AddressLibrary) {
    Replay("address_library", &fuzz::CheckAddressLibrary);
}
TEST(FuzzCorpus, ConsoleLines) {
    Replay("console_lines", &fuzz::CheckConsoleLines);
}
TEST(FuzzCorpus, ScenarioFile) {
    Replay("scenario_file", &fuzz::CheckScenarioFile);
}

} // namespace
