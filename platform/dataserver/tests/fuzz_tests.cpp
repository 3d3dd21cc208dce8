// The stand configuration on damaged and random files: whatever the bytes,
// it is read or refused, and a stand made of it answers at once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/fileio/testing/mutate.h"
#include "stand_fuzz.h"

namespace {

// The sound stand the mutations start from (the libFuzzer target's seed too).
std::string seed() {
    std::ifstream in(FUZZ_CORPUS "/stand.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StandFuzz, MutatedConfigurationsNeverCrashOrHang) {
    std::mt19937 rng(20261218);
    const std::string base = seed();
    ASSERT_TRUE(standfuzz::checkText(base));
    const std::string tokens[] = {"<", ">", "/>", "'", "\"", "=", "<sum>", "</sum>", "<channel name='x' frequency='",
                                  "event-sensor", "event-period=\"", "1e300", "1e-15", "5e-324", "-9223372036854775808",
                                  "--1", "0x", "4194304", "nan", "inf", "-", "255", "\xFF", std::string(1, '\0')};
    int made = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string text = orv::fileio::testing::Mutate(base, tokens, rng, 3, 10);
        SCOPED_TRACE(text);
        made += standfuzz::checkText(text);
    }
    // Some of the damaged files still make a stand, and run.
    EXPECT_GT(made, 15);
}

}  // namespace
