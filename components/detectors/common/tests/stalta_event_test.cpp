#include "components/detectors/common/stalta_event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stop_token>
#include <vector>

namespace {

using namespace corvane::dsp;

TEST(StaLtaEvent, WindowNoiseAndOutputFollowTheSettings) {
  struct Case {
    double rate, sta, before, after;
    double length;
    int noise;
  };
  // The STA duration counts three times before the trigger when that is longer than the time before.
  for (const Case& c : {Case{100, 10, 5, 10, 4000, 2000}, Case{100, 1, 5, 10, 1500, 400},
                        Case{250, 1, 5, 10, 3750, 1000}, Case{400, 0.25, 5, 10, 6000, 1900},
                        Case{100, 10, 300, 10, 31000, 0}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, STA " << c.sta << " s, before " << c.before);
    EXPECT_EQ(EventWindowLength(c.before, c.after, c.sta, c.rate), c.length);
    EXPECT_EQ(EventWindowFits(c.length), c.length < 25000);
    if (EventWindowFits(c.length)) {
      EXPECT_EQ(EventNoiseLength(c.before, c.sta, c.rate), c.noise);
    }
  }
  // 1500 samples from the onset, fewer once the window ends first (past sample 2500 of 4000).
  for (const auto& [onset, count] : {std::pair{2000, 1500}, std::pair{2500, 1500}, std::pair{2501, 1499},
                                     std::pair{3900, 100}, std::pair{4000, 0}}) {
    EXPECT_EQ(EventOutputCount(5, 10, 100, onset, 4000), count) << onset;
  }
}

TEST(StaLtaEvent, SettingsOutsideTheHistoryAreRefusedWithoutOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double length : {EventWindowLength(0, 0, 0, 100), EventWindowLength(inf, 10, 10, 100),
                        EventWindowLength(5, 1e30, 10, 100), EventWindowLength(250, 0, 1, 100),
                        EventWindowLength(5, 10, 10, std::nan(""))})
    EXPECT_FALSE(EventWindowFits(length)) << length;
  EXPECT_TRUE(EventWindowFits(EventWindowLength(249.99, 0, 1, 100)));
  EXPECT_EQ(EventOutputCount(1e30, 1e30, 100, 10, 4000), 3990);
}

// A window of background noise with a 5 Hz burst on X from `burst` on.
void Fill(EventCalcBlock& b, int channels, int burst, double rate = 100) {
  b.channels = channels;
  b.rate = static_cast<float>(rate);
  b.sta = 10;
  b.before = 5;
  b.after = 10;
  b.length = static_cast<int>(EventWindowLength(b.before, b.after, b.sta, rate));
  b.windowStart = 1000.0;
  b.buffers.assign(static_cast<std::size_t>(channels + 1), std::vector<float>(static_cast<std::size_t>(b.length)));
  std::uint32_t state = 7;
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < b.length; ++i) {
      state = state * 1664525u + 1013904223u;
      float x = 0.02f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
      if (c == 0 && i >= burst) x += static_cast<float>(std::sin(2 * M_PI * 5 * i / rate));
      b.buffers[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = x;
    }
}

TEST(StaLtaEvent, FindsTheOnsetAndLeavesTheFilteredSamples) {
  for (int channels : {3, 1}) {
    SCOPED_TRACE(channels);
    EventCalcBlock b;
    Fill(b, channels, 2900);
    const auto filtered = b.buffers;
    ASSERT_EQ(RunStaLtaEvent(b), kEventDone);
    EXPECT_FALSE(b.running);
    EXPECT_GE(b.onset, 2000);  // never inside the noise segment
    EXPECT_NEAR(b.onset, 2900, 50);
    EXPECT_DOUBLE_EQ(b.onsetTime, b.onset / 100.0 + 1000.0);
    EXPECT_EQ(b.outputCount, std::min(1500, 4000 - b.onset));
    for (int c = 0; c < channels; ++c) EXPECT_EQ(b.buffers[static_cast<std::size_t>(c)], filtered[static_cast<std::size_t>(c)]);
    const auto& a = b.buffers[static_cast<std::size_t>(channels)];
    for (int i : {0, 1999, 2950, 3999}) {
      double sum = 0;
      for (int c = 0; c < channels; ++c) sum += std::pow(filtered[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)], 2);
      EXPECT_NEAR(a[static_cast<std::size_t>(i)], std::sqrt(sum), 1e-6) << i;
    }
  }
}

TEST(StaLtaEvent, ReportsAWindowWithoutOnsetAndAFailedDenoising) {
  EventCalcBlock silent;
    Fill(silent, 3, 0);
  for (auto& buffer : silent.buffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
  EXPECT_EQ(RunStaLtaEvent(silent), kEventNoOnset);
  // A noise segment shorter than one coefficient of the fourth level.
  EventCalcBlock shortNoise;
    Fill(shortNoise, 3, 10);
  shortNoise.sta = 0.05;
  shortNoise.before = 0;
  EXPECT_EQ(RunStaLtaEvent(shortNoise), kEventDenoiseFailed);
  EventCalcBlock missing;
    Fill(missing, 3, 2900);
  missing.buffers.pop_back();
  EXPECT_EQ(RunStaLtaEvent(missing), kEventDenoiseFailed);
}

TEST(StaLtaEvent, AStopAskedForEndsTheCalculationWithoutAResult) {
  std::stop_source stop;
  stop.request_stop();
  EventCalcBlock b;
    Fill(b, 3, 2900);
  b.onset = -7;
  EXPECT_EQ(RunStaLtaEvent(b, stop.get_token()), kEventStopped);
  EXPECT_EQ(b.onset, -7);
  EXPECT_FALSE(b.running);
  // Between channels as well: the denoising stops before its next step.
  std::vector<std::vector<float>> scratch(3, std::vector<float>(static_cast<std::size_t>(b.length), 5.0f));
  EXPECT_EQ(DenoiseEventWindow(3, b.length, 2000, b.buffers, scratch, stop.get_token()), kEventStopped);
  EXPECT_EQ(scratch[0][0], 5.0f);
  EXPECT_EQ(DenoiseEventWindow(3, b.length, 2000, b.buffers, scratch), 0);
  EXPECT_NE(scratch[0][0], 5.0f);
}

}  // namespace
