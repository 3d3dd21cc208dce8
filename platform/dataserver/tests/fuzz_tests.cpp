// The stand configuration on damaged and random files: whatever the bytes,
// it is read or refused, and a stand made of it answers at once.
#include <gtest/gtest.h>

#include <random>

#include "platform/fileio/testing/mutate.h"
#include "stand_fuzz.h"

namespace {

std::string seed() {
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<stand configuration="2" buffer-size="4096">
  <device type="16" number="0" name="M3" serial="0x1001" digital-lines="8" digital-input="0x05" icp="true">
    <channel name="v" unit="g" frequency="25000" max-level="5" min-level="-5">
      <sum><sine frequency="1000" amplitude="2" phase="30"/><noise seed="7" amplitude="0.1" distribution="normal"/></sum>
    </channel>
    <channel name="q" frequency="50" kind="dac"><square frequency="5" duty="0.3"/></channel>
  </device>
  <device type="20" number="1" serial="0x1a2b">
    <channel name="e" frequency="1000" kind="event-sensor" event-period="2" event-window="100"><chirp from="1" to="9" period="3"/></channel>
  </device>
</stand>)xml";
}

TEST(StandFuzz, MutatedConfigurationsNeverCrashOrHang) {
    std::mt19937 rng(20261218);
    const std::string base = seed();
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
