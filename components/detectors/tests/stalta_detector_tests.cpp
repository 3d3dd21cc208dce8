// The STA/LTA detector through its plugin: a stand of the test's own whose
// channels the test writes, the window clock moved by the test (or the block
// tick sent by hand where the order of a tick and a message matters), probes
// on the outputs, and the amplitude read back from the stand through a
// session of the test's own.
#include <QRegularExpression>

#include <cmath>
#include <memory>

#include "components/detectors/tests/detectortest.h"
#include "components/detectors/tests/synthetic_quake.h"
#include "platform/dsp/iir_filters_double.h"
#include "platform/dsp/sta_lta.h"

using namespace detectors_test;
using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr const char* kScalar = "Скалярный";

// The stand with channels X, Y and Z at the rates given (the Z unit apart,
// so that a description's source shows), written block by block.
struct StaLtaStand {
    StandHost host{kStand};
    WrittenChannels written{host};
    std::vector<float> rates;
    long next = 0;
    explicit StaLtaStand(std::vector<float> r = {100, 100, 100}) : rates(std::move(r)) {
        for (std::size_t c = 0; c < rates.size(); ++c)
            written.add(std::string(1, "XYZ"[c]), rates[c], c == 2 ? "мкм" : "м/с²");
    }
    int block() const { return static_cast<int>(rates[0] / 2); }
    // Writes the record's samples [next, until) a block at a time; after
    // each block the windows' clock moves one tick on (or, with tick false,
    // the next block is written at once).
    void play(const QuakeRecord& r, long until, bool tick = true) {
        const std::vector<float>* channels[3] = {&r.x, &r.y, &r.z};
        for (; next < until; next += block()) {
            for (std::size_t c = 0; c < written.size(); ++c) {
                const auto& s = *channels[c];
                const auto from = static_cast<std::size_t>(next);
                const auto to = std::min(from + static_cast<std::size_t>(block()), s.size());
                written.putFrom(c, next, std::vector<float>(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to)));
            }
            if (tick) host.advance(20);
        }
    }
    int channelCount() { return static_cast<int>(host.stand().channels().size()); }
};

struct DetectorStaLta {
    ComponentBench bench{"ORVDetectorSTA_LTA"};
    explicit DetectorStaLta(StandHost& host) {
        host.serve(bench);
        host.pushLists();
        for (int pin = 1; pin <= 3; ++pin) bench.feed(pin, OUT_POLYSIGNAL, VALUE_TEXT);
        for (int pin : {4, 5}) bench.feed(pin, OUT_BOOL, VALUE_INT);
        for (int pin : {6, 7}) bench.capture(pin, IN_SIGNAL, VALUE_FLOAT);
        bench.capture(8, IN_BOOL, VALUE_INT);
        bench.capture(9, IN_STRING, VALUE_TEXT);
        for (int pin = 10; pin <= 13; ++pin) bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
    orv::win::HWND window() const { return bench.control()->handle(); }
    // Names the channels (an empty name leaves the pin unset) and runs.
    void start(std::vector<std::string> names = {"X", "Y", "Z"}) {
        for (std::size_t c = 0; c < names.size(); ++c)
            if (!names[c].empty()) bench.pushText(static_cast<int>(c) + 1, names[c]);
        bench.run();
    }
    std::vector<int> ints(int pin) const { return SentInts(bench, pin); }
    std::vector<float> floats(int pin) const { return SentFloats(bench, pin); }
    std::string amplitudeName() { return bench.get("Caption").to<std::string>().value_or("") + " - Амплитуда"; }
    // One block tick by hand.
    void tick() { orv::win::SendMessage(window(), orv::win::WM_TIMER, 1, 0); }
};

// The test's own view of the stand.
struct Reader {
    std::unique_ptr<orv::dataserver::Session> session;
    explicit Reader(StandHost& host) : session(host.stand().openSession()) { session->connect(); }
    int channel(const std::string& name) {
        for (int i = 0; i < session->quanChannel(); ++i)
            if (session->channelName(i) == name) return i;
        return -1;
    }
    std::vector<float> read(int channel, double time, int count) {
        std::vector<float> out(static_cast<std::size_t>(count));
        if (session->getData(channel, 0, time, count, out.data()) != 0) return {};
        return out;
    }
};

// Background noise at the rate, with a 5 Hz burst on X from sample `burst` (none when negative).
QuakeRecord Noise(double rate, int count, int burst = -1) {
    QuakeSpec q;
    q.rate = rate;
    q.count = count;
    q.pOnset = q.sOnset = count + 1;
    QuakeRecord r = MakeQuake(q);
    for (int i = std::max(burst, 0); burst >= 0 && i < count; ++i)
        r.x[static_cast<std::size_t>(i)] += static_cast<float>(std::sin(2 * M_PI * 5 * i / rate));
    return r;
}

TEST(StaLtaDetector, StartsOnlyOnChannelsOfOneRateOfAtLeastAHundredHertz) {
    struct Case {
        const char* what;
        std::vector<float> rates;
        std::vector<std::string> names;
        const char* signal;
        bool starts;
    };
    for (const Case& c : {Case{"99.9 Hz", {99.9f, 99.9f, 99.9f}, {"X", "Y", "Z"}, nullptr, false},
                          Case{"100 Hz", {100, 100, 100}, {"X", "Y", "Z"}, nullptr, true},
                          Case{"100, 100 and 200 Hz", {100, 100, 200}, {"X", "Y", "Z"}, nullptr, false},
                          Case{"Y unset", {100, 100, 100}, {"X", "", "Z"}, nullptr, false},
                          Case{"scalar at 99.9 Hz", {99.9f}, {"X"}, kScalar, false},
                          Case{"scalar at 100 Hz", {100}, {"X"}, kScalar, true},
                          Case{"scalar with two channels", {100, 100}, {"X", "Y"}, kScalar, false}}) {
        SCOPED_TRACE(c.what);
        StaLtaStand s(c.rates);
        DetectorStaLta d(s.host);
        ASSERT_TRUE(d.bench.ok()) << d.bench.error();
        if (c.signal) d.bench.put("Signal", Variant(c.signal));
        const int before = s.channelCount();
        d.start(c.names);
        s.host.advance(100);
        // The start's own 0.0 first; a failure answers -1.0 and takes its channel away again.
        ASSERT_FALSE(d.floats(6).empty());
        EXPECT_EQ(d.floats(6).back(), c.starts ? 0.0f : -1.0f);
        EXPECT_EQ(s.channelCount(), c.starts ? before + 1 : before);
        EXPECT_EQ(s.host.position(d.amplitudeName()) >= 0, c.starts);
    }
}

TEST(StaLtaDetector, SwitchingOffDropsTheAmplitudeChannelAndOnMakesItAgain) {
    StaLtaStand s;
    DetectorStaLta d(s.host);
    d.start();
    s.host.advance(50);
    // "Детектор STA/LTA_1 - Амплитуда" for the first detector of a project.
    const std::string name = d.amplitudeName();
    EXPECT_TRUE(QRegularExpression("^Детектор STA/LTA_\\d+ - Амплитуда$").match(QString::fromStdString(name)).hasMatch())
        << name;
    ASSERT_GE(s.host.position(name), 0);
    d.bench.pushInt(4, 0);
    s.host.advance(50);
    EXPECT_LT(s.host.position(name), 0);
    EXPECT_FALSE(d.bench.get("Activate").to<bool>().value_or(true));
    d.bench.pushInt(4, 1);
    s.host.advance(50);
    EXPECT_GE(s.host.position(name), 0);
    d.bench.run(false);
    s.host.advance(50);
    EXPECT_LT(s.host.position(name), 0);
}

TEST(StaLtaDetector, AStartOnKilohertzChannelsTakesTheirRate) {
    StaLtaStand s({1000, 1000, 1000});
    DetectorStaLta d(s.host);
    d.start();
    EXPECT_FLOAT_EQ(F(d.bench.get("TimeSTA")), 1.0f);   // 1000 samples
    EXPECT_FLOAT_EQ(F(d.bench.get("TimeLTA")), 19.0f);  // 19000 samples
    // One block read: the amplitude holds 500 samples (0.5 s), no more.
    s.play(Noise(1000, 1500), 1500);
    Reader r(s.host);
    const int ch = r.channel(d.amplitudeName());
    ASSERT_GE(ch, 0);
    const double newest = r.session->currentTime(ch);
    EXPECT_DOUBLE_EQ(newest, 1.0);
    EXPECT_EQ(r.read(ch, 0.5, 500).size(), 500u);
    EXPECT_EQ(r.read(ch, 1.0, 1000).size(), 1000u);
    EXPECT_TRUE(r.read(ch, 1.0, 1001).empty());
}

TEST(StaLtaDetector, SettersCheckTheirValuesAndMarkTheControlModified) {
    StaLtaStand s;
    DetectorStaLta d(s.host);
    struct Case {
        const char* name;
        float put;
        float reads;
    };
    // In turn: each case sees the ones before it.
    for (const Case& c : {Case{"Fmin", 10.0f, 0.5f}, Case{"Fmin", 12.0f, 0.5f}, Case{"Fmin", 0.0f, 0.5f},
                          Case{"Fmin", 2.0f, 2.0f}, Case{"Fmax", 2.0f, 10.0f}, Case{"Fmax", 50.0f, 10.0f},
                          Case{"Fmax", 20.0f, 20.0f}, Case{"TimeLTA", 10.0f, 190.0f}, Case{"TimeLTA", 5.0f, 190.0f},
                          Case{"TimeSTA", 190.0f, 10.0f}, Case{"TimeSTA", 200.0f, 10.0f}, Case{"TimeSTA", 0.0f, 10.0f},
                          Case{"TimeSTA", 5.0f, 5.0f}, Case{"TimeLTA", 100.0f, 100.0f},
                          Case{"Threshold", 1.5f, 3.0f}, Case{"Threshold", 1.6f, 1.6f},
                          Case{"PeriodVitality", 0.0f, 1.0f}, Case{"PeriodVitality", 2.5f, 2.5f},
                          Case{"TimeBefore", -1.0f, 5.0f}, Case{"TimeBefore", 0.0f, 0.0f},
                          Case{"TimeAfter", -0.5f, 10.0f}, Case{"TimeAfter", 30.0f, 30.0f}}) {
        d.bench.control()->SetModifiedFlag(false);
        d.bench.put(c.name, Variant(c.put));
        EXPECT_NEAR(F(d.bench.get(c.name)), c.reads, 1e-5) << c.name << " " << c.put;
        EXPECT_TRUE(d.bench.control()->IsModified()) << c.name << " " << c.put;
    }
    for (const auto& [put, reads] : {std::pair{"Скалярный", "Скалярный"}, std::pair{"другой", "Векторный 3D"}}) {
        d.bench.put("Signal", Variant(put));
        EXPECT_EQ(d.bench.get("Signal").to<std::string>(), reads);
    }
    // While running the band, the windows and the signal stay as they are; the threshold does not.
    d.bench.run();
    d.bench.put("Fmin", Variant(1.0f));
    d.bench.put("TimeSTA", Variant(2.0f));
    d.bench.put("Signal", Variant(kScalar));
    d.bench.put("Threshold", Variant(4.0f));
    EXPECT_FLOAT_EQ(F(d.bench.get("Fmin")), 2.0f);
    EXPECT_FLOAT_EQ(F(d.bench.get("TimeSTA")), 5.0f);
    EXPECT_EQ(d.bench.get("Signal").to<std::string>(), "Векторный 3D");
    EXPECT_FLOAT_EQ(F(d.bench.get("Threshold")), 4.0f);
}

TEST(StaLtaDetector, TheAmplitudeChannelCarriesTheLengthOfTheFilteredVector) {
    for (const char* signal : {"Векторный 3D", kScalar}) {
        SCOPED_TRACE(signal);
        const bool scalar = std::string(signal) == kScalar;
        StaLtaStand s(scalar ? std::vector<float>{100} : std::vector<float>{100, 100, 100});
        DetectorStaLta d(s.host);
        d.bench.put("Signal", Variant(signal));
        d.start(scalar ? std::vector<std::string>{"X"} : std::vector<std::string>{"X", "Y", "Z"});
        // The first block read ends at 0.5 s (samples 1 to 50), the tenth at 5 s.
        const QuakeRecord r = Noise(100, 600, 200);
        s.play(r, 600);
        // The same filter on the same blocks.
        double rate = 100;
        std::vector<float> expected;
        corvane::dsp::CIirFiltrBandDouble bands[3];
        std::vector<std::vector<double>> filtered(3);
        const std::vector<float>* in[3] = {&r.x, &r.y, &r.z};
        const int channels = scalar ? 1 : 3;
        for (int c = 0; c < channels; ++c) {
            bands[c].Create(&rate);
            ASSERT_TRUE(bands[c].SetBand(corvane::dsp::IirBandPass, 0.5, 10.0));
            for (int b = 0; b < 10; ++b) {
                std::vector<double> block(in[c]->begin() + 1 + 50 * b, in[c]->begin() + 51 + 50 * b);
                bands[c].Filter(block.data(), 50);
                filtered[static_cast<std::size_t>(c)].insert(filtered[static_cast<std::size_t>(c)].end(), block.begin(), block.end());
            }
        }
        for (std::size_t i = 0; i < 500; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += std::pow(static_cast<float>(filtered[static_cast<std::size_t>(c)][i]), 2.0f);
            expected.push_back(std::sqrt(sum));
        }
        Reader reader(s.host);
        const int ch = reader.channel(d.amplitudeName());
        ASSERT_GE(ch, 0);
        const auto amplitude = reader.read(ch, 5.0, 500);
        ASSERT_EQ(amplitude.size(), 500u);
        for (std::size_t i = 0; i < 500; ++i) ASSERT_NEAR(amplitude[i], expected[i], 1e-5) << i;
        EXPECT_GT(*std::max_element(amplitude.begin(), amplitude.end()), 0.5f);  // the burst came through
        // Described after the channel it measures: Z of the vector; the one channel of the scalar
        // signal (X here), never the unset slot Z.
        EXPECT_EQ(reader.session->channelUnits(ch), scalar ? "м/с²" : "мкм");
        EXPECT_FLOAT_EQ(reader.session->maxLevel(ch), 10.0f);
        EXPECT_FLOAT_EQ(reader.session->minLevel(ch), -10.0f);
        EXPECT_FLOAT_EQ(reader.session->frequency(ch), 100.0f);
    }
}

// An event on the stand: background until 25 s, then a quake.
QuakeRecord Quake(double rate) {
    QuakeSpec q;
    q.rate = rate;
    q.count = static_cast<int>(45 * rate);
    q.pOnset = static_cast<int>(25 * rate);
    q.sOnset = static_cast<int>(27 * rate);
    return MakeQuake(q);
}

bool TimeText(const std::string& text, int decimals) {
    const QString pattern = QString(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{%1}$)").arg(decimals);
    return QRegularExpression(pattern).match(QString::fromStdString(text)).hasMatch();
}

TEST(StaLtaDetector, SyntheticEventsComeOutWithTheirOnsetAndSamples) {
    struct Case {
        float rate;
        int decimals;
        bool scalar;
    };
    for (const Case& c : {Case{100, 2, false}, Case{250, 3, false}, Case{400, 4, false}, Case{100, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz" << (c.scalar ? ", scalar" : ""));
        StaLtaStand s(c.scalar ? std::vector<float>{c.rate} : std::vector<float>(3, c.rate));
        DetectorStaLta d(s.host);
        // STA 1 s and LTA 20 s at the channels' rate: the detector converts with the rate it holds
        // before its first start (100 Hz).
        d.bench.put("TimeSTA", Variant(c.rate / 100));
        d.bench.put("TimeLTA", Variant(c.rate / 5));
        if (c.scalar) d.bench.put("Signal", Variant(kScalar));
        d.start(c.scalar ? std::vector<std::string>{"X"} : std::vector<std::string>{"X", "Y", "Z"});
        d.bench.clearSent();
        const QuakeRecord r = Quake(c.rate);
        s.play(r, static_cast<long>(r.x.size()));
        ASSERT_TRUE(WaitFor([&] { return !d.bench.sent(9).empty(); }));
        ASSERT_EQ(d.bench.sent(9).size(), 1u);
        EXPECT_TRUE(TimeText(d.bench.sent(9)[0].text, c.decimals)) << d.bench.sent(9)[0].text;
        EXPECT_EQ(d.ints(8).front(), 1);
        const std::size_t count = d.bench.sent(13).at(0).array.size();
        EXPECT_GT(count, 0u);
        EXPECT_LE(count, static_cast<std::size_t>(15 * c.rate));  // (TimeBefore + TimeAfter) × rate at most
        for (int pin = 10; pin <= 12; ++pin) {
            const bool sends = pin == 10 || !c.scalar;
            ASSERT_EQ(d.bench.sent(pin).size(), sends ? 1u : 0u) << pin;
            if (sends) {
                EXPECT_EQ(d.bench.sent(pin)[0].array.size(), count) << pin;
            }
        }
        EXPECT_EQ(d.bench.sent(13)[0].valueType, VALUE_FLOAT_ARRAY);
        if (c.scalar) {
            EXPECT_TRUE(d.bench.sent(7).empty());
        }
        // The amplitude sent from the onset is the amplitude channel's from that sample: the onset lies
        // shortly before the quake (the noise before it stays below the thresholds).
        Reader reader(s.host);
        const int ch = reader.channel(d.amplitudeName());
        // Samples 2 to n of the amplitude (the first block read began with sample 1).
        const int n = static_cast<int>(r.x.size()) - 2 * s.block();
        const auto history = reader.read(ch, n / c.rate, n - 1);
        const auto& sent = d.bench.sent(13)[0].array;
        const auto at = std::search(history.begin(), history.end(), sent.begin(), sent.begin() + 20);
        ASSERT_NE(at, history.end());
        const double onset = static_cast<double>(at - history.begin() + 2) / c.rate;
        EXPECT_GT(onset, 23.0);
        EXPECT_LT(onset, 25.5);
    }
}

TEST(StaLtaDetector, ClockSkewAboveOneSecondIsSentOnceAndOnlyWhenItChanges) {
    struct Case {
        int lead;  // samples X is ahead of Y and Z at 100 Hz
        std::vector<float> sent;
    };
    for (const Case& c : {Case{80, {}}, Case{120, {1.2f}}}) {
        SCOPED_TRACE(c.lead);
        StaLtaStand s;
        DetectorStaLta d(s.host);
        d.start();
        d.bench.clearSent();
        // The channels stand still, X ahead, for three vitality periods.
        const QuakeRecord r = Noise(100, 2000);
        s.written.putFrom(0, c.lead, r.x);
        s.written.putFrom(1, 0, r.y);
        s.written.putFrom(2, 0, r.z);
        s.host.advance(3500);
        const auto skews = d.floats(7);
        ASSERT_EQ(skews.size(), c.sent.size());
        for (std::size_t i = 0; i < skews.size(); ++i) EXPECT_NEAR(skews[i], c.sent[i], 1e-4);
        EXPECT_EQ(d.bench.sent(6).size(), 3u);  // the vitality value went on meanwhile
    }
}

TEST(StaLtaDetector, ATooLongWindowOrAShortEventGivesOnlyThePulse) {
    struct Case {
        const char* what;
        float before;
        bool ends;  // the event ends two seconds after the trigger
    };
    // 300 s before the trigger do not fit the history: the pulse ends at once. A short event
    // ends long before its window (10 s after the trigger) is whole.
    for (const Case& c : {Case{"300 s before", 300.0f, false}, Case{"a short event", 5.0f, true}}) {
        SCOPED_TRACE(c.what);
        StaLtaStand s;
        DetectorStaLta d(s.host);
        d.bench.put("TimeSTA", Variant(1.0f));
        d.bench.put("TimeLTA", Variant(20.0f));
        d.bench.put("TimeBefore", Variant(c.before));
        d.start();
        d.bench.clearSent();
        const QuakeRecord r = Noise(100, 9000);
        s.play(r, 1000);
        orv::win::SendMessage(d.window(), corvane::dsp::WM_ORV_EVENT_START, 0, 0);
        s.play(r, 1200);
        if (c.ends) orv::win::SendMessage(d.window(), corvane::dsp::WM_ORV_EVENT_END, 0, 0);
        s.play(r, 9000);
        for (int i = 0; i < 20; ++i) orv::win::processPostedMessages();
        EXPECT_EQ(d.ints(8), (std::vector<int>{1, 0}));
        for (int pin = 9; pin <= 13; ++pin) EXPECT_TRUE(d.bench.sent(pin).empty()) << pin;
    }
}

// Blocks read by hand: data for all of them written first, then `count` block ticks.
void Ticks(DetectorStaLta& d, int count) {
    for (int i = 0; i < count; ++i) d.tick();
}

TEST(StaLtaDetector, ATriggerDuringACalculationChangesNothing) {
    StaLtaStand s;
    DetectorStaLta d(s.host);
    d.bench.put("TimeSTA", Variant(1.0f));
    d.bench.put("TimeLTA", Variant(20.0f));
    d.start();  // the first block ends at 0.5 s
    d.bench.clearSent();
    const QuakeRecord r = Noise(100, 6000, 1500);
    s.play(r, 6000, false);
    // The calculation's report waits until the test handles posted messages.
    Ticks(d, 20);  // up to 10 s
    orv::win::SendMessage(d.window(), corvane::dsp::WM_ORV_EVENT_START, 0, 0);
    // The window (5 s before, 10 s after the trigger) is whole at 20.5 s, the 21st block on:
    // that tick starts the calculation. A second trigger comes before it has reported,
    // asking for a longer window.
    Ticks(d, 21);
    d.bench.put("TimeAfter", Variant(30.0f));
    orv::win::SendMessage(d.window(), corvane::dsp::WM_ORV_EVENT_START, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !d.bench.sent(9).empty(); }));
    ASSERT_EQ(d.bench.sent(9).size(), 1u);
    // The first window's samples from the onset (the burst at 15 s) to its end at 20.5 s.
    const auto& amplitude = d.bench.sent(13).at(0).array;
    ASSERT_GT(amplitude.size(), 500u);
    EXPECT_LE(amplitude.size(), 600u);
    EXPECT_EQ(d.bench.sent(10).at(0).array.size(), amplitude.size());
    Reader reader(s.host);
    const auto stored = reader.read(reader.channel(d.amplitudeName()), 20.5, 2000);
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(std::equal(amplitude.begin(), amplitude.end(), stored.end() - static_cast<long>(amplitude.size())));
    // The event ends; the next trigger starts afresh with the longer window.
    orv::win::SendMessage(d.window(), corvane::dsp::WM_ORV_EVENT_END, 0, 0);
    EXPECT_EQ(d.ints(8), (std::vector<int>{1, 1, 0}));
    orv::win::SendMessage(d.window(), corvane::dsp::WM_ORV_EVENT_START, 0, 0);
    Ticks(d, 61);  // 30 s after the trigger
    ASSERT_TRUE(WaitFor([&] { return d.bench.sent(9).size() == 2; }));
}

// A running detector whose 21st block has just taken an event's window
// (21,000 samples a channel, so the calculation takes a while) and started
// its calculation; the calculation's report is not handled yet.
struct DetectorMidCalculation {
    StaLtaStand s;
    std::unique_ptr<DetectorStaLta> d = std::make_unique<DetectorStaLta>(s.host);
    DetectorMidCalculation() {
        d->bench.put("TimeSTA", Variant(1.0f));
        d->bench.put("TimeLTA", Variant(20.0f));
        d->bench.put("TimeBefore", Variant(200.0f));
        d->start();
        d->bench.clearSent();  // the start's own outputs
        s.play(Noise(100, 4000, 1500), 4000, false);
        Ticks(*d, 20);
        orv::win::SendMessage(d->window(), corvane::dsp::WM_ORV_EVENT_START, 0, 0);
        Ticks(*d, 20);
        for (int i = 0; i < 20; ++i) orv::win::processPostedMessages();
        EXPECT_TRUE(d->bench.sent(9).empty()) << "no calculation may have started before the window is whole";
        Ticks(*d, 1);
    }
};

TEST(StaLtaDetector, ClosingDuringACalculationStopsAndJoinsItsWorker) {
    {
        // Left open, the same detector reports its calculation: the 21st block started one.
        DetectorMidCalculation m;
        ASSERT_TRUE(WaitFor([&] { return !m.d->bench.sent(9).empty(); }));
    }
    for (int round = 0; round < 3; ++round) {
        DetectorMidCalculation m;
        m.d->bench.page().close(m.d->bench.index());
        // Whatever the worker had reached, nothing of it comes out after the close.
        for (int i = 0; i < 20; ++i) orv::win::processPostedMessages();
        for (int pin = 9; pin <= 13; ++pin) EXPECT_TRUE(m.d->bench.sent(pin).empty()) << pin;
        m.d.reset();
        for (int i = 0; i < 20; ++i) orv::win::processPostedMessages();
    }
}

}  // namespace
