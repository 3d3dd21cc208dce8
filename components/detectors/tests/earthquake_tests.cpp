// The earthquake detector through its plugin: a stand of the test's own whose
// three channels the test writes block by block (a synthetic quake after the
// trigger's warm-up), the stand's and the window clocks moved by the test,
// probes on the outputs.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "components/detectors/tests/detectortest.h"
#include "components/detectors/tests/synthetic_quake.h"
#include "framework/tests/outside_controls.h"
#include "platform/dsp/sta_lta.h"

using namespace detectors_test;
using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr int kBlock = 50;  // samples of 0.5 s at 100 Hz

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The results folder ("DirResult") of the path control, in a folder of the test's own.
struct ResultFolder {
    QTemporaryDir state;
    std::string folder;
    ResultFolder() {
        setenv("XDG_STATE_HOME", state.path().toUtf8().constData(), 1);
        folder = state.path().toStdString() + "/corvane/results/";
    }
    std::string file(const std::string& name) const { return Read(folder + name); }
    bool has(const std::string& name) const { return QFile::exists(QString::fromStdString(folder + name)); }
};

// A quake after 220 s of background (the trigger needs STA + LTA = 200 s to warm up).
QuakeSpec BigQuake(double strength = 1.0) {
    QuakeSpec q;
    q.count = 34000;
    q.pOnset = 22000;
    q.sOnset = 23200;
    q.end = 26000;
    q.p *= strength;
    q.s *= strength;
    return q;
}

struct EarthQuakeDetector {
    StandHost& host;
    ComponentBench bench;
    EarthQuakeDetector(StandHost& h, bool probes = true) : host(h), bench("ORVEarthQuake") {
        host.serve(bench);
        host.pushLists();
        for (int pin = 1; pin <= 3; ++pin) bench.feed(pin, OUT_POLYSIGNAL, VALUE_TEXT);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        if (!probes) return;
        bench.capture(5, IN_BOOL, VALUE_INT);
        for (int pin : {6, 7, 10, 11}) bench.capture(pin, IN_SIGNAL, VALUE_FLOAT);
        for (int pin : {8, 9}) bench.capture(pin, IN_STRING, VALUE_TEXT);
        for (int pin : {12, 13, 14}) bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
    void choose(const char* x = "X", const char* y = "Y", const char* z = "Z") {
        bench.pushText(1, x);
        bench.pushText(2, y);
        bench.pushText(3, z);
    }
    void on() {
        bench.put("Activate", Variant(true));
        bench.run();
    }
    std::vector<int> ints(int pin) const { return SentInts(bench, pin); }
    std::vector<float> floats(int pin) const { return SentFloats(bench, pin); }
};

// The stand and its three written channels.
struct EarthQuakeStand {
    StandHost host{kStand};
    WrittenChannels written{host};
    long next = 0;  // the next sample to write
    explicit EarthQuakeStand(float rate = 100.0f) {
        for (const char* name : {"X", "Y", "Z"}) written.add(name, rate);
    }
    // Writes the record up to sample `until` one block at a time, letting
    // the detectors read each block.
    void play(const QuakeRecord& r, long until, int block = kBlock) {
        for (; next < until; next += block) {
            const auto from = static_cast<std::size_t>(next);
            const auto to = std::min(from + static_cast<std::size_t>(block), r.x.size());
            written.putFrom(0, next, std::vector<float>(r.x.begin() + from, r.x.begin() + to));
            written.putFrom(1, next, std::vector<float>(r.y.begin() + from, r.y.begin() + to));
            written.putFrom(2, next, std::vector<float>(r.z.begin() + from, r.z.begin() + to));
            host.advance(20);
        }
    }
    int clients() { return host.stand().connectedClients(); }
};

bool TimeText(const std::string& text) {
    return QRegularExpression(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d\d$)").match(QString::fromStdString(text)).hasMatch();
}

TEST(EarthQuake, DefaultsAndTheFirstStartAtFiftyHertz) {
    for (float rate : {100.0f, 50.0f}) {
        SCOPED_TRACE(rate);
        EarthQuakeStand s(rate);
        EarthQuakeDetector d(s.host);
        ASSERT_TRUE(d.bench.ok()) << d.bench.error();
        d.choose();
        d.on();
        // Running: one client more than the test's three writers.
        EXPECT_EQ(s.clients(), 4);
        EXPECT_FLOAT_EQ(F(d.bench.get("TimeSTA")), 10.0f);   // 1000 or 500 samples
        EXPECT_FLOAT_EQ(F(d.bench.get("TimeLTA")), 190.0f);  // 19000 or 9500
        EXPECT_FLOAT_EQ(F(d.bench.get("ThresholdZigZag")), 0.4f);  // 40 or 20 samples
        EXPECT_FLOAT_EQ(F(d.bench.get("PreHistory")), 2.0f);       // 2000 samples either way
        EXPECT_FLOAT_EQ(F(d.bench.get("TimeAverage")), 0.2f);
        EXPECT_FLOAT_EQ(F(d.bench.get("ThresholdSTA")), 3.0f);
        EXPECT_FLOAT_EQ(F(d.bench.get("Fmin")), 0.5f);
        EXPECT_FLOAT_EQ(F(d.bench.get("Fmax")), 10.0f);
        EXPECT_EQ(d.bench.get("LevelWavelet").to<std::int32_t>(), 4);
        EXPECT_EQ(d.bench.get("TypeWavelet").to<std::int32_t>(), 2);
        EXPECT_EQ(d.bench.get("GroupWork").to<bool>(), true);
        EXPECT_EQ(d.bench.get("NeedDTU").to<bool>(), false);
        // At 50 Hz the STA window keeps 10 s while the calculation's pre-history keeps its samples:
        // a later STA of 4 s is 200 samples, and the pre-history follows it at 2 STA windows.
        d.bench.put("TimeSTA", Variant(4.0f));
        EXPECT_FLOAT_EQ(F(d.bench.get("TimeSTA")), 4.0f);
        EXPECT_FLOAT_EQ(F(d.bench.get("PreHistory")), 2.0f);
    }
}

TEST(EarthQuake, SettersCheckTheirValuesAndMarkTheControlModified) {
    EarthQuakeStand s;
    EarthQuakeDetector d(s.host, false);
    struct Case {
        const char* name;
        float put;
        float reads;
    };
    for (const Case& c : {Case{"ThresholdSTA", 1.0f, 3.0f}, Case{"ThresholdSTA", 4.5f, 4.5f},
                          Case{"ThresholdMagnitudo", 0.0f, 3.5f}, Case{"ThresholdMagnitudo", 5.0f, 5.0f},
                          Case{"BearingY0", 360.0f, 0.0f}, Case{"BearingY0", -1.0f, 0.0f}, Case{"BearingY0", 359.0f, 359.0f},
                          Case{"ThresholdZigZag", 2.0f, 1.0f}, Case{"ThresholdZigZag", 0.01f, 0.1f},
                          Case{"PreHistory", 1.0f, 2.0f}, Case{"PreHistory", 3.0f, 3.0f},
                          Case{"Fmin", 0.001f, 0.004f}, Case{"Fmax", 60.0f, 49.996f}, Case{"TimeAverage", 0.5f, 0.5f},
                          Case{"SpeedPhaseP", 6.0f, 6.0f}, Case{"FmaxForMag", 0.0f, 0.0f}}) {
        d.bench.control()->SetModifiedFlag(false);
        d.bench.put(c.name, Variant(c.put));
        EXPECT_NEAR(F(d.bench.get(c.name)), c.reads, 1e-4) << c.name << " " << c.put;
        EXPECT_TRUE(d.bench.control()->IsModified()) << c.name;
    }
    for (const auto& [put, reads] : {std::pair{9, 7}, std::pair{1, 2}, std::pair{5, 5}}) {
        d.bench.control()->SetModifiedFlag(false);
        d.bench.put("LevelWavelet", Variant(std::int32_t(put)));
        EXPECT_EQ(d.bench.get("LevelWavelet").to<std::int32_t>(), reads);
        EXPECT_TRUE(d.bench.control()->IsModified());
    }
}

TEST(EarthQuake, ReadsNothingFromChannelsItCannotUse) {
    struct Case {
        const char* what;
        float rates[3];
        int named;
    };
    for (const Case& c : {Case{"unequal rates", {100, 100, 50}, 3}, Case{"5 Hz", {5, 5, 5}, 3},
                          Case{"500 Hz", {500, 500, 500}, 3}, Case{"two names", {100, 100, 100}, 2},
                          Case{"10 Hz", {10, 10, 10}, 3}, Case{"400 Hz", {400, 400, 400}, 3}}) {
        SCOPED_TRACE(c.what);
        StandHost host{kStand};
        WrittenChannels w(host);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.add(std::string(1, "XYZ"[i]), c.rates[i]));
        EarthQuakeDetector d(host, false);
        d.choose("X", "Y", c.named == 3 ? "Z" : "Нет такого");
        d.on();
        const bool usable = c.rates[0] >= 10 && c.rates[0] <= 400 && c.rates[0] == c.rates[2] && c.named == 3;
        // A detector that reads holds its connection; one that cannot has let it go.
        EXPECT_EQ(host.stand().connectedClients(), usable ? 4 : 3);
    }
}

TEST(EarthQuake, ASyntheticQuakeComesOutOnThePins) {
    ResultFolder results;
    ASSERT_EQ(orv::testing::registerOutsideControl("libOrvPath.so"), "");
    EarthQuakeStand s;
    EarthQuakeDetector d(s.host);
    d.choose();
    d.bench.put("NeedDTU", Variant(true));
    d.on();
    const auto quake = MakeQuake(BigQuake());
    s.play(quake, 22000);
    // Nothing before the quake: the run start and the reading start say 0.
    const auto before = d.ints(5);
    EXPECT_EQ(std::count(before.begin(), before.end(), 1), 0);
    d.bench.clearSent();
    s.play(quake, 34000);
    ASSERT_TRUE(WaitFor([&] { return !d.bench.sent(6).empty(); }));
    EXPECT_EQ(d.ints(5), (std::vector<int>{1, 0}));
    const float type = d.floats(6).at(0);
    EXPECT_TRUE(type == 4.0f || type == 3.0f) << type;
    for (int pin : {7, 10, 11}) {
        ASSERT_EQ(d.bench.sent(pin).size(), 1u) << pin;
        EXPECT_EQ(d.bench.sent(pin)[0].valueType, VALUE_FLOAT);
    }
    if (type == 4.0f) {
        EXPECT_GT(d.floats(7)[0], 3.5f);
        EXPECT_GT(d.floats(10)[0], 0.0f);
        EXPECT_GE(d.floats(11)[0], 0.0f);
        EXPECT_LT(d.floats(11)[0], 360.0f);
        ASSERT_EQ(d.bench.sent(8).size(), 1u);
        EXPECT_TRUE(TimeText(d.bench.sent(8)[0].text)) << d.bench.sent(8)[0].text;
        EXPECT_TRUE(TimeText(d.bench.sent(9)[0].text)) << d.bench.sent(9)[0].text;
        EXPECT_LT(d.bench.sent(8)[0].text, d.bench.sent(9)[0].text);
        const auto& x = d.bench.sent(12).at(0).array;
        EXPECT_GT(x.size(), 1000u);
        EXPECT_EQ(d.bench.sent(13).at(0).array.size(), x.size());
        EXPECT_EQ(d.bench.sent(14).at(0).array.size(), x.size());
        // The raw record from the P onset: it begins with the P wave of the written X channel.
        const auto it = std::search(quake.x.begin(), quake.x.end(), x.begin(), x.begin() + 20);
        ASSERT_NE(it, quake.x.end());
        EXPECT_NEAR(static_cast<double>(it - quake.x.begin()), 22000, 40);
    }
    for (const char* name : {"0_SignalBefore.dtu", "1_SignalAfter.dtu", "2_SelfNumberBefore.dtu",
                             "3_SelfNumberAfter.dtu", "4_SignalAfter_2.dtu", "6_XYZ.dtu", "7_mm.dtu",
                             "9_SignalForArray.dtu", "8_Param.txt"})
        EXPECT_TRUE(results.has(name)) << name;
    EXPECT_NE(results.file("8_Param.txt").find("Магнитуда = "), std::string::npos);
    EXPECT_FALSE(results.has("error.txt"));
}

TEST(EarthQuake, AFailingCalculationWritesItsErrorAndSendsMinusOne) {
    // An averaging window longer than the record leaves no polarisation
    // measure: the calculation fails with -4.
    ResultFolder results;
    ASSERT_EQ(orv::testing::registerOutsideControl("libOrvPath.so"), "");
    EarthQuakeStand s;
    EarthQuakeDetector d(s.host);
    d.choose();
    d.bench.put("NeedDTU", Variant(true));
    d.bench.put("TimeAverage", Variant(100.0f));
    d.on();
    s.play(MakeQuake(BigQuake()), 34000);
    ASSERT_TRUE(WaitFor([&] { return !d.bench.sent(6).empty(); }));
    EXPECT_NE(results.file("error.txt").find("При выполнении расчётов параметров события произошла ошибка. Код ошибки = -4"),
              std::string::npos);
    for (int pin : {6, 7, 10, 11}) EXPECT_EQ(d.floats(pin), std::vector<float>{-1.0f}) << pin;
    for (int pin : {8, 9}) {
        ASSERT_EQ(d.bench.sent(pin).size(), 1u);
        EXPECT_EQ(d.bench.sent(pin)[0].text, "");
    }
    EXPECT_TRUE(d.bench.sent(12).empty());
    EXPECT_EQ(d.ints(5).back(), 0);
}

TEST(EarthQuake, GroupWorkReportsWhenEveryActiveDetectorIsInAnEvent) {
    const auto quake = MakeQuake(BigQuake());
    {
        SCOPED_TRACE("two in an event, a third neither active nor in group work");
        EarthQuakeStand s;
        EarthQuakeDetector a(s.host), b(s.host), idle(s.host, false);
        idle.bench.put("GroupWork", Variant(false));  // Activate false as well
        for (EarthQuakeDetector* d : {&a, &b}) {
            d->choose();
            d->on();
        }
        s.play(quake, 34000);
        ASSERT_TRUE(WaitFor([&] { return !a.bench.sent(6).empty() && !b.bench.sent(6).empty(); }));
        EXPECT_EQ(a.ints(5), (std::vector<int>{0, 0, 1, 0}));
        EXPECT_EQ(a.bench.sent(6).size(), 1u);
        EXPECT_EQ(b.bench.sent(6).size(), 1u);
    }
    {
        SCOPED_TRACE("one of two not in an event");
        EarthQuakeStand s;
        EarthQuakeDetector a(s.host), b(s.host);
        a.choose();
        a.on();
        b.on();  // active and in group work, but it has no channels
        s.play(quake, 34000);
        ASSERT_TRUE(WaitFor([&] { return a.ints(5).size() >= 4; }));
        EXPECT_EQ(a.ints(5), (std::vector<int>{0, 0, 1, 0}));
        // The result came (pin 5 returned to 0) and was kept back.
        EXPECT_TRUE(a.bench.sent(6).empty());
        EXPECT_TRUE(a.bench.sent(12).empty());
    }
}

// A detector whose group work is switched off before its window exists does
// not hold back the others: its group entry takes the setting it has when it
// registers.
TEST(EarthQuake, ADetectorSetToWorkAloneBeforeItsWindowDoesNotHoldBackTheGroup) {
    const auto quake = MakeQuake(BigQuake());
    EarthQuakeStand s;
    EarthQuakeDetector a(s.host);
    auto alone = createControl("ORV.EarthQuakeCtrl.1");
    ASSERT_TRUE(alone);
    alone->putProperty(alone->idOfName("GroupWork"), Variant(false));
    const int index = a.bench.page().add(alone);
    ASSERT_GE(index, 0);
    alone->putProperty(alone->idOfName("Activate"), Variant(true));  // active, with no channels: never in an event
    Variant group;
    alone->getProperty(alone->idOfName("GroupWork"), group);
    EXPECT_EQ(group.to<bool>(), false);
    a.choose();
    a.on();
    s.play(quake, 34000);
    ASSERT_TRUE(WaitFor([&] { return a.ints(5).size() >= 4; }));
    EXPECT_TRUE(WaitFor([&] { return !a.bench.sent(6).empty(); }));
    EXPECT_EQ(a.bench.sent(6).size(), 1u);
    a.bench.page().close(index);
}

TEST(EarthQuake, AnEventLongerThanTheHistoryIsCutAtItsOldestSample) {
    // A steady quake of 300 s: the event outlasts the 250 s the trigger's
    // history holds, so its first sample stays at the history's oldest one
    // and the record is cut there (never read from before the history).
    ResultFolder results;
    ASSERT_EQ(orv::testing::registerOutsideControl("libOrvPath.so"), "");
    EarthQuakeStand s;
    EarthQuakeDetector d(s.host);
    d.choose();
    d.bench.put("NeedDTU", Variant(true));
    d.on();
    QuakeSpec q = BigQuake();
    q.end = 52000;
    q.count = 90000;
    q.pDecay = q.sDecay = 1e9;
    const auto quake = MakeQuake(q);
    for (long until = 50000; until <= 90000 && d.bench.sent(6).empty(); until += 2000) {
        s.play(quake, until);
        WaitFor([&] { return d.ints(5).back() == 1 || !d.bench.sent(6).empty(); });
    }
    ASSERT_TRUE(WaitFor([&] { return !d.bench.sent(6).empty(); }));
    EXPECT_EQ(d.ints(5), (std::vector<int>{0, 0, 1, 0}));
    // The record begins at the history's oldest sample: at most the whole
    // history (7 header lines and fewer than 25000 rows), and a result came.
    const std::string record = results.file("0_SignalBefore.dtu");
    const auto rows = std::count(record.begin(), record.end(), '\n');
    EXPECT_GT(rows, 7 + 1000);
    EXPECT_LT(rows, 7 + 25000);
}

TEST(EarthQuake, AnEndWithoutARecordClosesTheEvent) {
    EarthQuakeStand s;
    EarthQuakeDetector d(s.host);
    d.choose();
    d.on();
    s.play(MakeQuake(BigQuake()), 1000);
    d.bench.clearSent();
    const auto w = d.bench.control()->handle();
    orv::win::SendMessage(w, corvane::dsp::WM_ORV_EVENT_START, 24990, 0);
    // The summary is low everywhere: the end walks back past the start and leaves no record.
    orv::win::SendMessage(w, corvane::dsp::WM_ORV_EVENT_END, 24995, 0);
    EXPECT_EQ(d.ints(5), (std::vector<int>{1, 0}));
    for (int i = 0; i < 20; ++i) orv::win::processPostedMessages();
    EXPECT_TRUE(d.bench.sent(6).empty());
    // An end with no event open does nothing.
    orv::win::SendMessage(w, corvane::dsp::WM_ORV_EVENT_END, 24995, 0);
    EXPECT_EQ(d.ints(5), (std::vector<int>{1, 0}));
}

// A file of the results folder that blocks the calculation writing it until
// the test reads it: the calculation is held at its first record file.
struct HeldFile {
    std::string path;
    explicit HeldFile(std::string p) : path(std::move(p)) {
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        ::unlink(path.c_str());
        ok = ::mkfifo(path.c_str(), 0600) == 0;
    }
    // Lets the writer through: reads what it writes until it closes (giving
    // up after ten seconds without one), then leaves an ordinary file for the
    // next calculation.
    void release() {
        if (!ok) return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool seen = false;
        char buffer[65536];
        while (fd >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) seen = true;
            else if (n == 0 && seen) break;  // the writer closed the file
        }
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
        ok = false;
    }
    bool ok = false;
};

TEST(EarthQuake, AnEventThatEndsDuringACalculationWaitsAndTheLatestWins) {
    ResultFolder results;
    ASSERT_EQ(orv::testing::registerOutsideControl("libOrvPath.so"), "");
    EarthQuakeStand s;
    EarthQuakeDetector d(s.host);
    d.choose();
    d.bench.put("NeedDTU", Variant(true));
    d.on();
    // Three quakes 310 s apart (the long window forgets each before the
    // next), each twice as strong as the one before.
    QuakeRecord r;
    for (int k = 0; k < 3; ++k) {
        QuakeSpec q = BigQuake(1 << k);
        q.count = 31000;
        const auto part = MakeQuake(q);
        r.x.insert(r.x.end(), part.x.begin(), part.x.end());
        r.y.insert(r.y.end(), part.y.begin(), part.y.end());
        r.z.insert(r.z.end(), part.z.begin(), part.z.end());
    }
    HeldFile held(results.folder + "0_SignalBefore.dtu");
    ASSERT_TRUE(held.ok);
    // The first event ends and its calculation is held; the second and the
    // third end meanwhile.
    s.play(r, static_cast<long>(r.x.size()));
    for (int i = 0; i < 5; ++i) orv::win::processPostedMessages();
    EXPECT_EQ(d.ints(5), (std::vector<int>{0, 0, 1, 1, 1}));
    EXPECT_TRUE(d.bench.sent(6).empty());
    held.release();
    ASSERT_TRUE(WaitFor([&] { return d.bench.sent(6).size() == 2; }));
    // Two results: the first event's and the third's; the second was replaced.
    const auto magnitudes = d.floats(7);
    ASSERT_EQ(magnitudes.size(), 2u);
    EXPECT_NEAR(magnitudes[1] - magnitudes[0], std::log10(4.0f), 0.1f);  // four times stronger
    // Nothing more comes.
    for (int i = 0; i < 50; ++i) orv::win::processPostedMessages(), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(d.bench.sent(6).size(), 2u);
}

TEST(EarthQuake, ClosingDuringACalculationJoinsTheWorker) {
    ResultFolder results;
    ASSERT_EQ(orv::testing::registerOutsideControl("libOrvPath.so"), "");
    EarthQuakeStand s;
    auto d = std::make_unique<EarthQuakeDetector>(s.host);
    d->choose();
    d->bench.put("NeedDTU", Variant(true));
    d->on();
    HeldFile held(results.folder + "0_SignalBefore.dtu");
    ASSERT_TRUE(held.ok);
    QuakeSpec q = BigQuake();
    q.count = 40000;
    s.play(MakeQuake(q), 40000);
    orv::win::processPostedMessages();
    ASSERT_EQ(d->ints(5).back(), 1);
    // The worker is held in its file; the close waits for it (the reader lets it go a little later).
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.release();
    });
    d->bench.page().close(d->bench.index());
    reader.join();
    d.reset();
    orv::win::processPostedMessages();
}

}  // namespace
