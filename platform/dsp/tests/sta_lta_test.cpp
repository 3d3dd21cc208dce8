/*
 * Checks an STA/LTA event trigger and its shift buffer against a slow model that recomputes each
 * window sum from the whole input. Harness installs a poster that records the detector's messages,
 * feeds the input block by block and turns message positions into sample indices counted from the
 * start of the stream. Model applies the trigger rules to the same input, so a test can compare
 * two lists of Event. Further tests check hand-worked numbers: warm-up lengths, buffer offsets,
 * refused settings and the treatment of NaN and infinity.
 */
#include "platform/dsp/sta_lta.h"
#include "platform/dsp/tests/iir_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace corvane::dsp;

// One message as the poster received it. The tests read a buffer position from wParam and a
// payload's address from lParam.
struct Posted {
  OwnerWindow window;
  unsigned message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// An event as a global sample index since the start of the stream.
struct Event {
  bool start;
  long sample;
  bool operator==(const Event& o) const { return start == o.start && sample == o.sample; }
};

// gtest prints values through this operator, so a mismatch reads start@300 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << (e.start ? "start@" : "end@") << e.sample; }

// NaN and infinity count as 0, because one such value would spoil each sum it enters.
double Magnitude(float x) { return std::isfinite(x) ? std::fabs(double{x}) : 0.0; }

// Brute-force model of the trigger: window sums straight from the whole
// record of samples (samples before the start count as 0).
struct Model {
  int sta, lta;
  std::vector<std::vector<float>> channels;

  double Sum(int c, long from, long to) const {
    double s = 0;
    // Starting at 0 drops the part of a window that lies before the stream. The upper end is not
    // clamped, so t must be an index inside the record.
    for (long u = std::max(0L, from); u <= to; ++u) s += Magnitude(channels[c][static_cast<size_t>(u)]);
    return s;
  }
  double StaSum(int c, long t) const { return Sum(c, t - sta + 1, t); }
  // The long window ends on the oldest sample of the short one, so the two share a sample. With
  // sta 5, lta 50 and t = 300 the short window is 296..300 and the long one 247..296.
  double LtaSum(int c, long t) const { return Sum(c, t - sta - lta + 2, t - sta + 1); }
  float Ratio(int c, long t) const {
    // Indices 0 to sta + lta - 2 give 1. For 5 and 50 that is 54 samples, and index 54 has the
    // first real ratio.
    if (t < sta + lta - 1) return 1.0f;  // warming up
    const double l = LtaSum(c, t);
    // A silent long window would divide by zero, so it gives the neutral ratio 1. Multiplying by
    // lta / sta turns the ratio of sums into a ratio of means: 14 / 50 * 50 / 5 = 2.8.
    return l == 0 ? 1.0f : static_cast<float>(StaSum(c, t) / l * lta / sta);
  }
  float Detection(long t) const {
    float s = 0;
    for (size_t c = 0; c < channels.size(); ++c) s += Ratio(static_cast<int>(c), t);
    // Taking off channels - 1 puts the resting value at 1 whatever the number of channels. Three
    // ratios of 1 give 1, but three ratios of 0 give -2, so Events has to cope with negative
    // values.
    return s - static_cast<float>(channels.size() - 1);
  }
  // A trigger with two states. Outside an event, a detection value above level starts one. Inside,
  // log(0.8 * d) is summed from the next sample on, and the event ends when the sum falls below 0.
  // Values above 1.25 raise the sum and values below it lower the sum. An event still open at the
  // end of the record gets no end entry.
  std::vector<Event> Events(float level) const {
    std::vector<Event> events;
    bool in = false;
    double acc = 0;
    for (long t = 0; t < static_cast<long>(channels[0].size()); ++t) {
      const float d = Detection(t);
      if (in) {
        // The logarithm of a negative number would be NaN, and acc < 0 would then stay false for
        // good. With 0.001 in its place each such sample adds log(0.0008), about -7.1.
        const float x = d < 0 ? 0.001f : d;
        acc += std::log(0.8f * x);
        if (acc < 0) {
          in = false;
          events.push_back({false, t});
        }
      } else if (d > level) {
        acc = 0;
        in = true;
        events.push_back({true, t});
      }
    }
    return events;
  }
};

// Feeds a detector block by block and turns its messages into events.
struct Harness {
  CDetectorShiftSTA_LTA detector;
  std::vector<Posted> posted;
  std::vector<Event> events;
  // Samples per channel taken so far. It carries over from one Feed to the next, so event indices
  // keep counting across calls.
  long fed = 0;

  bool Create(int block, int n, int sta, int lta, OwnerWindow owner = 42) {
    // The poster captures this, so a Harness must not be copied or moved once Create has run.
    detector.SetPoster([this](OwnerWindow w, unsigned m, std::uintptr_t wp, std::intptr_t lp) {
      posted.push_back({w, m, wp, lp});
    });
    return detector.Create(block, n, sta, lta, owner);
  }

  // Cuts the channels into blocks of the detector's current length and drops an incomplete block
  // at the end. The channels must have equal lengths, since the first one sets the loop. It
  // returns void because gtest's ASSERT macros need that, and a failed one leaves Feed but not the
  // calling test.
  void Feed(const std::vector<std::vector<float>>& channels) {
    const int block = detector.Block();
    const long length = static_cast<long>(channels[0].size());
    for (long at = 0; at + block <= length; at += block) {
      // Process takes pointers to writable samples, so it gets copies and the caller's signal
      // stays constant.
      std::vector<std::vector<float>> blocks;
      std::vector<float*> pointers;
      for (const auto& c : channels) blocks.emplace_back(c.begin() + at, c.begin() + at + block);
      for (auto& b : blocks) pointers.push_back(b.data());
      const size_t before = posted.size();
      ASSERT_TRUE(detector.Process(pointers.data()));
      // Positions count from the start of the history, whose last block is the one just fed. With
      // a history of 25000 and blocks of 20 the frame starts at 24980, so position 24981 after 300
      // earlier samples is stream sample 301.
      const long frame = detector.BufferLength() - block;
      for (size_t k = before; k < posted.size(); ++k) {
        const long position = static_cast<long>(posted[k].wParam);
        ASSERT_GE(position, frame);
        ASSERT_LT(position, frame + block);
        events.push_back({posted[k].message == WM_ORV_EVENT_START, fed + position - frame});
      }
      fed += block;
    }
  }
};

// Piecewise-constant magnitudes with alternating sign.
std::vector<float> Steps(std::initializer_list<std::pair<int, float>> pieces) {
  // The sign follows the index in the whole result, so it keeps alternating across pieces: {2, 1},
  // {1, 10} gives 1, -1, 10.
  std::vector<float> x;
  for (const auto& [count, amplitude] : pieces)
    for (int i = 0; i < count; ++i) x.push_back(x.size() % 2 ? -amplitude : amplitude);
  return x;
}

std::vector<float> ScaledNoise(int n, unsigned seed, float scale) {
  std::vector<float> x = iir_test::Noise<float>(n, seed);
  for (auto& v : x) v *= scale;
  return x;
}

// Ten places and blocks of three do not divide evenly. After four blocks with the values 1 to 12
// the buffer must hold 3 to 12, so the oldest block is cut in the middle.
TEST(ShiftBuffer, KeepsTimeOrderNewestLast) {
  CShiftBuffer<float> b(10);
  ASSERT_TRUE(b.SetBlock(3));
  EXPECT_EQ(b.BlockCount(), 3);
  for (float base : {1.0f, 4.0f, 7.0f, 10.0f}) {
    const float block[3] = {base, base + 1, base + 2};
    b.Append(block);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.Data()[i], 3.0f + i);
  EXPECT_EQ(*b.LastSample(), 12.0f);
  EXPECT_EQ(b.LastBlock()[0], 10.0f);
  b.Clear();
  EXPECT_EQ(b.Data()[9], 0.0f);
  // A block of no samples or one longer than the buffer is refused, and the length of 3 set
  // earlier stays.
  EXPECT_FALSE(b.SetBlock(0));
  EXPECT_FALSE(b.SetBlock(11));
  EXPECT_EQ(b.Block(), 3);

  // The limit case: a block as long as the buffer replaces the whole content.
  CShiftBuffer<double> whole(4);
  ASSERT_TRUE(whole.SetBlock(4));
  const double block[4] = {1, 2, 3, 4};
  whole.Append(block);
  EXPECT_EQ(whole.Data()[3], 4.0);
}

// The running sums and the ratios equal window sums computed from scratch,
// block after block, on random input of varying loudness.
TEST(StaLta, RunningSumsEqualWindowSums) {
  // The block length divides neither window, so window edges fall inside blocks and not on their
  // borders.
  const int block = 7, sta = 5, lta = 40;
  Harness h;
  ASSERT_TRUE(h.Create(block, 2, sta, lta));
  ASSERT_TRUE(h.detector.SetBufferLength(200));
  Model model{sta, lta, {{}, {}}};
  for (int b = 0; b < 400; ++b) {
    // Ten blocks in each fifty are 20 times louder. Rounding errors that loud samples leave in a
    // running sum would show in the quiet blocks that follow. The second channel stays very quiet
    // throughout, which shows that the channels do not mix.
    std::vector<std::vector<float>> blocks = {ScaledNoise(block, 100 + b, b % 50 < 10 ? 20.0f : 1.0f),
                                              ScaledNoise(block, 900 + b, 0.001f)};
    std::vector<float*> pointers = {blocks[0].data(), blocks[1].data()};
    ASSERT_TRUE(h.detector.Process(pointers.data()));
    for (int c = 0; c < 2; ++c) model.channels[c].insert(model.channels[c].end(), blocks[c].begin(), blocks[c].end());
    // Index of the newest sample. The detector's sums belong to this index after a block, while
    // its ratios cover the block from last - block + 1 on.
    const long last = static_cast<long>(model.channels[0].size()) - 1;
    for (int c = 0; c < 2; ++c) {
      auto& ch = h.detector.Channel(c);
      const double s = model.StaSum(c, last), l = model.LtaSum(c, last);
      ASSERT_NEAR(ch.StaSum(), s, 1e-9 * (1 + s)) << "block " << b;
      ASSERT_NEAR(ch.LtaSum(), l, 1e-9 * (1 + l)) << "block " << b;
      for (int i = 0; i < block; ++i) {
        const float r = model.Ratio(c, last - block + 1 + i);
        ASSERT_NEAR(ch.Ratios()[i], r, 1e-5 * (1 + std::fabs(r))) << "block " << b << " sample " << i;
      }
    }
  }
}

TEST(StaLta, WarmUpAndSilence) {
  Harness h;
  ASSERT_TRUE(h.Create(10, 1, 3, 20));
  auto& ch = h.detector.Channel(0);
  // 3 + 20 - 1 = 22 samples. In blocks of ten this takes three blocks, so IsReady is false before
  // each of the three calls below and true after the last.
  EXPECT_EQ(ch.WarmUpLength(), 22);
  EXPECT_EQ(ch.WindowOffset(), 25000 - 10 - 3);
  EXPECT_DOUBLE_EQ(ch.Factor(), 20.0 / 3.0);
  std::vector<float> zeros(10, 0.0f);
  float* p = zeros.data();
  for (int b = 0; b < 3; ++b) {
    EXPECT_FALSE(ch.IsReady());
    h.detector.Process(&p);
  }
  EXPECT_TRUE(ch.IsReady());
  EXPECT_EQ(ch.BlocksBeforeReady(), 3);
  h.detector.Process(&p);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ch.Ratios()[i], 1.0f);  // LTA sum 0: ratio 1
  EXPECT_TRUE(h.posted.empty());
}

// Step inputs: the event starts and ends at exactly the samples the rules give.
TEST(StaLta, EventsOnSteps) {
  struct Case {
    const char* name;
    int block, sta, lta;
    std::vector<std::vector<float>> channels;
    long start;  // worked out by hand
  };
  const int t0 = 300;
  const auto quiet = Steps({{1000, 1}});
  const auto step = Steps({{t0, 1}, {100, 10}, {600, 1}});
  const auto drop = Steps({{t0, 1}, {100, 10}, {600, 0}});
  const Case cases[] = {
      // All three step: STA 4 + 10, LTA 50, ratio 2.8 each, d = 6.4 at the step.
      {"all channels", 20, 5, 50, {step, step, step}, t0},
      // One steps: d = its ratio, 2.8 at the step, 23 / 50 * 10 = 4.6 one later.
      {"one channel", 20, 5, 50, {quiet, step, quiet}, t0 + 1},
      {"silence after", 20, 5, 50, {drop, drop, drop}, t0},
      {"one-sample blocks", 1, 5, 50, {quiet, step, quiet}, t0 + 1},
      {"odd blocks", 33, 5, 50, {step, quiet, step}, t0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.Create(c.block, static_cast<int>(c.channels.size()), c.sta, c.lta));
    h.Feed(c.channels);
    Model model{c.sta, c.lta, c.channels};
    const long fed = h.fed;
    // Feed drops an incomplete block: 1000 samples in blocks of 33 leave 990 fed. The model is cut
    // to the same length, or it could report events in samples the detector did not get.
    for (auto& ch : model.channels) ch.resize(static_cast<size_t>(fed));
    const std::vector<Event> expected = model.Events(3.0f);
    // Without a start and an end in the model's list, two empty lists would compare equal and the
    // case would prove nothing.
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(expected[0], (Event{true, c.start}));
    EXPECT_FALSE(expected[1].start);
    EXPECT_EQ(h.events, expected);
    // Every message went to the owner with the payload's address.
    for (const auto& p : h.posted) {
      EXPECT_EQ(p.window, 42u);
      EXPECT_EQ(p.lParam, reinterpret_cast<std::intptr_t>(p.message == WM_ORV_EVENT_START
                                                              ? h.detector.StartPayload()
                                                              : h.detector.EndPayload()));
    }
  }
}

TEST(StaLta, SilenceEndsAnEventFast) {
  // After loud samples the quiet set gives d < 0, counted as 0.001.
  const auto loud = Steps({{300, 1}, {40, 10}, {300, 0}});
  Harness h;
  ASSERT_TRUE(h.Create(20, 3, 5, 50));
  h.Feed({loud, loud, loud});
  Model model{5, 50, {loud, loud, loud}};
  EXPECT_EQ(h.events, model.Events(3.0f));
  ASSERT_EQ(h.events.size(), 2u);
  EXPECT_EQ(h.events[0], (Event{true, 300}));
  EXPECT_FALSE(h.events[1].start);
  // The zeros begin at 340. From 344 on the short window holds nothing but zeros, so d is -2 and
  // each sample takes about 7.1 off the sum.
  EXPECT_LT(h.events[1].sample, 340 + 20);
  EXPECT_FALSE(h.detector.InEvent());
}

TEST(StaLta, SummaryHoldsDetectionValues) {
  const int block = 20, sta = 5, lta = 50;
  Harness h;
  ASSERT_TRUE(h.Create(block, 2, sta, lta));
  const auto a = Steps({{300, 1}, {100, 10}});
  const auto b = Steps({{400, 2}});
  h.Feed({a, b});
  Model model{sta, lta, {a, b}};
  // The value for a sample is stored sta places before that sample's place in the history. Here
  // the newest block lies at 24980..24999 and its detection values start at 25000 - 20 - 5 =
  // 24975.
  const float* summary = h.detector.Summary().Data() + h.detector.Channel(0).WindowOffset();
  for (int i = 0; i < block; ++i) EXPECT_EQ(summary[i], model.Detection(400 - block + i));
}

TEST(StaLta, ChangingLengthsRestartsTheWarmUp) {
  Harness h;
  ASSERT_TRUE(h.Create(20, 1, 5, 50));
  h.Feed({Steps({{400, 1}})});
  ASSERT_TRUE(h.detector.Channel(0).IsReady());
  // A new window length makes the old sums meaningless, so they go back to 0 and readiness is
  // lost, although 400 samples had been taken.
  ASSERT_TRUE(h.detector.SetSTA(8));
  EXPECT_EQ(h.detector.Sta(), 8);
  EXPECT_FALSE(h.detector.Channel(0).IsReady());
  EXPECT_EQ(h.detector.Channel(0).WindowOffset(), 25000 - 20 - 8);
  EXPECT_EQ(h.detector.Channel(0).StaSum(), 0.0);
  // A loud step inside the new warm-up (8 + 50 - 1 samples) starts nothing.
  h.Feed({Steps({{20, 1}, {20, 50}})});
  EXPECT_TRUE(h.events.empty());

  // A longer LTA lengthens the warm-up to 8 + 100 - 1 = 107, but the offset depends on block and
  // STA lengths and stays.
  ASSERT_TRUE(h.detector.SetLTA(100));
  EXPECT_EQ(h.detector.Channel(0).WarmUpLength(), 107);
  EXPECT_EQ(h.detector.Channel(0).WindowOffset(), 25000 - 20 - 8);
}

// Lengths that are not positive, or windows that do not fit the history,
// are refused and change nothing.
TEST(StaLta, RefusedSettings) {
  Harness h;
  EXPECT_FALSE(h.Create(0, 3, 5, 50));
  EXPECT_FALSE(h.Create(20, 0, 5, 50));
  EXPECT_FALSE(h.Create(20, 3, 0, 50));
  // 20 + 5 + 24990 - 1 = 25014 samples would be needed, more than the history of 25000.
  EXPECT_FALSE(h.Create(20, 3, 5, 24990));
  float* none = nullptr;
  // No Create has succeeded so far. The same call is repeated after a good Create, where the null
  // channel pointer is the reason for the refusal.
  EXPECT_FALSE(h.detector.Process(&none));
  ASSERT_TRUE(h.Create(20, 1, 5, 50));
  EXPECT_FALSE(h.detector.Process(&none));
  EXPECT_FALSE(h.detector.Process(nullptr));
  h.Feed({Steps({{200, 1}})});
  ASSERT_TRUE(h.detector.Channel(0).IsReady());
  for (int bad : {0, -5, 30000}) {
    EXPECT_FALSE(h.detector.SetSTA(bad));
    EXPECT_FALSE(h.detector.SetLTA(bad));
    EXPECT_FALSE(h.detector.SetBlock(bad));
  }
  EXPECT_FALSE(h.detector.SetBufferLength(73));  // 20 + 5 + 50 - 1 = 74 needed
  EXPECT_FALSE(h.detector.SetBufferLength(-1));
  EXPECT_EQ(h.detector.Sta(), 5);
  EXPECT_EQ(h.detector.Lta(), 50);
  EXPECT_EQ(h.detector.Block(), 20);
  EXPECT_EQ(h.detector.BufferLength(), 25000);
  EXPECT_TRUE(h.detector.Channel(0).IsReady());

  // A shorter history and other blocks: positions follow the new frame.
  ASSERT_TRUE(h.detector.SetBufferLength(74));
  // The need falls to 10 + 5 + 50 - 1 = 64 samples, but the history keeps the 74 places set
  // before.
  ASSERT_TRUE(h.detector.SetBlock(10));
  EXPECT_EQ(h.detector.Channel(0).WindowOffset(), 74 - 10 - 5);
  EXPECT_EQ(h.detector.Channel(0).History().Total(), 74);
  // A second harness starts its stream at sample 0, so its events can be compared with a model
  // that knows the whole signal.
  Harness g;
  ASSERT_TRUE(g.Create(10, 1, 5, 50));
  ASSERT_TRUE(g.detector.SetBufferLength(74));
  const auto step = Steps({{300, 1}, {50, 10}, {300, 1}});
  g.Feed({step});
  Model model{5, 50, {step}};
  EXPECT_EQ(g.events, model.Events(3.0f));
  // 74 - 10 = 64 is the first position of the newest block.
  for (const auto& p : g.posted) EXPECT_GE(p.wParam, 64u);
}

TEST(StaLta, NoOwnerNoMessages) {
  Harness h;
  // Owner 0 means that nobody is to be told. The trigger itself must still run, as InEvent shows.
  ASSERT_TRUE(h.Create(20, 1, 5, 50, 0));
  h.Feed({Steps({{300, 1}, {50, 10}})});
  EXPECT_TRUE(h.posted.empty());
  // Of the 350 samples 340 are fed. At the last of them the ratio is still about 1.34, above the
  // 1.25 at which the sum would begin to fall, so the event is open.
  EXPECT_TRUE(h.detector.InEvent());
  h.detector.Reset();
  EXPECT_FALSE(h.detector.InEvent());
  EXPECT_FALSE(h.detector.Channel(0).IsReady());
}

// A block of NaN or infinity counts as silence in the sums: the sums stay
// finite and, once it has left the windows, the trigger behaves exactly as
// after a silent block. The history keeps what came.
TEST(StaLta, BadBlocksDoNotPoisonLaterBlocks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    const auto base = Steps({{400, 1}, {60, 10}, {400, 1}, {60, 10}, {400, 1}});
    auto spoiled = base, silent = base;
    // Samples 100 to 119 are exactly the sixth block of 20, so one whole block is bad and its
    // neighbours are not touched.
    for (int i = 100; i < 120; ++i) {
      spoiled[i] = bad;
      silent[i] = 0;
    }
    Harness a, b;
    ASSERT_TRUE(a.Create(20, 2, 5, 50));
    ASSERT_TRUE(b.Create(20, 2, 5, 50));
    a.Feed({spoiled, base});
    b.Feed({silent, base});
    EXPECT_TRUE(std::isfinite(a.detector.Channel(0).StaSum()));
    EXPECT_TRUE(std::isfinite(a.detector.Channel(0).LtaSum()));
    EXPECT_EQ(a.events, b.events);
    // Two loud bursts, each with a start and an end. The count also rules out a match of two empty
    // lists.
    EXPECT_EQ(a.events.size(), 4u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.detector.Channel(0).Ratios()[i], b.detector.Channel(0).Ratios()[i]);
  }
  // What came stays in the history for the owner to read back.
  Harness h;
  ASSERT_TRUE(h.Create(4, 1, 2, 3));
  std::vector<float> block = {1, nan, 3, 4};
  float* p = block.data();
  h.detector.Process(&p);
  // The block of 4 fills places 24996..24999, so its second sample, the NaN, is at 24997.
  EXPECT_TRUE(std::isnan(h.detector.Channel(0).History().Data()[25000 - 3]));
}

}  // namespace
