// The settings store on damaged and random files: whatever the bytes, it
// keeps what reads, writes it back whole and never crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/fileio/testing/mutate.h"
#include "settings_fuzz.h"

namespace {

// The sound store the mutations start from (the libFuzzer target's seed too).
std::string seed() {
    std::ifstream in(FUZZ_CORPUS "/settings.reg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SettingsFuzz, MutatedFilesNeverCrashAndRepairWhole) {
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-settings-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::mt19937 rng(20261217);
    const std::string base = seed();
    ASSERT_FALSE(base.empty());
    const std::string tokens[] = {"[", "]", "\\", "\"", "=", "sz:", "dword:", "hex:", "\n", "\r\n", ";", "\x01",
                                  std::string(1, '\0'), "\xFF", "ffffffff", "123456789", "[a\\b\\c]",
                                  std::string(300, 'k'), "\\\\\\\\", "CORVANE-SETTINGS 1\n"};
    int damaged = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string text = orv::fileio::testing::Mutate(base, tokens, rng, 8);
        orv::registry::Tree::ParseReport report;
        orv::registry::Tree::parse(text, report);
        damaged += report.damaged();
        SCOPED_TRACE(round);
        EXPECT_NO_THROW(settingsfuzz::checkText(text, dir / "settings.reg"));
    }
    // The mutations reach both sound and damaged files.
    EXPECT_GT(damaged, 30);
    EXPECT_LT(damaged, 300);
    std::filesystem::remove_all(dir);
}

}  // namespace
