// The channel blocks: the virtual channel writer, channel activity polling
// and the channel converter, driven through their plugins against the
// process's simulated data server, whose time follows the window layer's
// clock: a ManualClock moves both.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "framework/dsrv.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using logictest::Reloaded;
using logictest::saved;
using logictest::texts;
using orv::com::Variant;
using orv::testing::Captured;
using orv::testing::ComponentBench;

namespace {

using RegisterFn = orv::com::HRESULT (*)();

// Registers the Server control's library (beside the component libraries'
// build tree) into the test's settings store.
bool registerServer() {
    // The static runs dlopen once per process and keeps the result, a failed load included, so
    // every later call sees the same handle or the same null. The handle is never closed: the
    // control registered from this library must stay mapped for as long as a test may create it.
    static void* library = [] {
        const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
        const auto file = std::filesystem::path(dir ? dir : ".") / ".." / "lib" / "libSRV.so";
        return dlopen(file.c_str(), RTLD_NOW);
    }();
    if (!library) return false;
    // The library exports a plain C entry point, so its address has to be cast to the function
    // type. A missing symbol gives null, and the check on the next line turns that into false
    // instead of a call through it.
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    return fn && fn() == orv::com::S_OK;
}

// Gives each test its own connection to the data server and a clock that the test advances by
// hand, so timers and sample times can be checked to the millisecond. Tests read back through this
// connection what a block wrote, rather than asking the block about itself.
class ChannelTest : public ::testing::Test {
protected:
    // The order matters: the control's library is registered before the control is created, the
    // parent window exists before its child, and the window exists before the connection. A failed
    // ASSERT here makes gtest skip the test body, so the tests can rely on a connected server.
    void SetUp() override {
        ASSERT_TRUE(registerServer()) << "libSRV.so not found beside the components";
        ASSERT_TRUE(probeParent.create(0, {0, 0, 10, 10}, 0));
        ASSERT_TRUE(server.Create("", CDSRV::WS_CHILD, {0, 0, 0, 0}, &probeParent, 1));
        ASSERT_EQ(server.Connect(), CDSRV::kConnected);
        clock.advance(1000);  // a second of data behind every block
    }
    // Undoes SetUp in reverse: the connection first, then the control's window, then the parent
    // that holds it.
    void TearDown() override {
        server.Disconnect();
        server.DestroyWindow();
        probeParent.destroy();
    }

    // The server's channel position with that name, or -1.
    int channelNamed(const std::string& name) {
        // The list is walked afresh on every call because channels come and go and get renamed
        // within a test. If two channels had the same name, the one with the lower position would
        // be returned.
        for (int i = 0; i < server.QuanChannel(); ++i)
            if (server.ChannelName(i) == name) return i;
        return -1;
    }
    // count samples of a channel ending at time; empty when the server has none there.
    std::vector<float> samples(int channel, double time, int count) {
        // The buffer gets its full size before the call because GetData fills it through a bare
        // pointer. A result of any size but count therefore means that the server refused the
        // request, which the tests use to show that nothing was written.
        std::vector<float> out(static_cast<std::size_t>(count));
        if (server.GetData(channel, 0, time, count, out.data()) != 0) return {};
        return out;
    }

    // Time stands still from the real clock's present, so that the server,
    // which counts from its own start, keeps counting forward.
    orv::win::ManualClock clock{orv::win::Clock::nowMs()};
    class Parent : public orv::win::Window {};
    // Declared before server and therefore destroyed after it, so the parent object outlives the
    // control created inside it. The clock stands above both and outlives them as well.
    Parent probeParent;
    CDSRV server;  // the test's own view of the data server
};

// ---- virtual channel writer --------------------------------------------------------

struct WriterBench : ComponentBench {
    // Pin 1 takes the values and pin 2 gives the channel's name. If the plugin could not be loaded
    // the constructor stops early and leaves the bench without links, so a test has to check ok()
    // before it uses one.
    explicit WriterBench(const std::string& name) : ComponentBench("OrvVirtualChannel") {
        if (!ok()) return;
        put("Name", name);
        feed(1);
        capture(2, IN_POLYSIGNAL, VALUE_TEXT2);
    }
    // 0.1 s of the frequency the writer took, and one sample more.
    int blockLength() { return static_cast<int>(std::trunc(get("Frequency").to<float>().value_or(0) * 0.1 + 1.5)); }
};

using VirtualChannelTest = ChannelTest;

TEST_F(VirtualChannelTest, MakesItsChannelAndAnnouncesItsName) {
    WriterBench b("ВК объявление");
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b.get("Frequency"), Variant(server.Frequency(0))) << "the frequency of the server's first channel";
    EXPECT_EQ(b.component()->queue, 1);
    const int ch = channelNamed("ВК объявление");
    ASSERT_GE(ch, 0) << "the channel is on the server under its name";
    EXPECT_EQ(server.ChannelUnits(ch), "мВ");
    EXPECT_FLOAT_EQ(server.MaxLevel(ch), 1000.0f);

    // The name 1.5 s after the last link set-up.
    EXPECT_TRUE(b.sent(2).empty());
    // 1499 ms and then 1 ms more pin the delay to exactly 1500 ms: nothing may be sent one
    // millisecond early.
    clock.advance(1499);
    EXPECT_TRUE(b.sent(2).empty());
    clock.advance(1);
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].text, "ВК объявление;");
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_TEXT2);
    clock.advance(3000);
    EXPECT_EQ(b.sent(2).size(), 1u) << "once";

    // At each run-mode switch, with a renamed channel followed at once on the server.
    b.put("Name", std::string("ВК другое"));
    EXPECT_EQ(server.ChannelName(ch), "ВК другое");
    // Entering and leaving run mode each send the name, so together with the delayed announcement
    // three messages are expected, the last with the new name.
    b.run(true);
    b.run(false);
    ASSERT_EQ(b.sent(2).size(), 3u);
    EXPECT_EQ(b.sent(2)[2].text, "ВК другое;");

    // Closing by index destroys the component while the test's own connection stays open, so the
    // lookup below shows the server's list and not the state of a block that is gone.
    b.page().close(b.index());
    EXPECT_EQ(channelNamed("ВК другое"), -1) << "the channel goes with the component";
}

TEST_F(VirtualChannelTest, SpreadsTheValuesOfABlock) {
    struct Case {
        std::vector<float> values;
    };
    const std::vector<std::vector<float>> cases = {{5.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f, 4.0f}};
    for (const auto& values : cases) {
        // The number of values goes into the name, so each case looks up a channel of its own and
        // cannot read samples left by the case before.
        WriterBench b("ВК блок " + std::to_string(values.size()));
        ASSERT_TRUE(b.ok()) << b.error();
        const int n = b.blockLength();
        const int ch = channelNamed("ВК блок " + std::to_string(values.size()));
        ASSERT_GE(ch, 0);
        b.run();
        // The clock stands still between run() and this line, so w0 is also the time at which the
        // writer started. Block number k is read at w0 + 0.1 * k.
        const double w0 = server.CurrentTime(0);
        for (float v : values) b.pushFloat(1, v);
        clock.advance(20);
        const auto got = samples(ch, w0, n);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
        const int count = static_cast<int>(values.size());
        // The block is cut into equal runs, one for each value, and the rounding is made up in the
        // last run. With n = 101 and 3 values the step is trunc(33.67 + 0.5) = 34, giving runs of
        // 34, 34 and 33. With 4 values it is trunc(25.25 + 0.5) = 25, and sample 100 would belong
        // to a fifth value, so min() gives it to the fourth. max() keeps the divisor from reaching
        // 0.
        const int step = std::max(1, static_cast<int>(std::trunc(static_cast<double>(n) / count + 0.5)));
        for (int i = 0; i < n; ++i) {
            const float expected = values[static_cast<std::size_t>(std::min(i / step, count - 1))];
            ASSERT_EQ(got[static_cast<std::size_t>(i)], expected) << "sample " << i << " of " << count << " values";
        }
        // A silent input holds its last value in the next block.
        clock.advance(100);
        const auto next = samples(ch, w0 + 0.1, n);
        ASSERT_EQ(next.size(), static_cast<std::size_t>(n));
        // Sample 0 shares its position with the end of the block before, so index 1 is the first
        // one that belongs to this block alone.
        EXPECT_EQ(next[1], values.back());
        EXPECT_EQ(next[static_cast<std::size_t>(n - 1)], values.back());
    }
}

TEST_F(VirtualChannelTest, KeepsEveryValueOfAFastInput) {
    WriterBench b("ВК поток");
    ASSERT_TRUE(b.ok()) << b.error();
    const int n = b.blockLength();
    const int ch = channelNamed("ВК поток");
    b.run();
    const double w0 = server.CurrentTime(0);
    // More values than two blocks can hold. With n = 101 there are 207, numbered 0 to 206: the
    // first block takes 0 to 100, the second 101 to 201, and 202 to 206 are left for the third.
    const int total = 2 * n + 5;
    for (int i = 0; i < total; ++i) b.pushFloat(1, static_cast<float>(i));
    std::vector<float> written;
    for (int block = 0; block < 3; ++block) {
        // The first block is there 20 ms after the start and the others follow 100 ms apart, so
        // the reads happen at 20, 120 and 220 ms, each just after its block was written.
        clock.advance(block == 0 ? 20 : 100);
        const auto got = samples(ch, w0 + 0.1 * block, n);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(n)) << block;
        written.insert(written.end(), got.begin(), got.end());
    }
    // A block must be copied before the next one is written. With n = 101 the shared position
    // reads 100 at the end of the first block and 101 once the second block has begun there, and
    // both values are expected in the joined list.
    for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(written[static_cast<std::size_t>(i)], static_cast<float>(i)) << i;
    // The five left over are spread over the third block.
    const int step = static_cast<int>(std::trunc(n / 5.0 + 0.5));
    // With n = 101 the step is trunc(20.2 + 0.5) = 20, so the values 202 to 206 get 20 samples
    // each and sample 100, where i / step is 5, stays with the fifth value through min().
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(written[static_cast<std::size_t>(2 * n + i)], static_cast<float>(2 * n + std::min(i / step, 4))) << i;
}

TEST_F(VirtualChannelTest, PlaysAnArrayOnceThenZeros) {
    WriterBench b("ВК массив");
    ASSERT_TRUE(b.ok()) << b.error();
    const int n = b.blockLength();
    const int ch = channelNamed("ВК массив");
    const int length = n + n / 2;  // 150 values at 1 kHz: 101, then 49 and 52 zeros
    std::vector<float> array(static_cast<std::size_t>(length));
    // The values start at 1, so that a played sample can never be mistaken for the zeros that
    // follow the array.
    for (int i = 0; i < length; ++i) array[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    b.run();
    const double w0 = server.CurrentTime(0);
    b.pushArray(1, array);
    array.assign(array.size(), -1.0f);  // the sender reuses its buffer
    std::vector<float> written;
    for (int block = 0; block < 3; ++block) {
        clock.advance(block == 0 ? 20 : 100);
        const auto got = samples(ch, w0 + 0.1 * block, n);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(n)) << block;
        // Read each block before the next overwrites their shared sample.
        written.insert(written.end(), got.begin(), got.end());
    }
    // With n = 101 the joined list of 303 samples holds 1 to 150 and then 153 zeros: 52 that fill
    // up the second block and all 101 of the third. Unlike a single value, the end of an array is
    // not held.
    for (int i = 0; i < 3 * n; ++i)
        ASSERT_EQ(written[static_cast<std::size_t>(i)], i < length ? static_cast<float>(i + 1) : 0.0f) << i;
}

TEST_F(VirtualChannelTest, WritesOnlyWhileRunningAndNotAPolysignal) {
    WriterBench b("ВК режим");
    ASSERT_TRUE(b.ok()) << b.error();
    const int n = b.blockLength();
    const int ch = channelNamed("ВК режим");
    const double edit = server.CurrentTime(0);
    // This value is pushed before the run starts. It must not reach the server now, but it comes
    // back below as the first thing the running block writes.
    b.pushFloat(1, 7.0f);
    clock.advance(300);
    EXPECT_TRUE(samples(ch, edit, n).empty()) << "nothing written in edit mode";

    b.run();
    const double w0 = server.CurrentTime(0);
    // A channel list on the input is no value.
    for (const auto& l : b.component()->m_links)
        if (l.ownPinId == 1)
            dynamic_cast<COrvBasicOle*>(orv::win::FromHandle(l.peerWindow))->SendValueToLinks(1, "Вибрация 1;", 0, VALUE_TEXT2);
    clock.advance(20);
    const auto got = samples(ch, w0, n);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(got[0], 7.0f) << "the last value, collected in edit mode, is held";
    b.run(false);
    const double stop = server.CurrentTime(0);
    clock.advance(300);
    // The clock has moved 0.3 s since the stop, so stop + 0.2 is no longer in the future. An empty
    // answer means that the writer left that stretch blank, not that the server has yet to reach
    // it.
    EXPECT_TRUE(samples(ch, stop + 0.2, n).empty()) << "nothing after the stop";
}

TEST_F(VirtualChannelTest, PersistsTheChannelDescription) {
    WriterBench b("ВК сохранение");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("Conversion", std::string("В"));
    b.put("MaxLevel", 5.0f);
    b.put("MinLevel", -5.0f);
    b.put("Referense", 1.0f);
    auto bag = saved(b);
    // Closed after saving and before reloading. The channel goes with its component, so a channel
    // found under this name below can only have been made by the reloaded block.
    b.page().close(b.index());
    Reloaded r("OrvVirtualChannel", bag);
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Name"), Variant(std::string("ВК сохранение")));
    EXPECT_EQ(r.get("Conversion"), Variant(std::string("В")));
    EXPECT_EQ(r.get("MinLevel"), Variant(-5.0f));
    const int ch = channelNamed("ВК сохранение");
    ASSERT_GE(ch, 0);
    EXPECT_EQ(server.ChannelUnits(ch), "В");
    EXPECT_FLOAT_EQ(server.MaxLevel(ch), 5.0f);
    EXPECT_FLOAT_EQ(server.Reference(ch), 1.0f);
}

// ---- channel activity ----------------------------------------------------------------

struct ActivityBench : ComponentBench {
    // Stands in for the host: the block does not fetch the channel list here but is told it, first
    // emptied and then filled name by name with numbers that start at 1. Without this push the
    // names sent to pin 1 would have no list to be found in. Pin 1 takes the channel list, pin 2
    // the pulse, and pins 3 to 13 are recorded.
    explicit ActivityBench(CDSRV& server) : ComponentBench("ORVChanActivity") {
        if (!ok()) return;
        // The host's push of the server's channel list.
        Variant r;
        control()->callMethod(DISPID_removeAllChannels, &r);
        for (int i = 0; i < server.QuanChannel(); ++i)
            control()->callMethod(DISPID_fillChannels, &r, std::int32_t(i + 1), server.ChannelName(i),
                                  std::string(), 0.0f, 0.0f, std::int32_t(0));
        feed(1, OUT_POLYSIGNAL, VALUE_TEXT2);
        feed(2, OUT_BOOL, VALUE_INT);
        for (int pin = 3; pin <= 13; ++pin) capture(pin);
    }
    // Delivers one timer tick by hand, so a test decides when and how often the block looks at the
    // time. The tick carries the block's own window as its parameter, since a tick meant for
    // another window is ignored.
    void tick() {
        const auto w = component()->handle();
        orv::win::SendMessage(w, WM_ORV_TICK, static_cast<orv::win::WPARAM>(w), 0);
    }
};

using ChanActivityTest = ChannelTest;

TEST_F(ChanActivityTest, WatchesTheFirstListedChannelAndPollsOnAPulse) {
    ActivityBench b(server);
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b.component()->m_pins.size(), 14u);
    b.component()->sHelpString = "#a";
    // The list names the server's second channel first and its first channel second. A block that
    // took the server's first channel, or the last name in the list, would therefore be told
    // apart.
    const std::string a = server.ChannelName(1), other = server.ChannelName(0);
    b.pushText(1, a + ";" + other + ";");
    b.pushInt(2, 1);  // mode 0, in edit mode too
    ASSERT_EQ(b.sent(5).size(), 1u);
    EXPECT_EQ(b.lastFloat(5), server.Frequency(1));
    EXPECT_EQ(b.sent(6)[0].text, server.ChannelUnits(1) + "#a");
    EXPECT_EQ(b.sent(6)[0].valueType, VALUE_TEXT);
    EXPECT_EQ(b.lastFloat(7), server.MaxLevel(1));
    EXPECT_EQ(b.lastFloat(8), server.MinLevel(1));
    EXPECT_EQ(b.lastFloat(9), server.Reference(1));
    EXPECT_EQ(b.lastFloat(12), server.Sensitivity(1));
    EXPECT_EQ(b.lastFloat(4), static_cast<float>(server.CurrentTime(1)));
    // The total time is a double and travels as a float, so a small tolerance is allowed.
    EXPECT_NEAR(*b.lastFloat(3), server.TotalTime(), 1e-3);
    EXPECT_TRUE(b.sent(13).empty()) << "the status is not part of a poll";

    b.pushInt(2, 0);  // only a 1 polls
    b.pushText(1, "Нет такого;");
    b.pushInt(2, 1);  // an unknown name keeps the choice
    // The pulse of 0 added nothing and the unknown name left the earlier channel watched, so there
    // are two polls: the first one and the one just made.
    EXPECT_EQ(b.sent(5).size(), 2u);
    // An empty text is not treated like an unknown name: it drops the watched channel, and the
    // pulse after it finds nothing to poll.
    b.pushText(1, "");
    b.pushInt(2, 1);
    EXPECT_EQ(b.sent(5).size(), 2u) << "no channel watched";

    b.pushText(1, other + ";");
    b.run();
    // The method polls without a pulse on pin 2. The channel was changed just before, so the
    // frequency of channel 0 shows that the poll used the new choice.
    b.call("Synchro");
    EXPECT_EQ(b.lastFloat(5), server.Frequency(0));
}

TEST_F(ChanActivityTest, AutomaticModePollsOnWholeSecondsAndReportsAStoppedChannel) {
    ActivityBench b(server);
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("SynchroType", std::string("Авто (1 с)"));
    b.pushText(1, server.ChannelName(0) + ";");
    b.tick();
    EXPECT_EQ(b.sent(13).size(), 1u);
    EXPECT_EQ(b.sent(13)[0].value, 0) << "edit mode: status 0";
    b.run();
    // What was sent in edit mode is dropped here, so the counts below start from zero with the
    // running block.
    b.clearSent();

    // Channel times K + 0.2, K + 0.9, K + 1.3.
    const double now = server.CurrentTime(0);
    // Two seconds past the current whole second keeps every target ahead of the clock. At a
    // channel time of 1.0, k is 3 and the first move to 3.2 is 2200 ms; from just under 2.0 it is
    // still about 1200 ms.
    const double k = std::floor(now) + 2;
    // Rounded and not cut: the difference of two doubles can come out a hair below a whole number
    // of milliseconds, and truncation would then lose one. From k + 0.2 to k + 0.9 it gives 700.
    auto moveTo = [&](double t) { clock.advance(static_cast<std::int64_t>(std::llround((t - server.CurrentTime(0)) * 1000))); };
    moveTo(k + 0.2);
    b.tick();
    ASSERT_EQ(b.sent(4).size(), 1u);
    EXPECT_EQ(b.lastFloat(4), static_cast<float>(k)) << "the poll time cut to the second";
    // Still inside second k, which has been polled already, so this tick must send neither a time
    // nor a status. The next one falls into second k + 1 and polls again.
    moveTo(k + 0.9);
    b.tick();
    EXPECT_EQ(b.sent(4).size(), 1u);
    moveTo(k + 1.3);
    b.tick();
    ASSERT_EQ(b.sent(4).size(), 2u);
    EXPECT_EQ(b.lastFloat(4), static_cast<float>(k + 1));
    ASSERT_EQ(b.sent(13).size(), 2u);
    EXPECT_EQ(b.sent(13)[1].value, 1);

    // The time stands still: status 0 once the timeout is reached, on every such tick.
    b.put("Timeout", 3.0f);
    std::vector<std::int32_t> statuses;
    for (int i = 0; i < 5; ++i) b.tick();
    for (const auto& c : b.sent(13)) statuses.push_back(c.value);
    // The two ones come from the polls above. Of the five ticks at a standing time the first two
    // send nothing, and the third reaches the timeout of 3 and sends 0, as do the fourth and
    // fifth.
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{1, 1, 0, 0, 0}));

    // Ticks for another window and a running block without a channel send nothing.
    const auto before = b.sent(13).size();
    orv::win::SendMessage(b.component()->handle(), WM_ORV_TICK, 12345, 0);
    b.pushText(1, "");
    b.tick();
    EXPECT_EQ(b.sent(13).size(), before);
}

TEST_F(ChanActivityTest, ModesAndPersistence) {
    ActivityBench b(server);
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b.get("SynchroType"), Variant(std::string("По запросу")));
    // The loop ends on a mode that is not the default. The refusals below compare with it, so a
    // refused text that reset the block to its default would show up.
    for (const char* mode : {"Авто (1 с)", "По запросу", "Авто (0.1 с)"}) {
        EXPECT_EQ(b.put("SynchroType", std::string(mode)), orv::com::S_OK) << mode;
        EXPECT_EQ(b.get("SynchroType"), Variant(std::string(mode)));
    }
    // A text that names no mode is refused and the mode stays.
    for (const char* text : {"любой", "", "по запросу"}) {
        // The last of these texts differs from a real mode only in its first letter, which shows
        // that case matters in the comparison.
        EXPECT_NE(b.put("SynchroType", std::string(text)), orv::com::S_OK) << text;
        EXPECT_EQ(b.get("SynchroType"), Variant(std::string("Авто (0.1 с)"))) << text;
    }
    b.put("Timeout", 2.5f);
    Reloaded r("ORVChanActivity", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("SynchroType"), Variant(std::string("Авто (0.1 с)")));
    EXPECT_EQ(r.get("Timeout"), Variant(2.5f));
}

// ---- channel converter -------------------------------------------------------------------

struct ConverterBench : ComponentBench {
    ConverterBench() : ComponentBench("OrvChanConverter") {}
    // Pin 1 is the output and the inputs are pins 2 to inputs + 1. The count has to be set first,
    // because setting it declares the pins that the links are then made to.
    void link(int inputs) {
        put("Input", std::int32_t(inputs));
        capture(1, IN_POLYSIGNAL, VALUE_TEXT2);
        for (int pin = 2; pin <= inputs + 1; ++pin) feed(pin, OUT_POLYSIGNAL, VALUE_TEXT2);
    }
};

TEST(ChanConverter, JoinsTheInputsInOrder) {
    ConverterBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_EQ(b.component()->m_pins.size(), 2u);
    EXPECT_EQ(b.component()->m_pins[1].comment, "Входной канал");
    b.link(3);
    b.pushText(2, "A;");
    b.pushText(4, "C;");
    b.pushText(3, "B;");
    b.pushText(3, "X");  // without a ";", as it is
    // Each arrival sends the whole joined text in pin order, not in order of arrival. "C;" comes
    // second but ends up last once "B;" is there, a pin without a text yet adds nothing, and "X"
    // replaces "B;" and runs into "C;" because no separator is put in.
    EXPECT_EQ(texts(b.sent(1)), (std::vector<std::string>{"A;", "A;C;", "A;B;C;", "A;XC;"}));
    for (const auto& c : b.sent(1)) EXPECT_EQ(c.valueType, VALUE_TEXT2);
}

TEST(ChanConverter, InputCountRebuildsThePins) {
    ConverterBench b;
    auto* c = b.component();
    b.put("Input", std::int32_t(4));
    ASSERT_EQ(c->m_pins.size(), 5u);
    for (int id = 2; id <= 5; ++id) {
        EXPECT_EQ(c->m_pins[static_cast<std::size_t>(id - 1)].comment, "Вход мультиплексора");
        // Pins are stored in order of their number, so pin id is at index id - 1. The inputs are
        // spaced evenly by count + 1: for four inputs the heights are 0.2, 0.4, 0.6 and 0.8.
        EXPECT_FLOAT_EQ(c->m_pins[static_cast<std::size_t>(id - 1)].y, (id - 1) / 5.0f);
        EXPECT_EQ(c->m_pins[static_cast<std::size_t>(id - 1)].pinType, IN_POLYSIGNAL);
    }
    b.page().clearEvents();
    b.put("Input", std::int32_t(2));
    std::vector<int> blanked;
    // A pin is withdrawn by an event with an empty text and a zero type, and going from four
    // inputs to two must withdraw pins 4 and 5. An argument of another kind does not count as
    // blank: "?" replaces a missing text, and an empty optional is not equal to 0.
    for (const auto& e : b.page().eventsWithId(EV_ContactPinInformation))
        if (e.args.at(2).to<std::string>().value_or("?").empty() && e.args.at(7).to<std::int32_t>() == 0)
            blanked.push_back(e.args.at(1).to<std::int32_t>().value_or(-1));
    EXPECT_EQ(blanked, (std::vector<int>{4, 5}));
    EXPECT_EQ(b.page().eventsWithId(EV_PositionChanged).size(), 1u);
    b.page().clearEvents();
    b.put("Input", std::int32_t(2));
    EXPECT_TRUE(b.page().eventsWithId(EV_PositionChanged).empty()) << "the same count changes nothing";
    EXPECT_NE(b.put("Input", std::int32_t(0)), orv::com::S_OK);
    EXPECT_EQ(b.get("Input"), Variant(std::int32_t(2)));

    // A value on a pin that is not an input sends nothing; a new count clears the texts.
    b.link(2);
    b.pushText(2, "A;");
    b.put("Input", std::int32_t(3));
    b.feed(4, OUT_POLYSIGNAL, VALUE_TEXT2);
    b.pushText(4, "C;");
    EXPECT_EQ(texts(b.sent(1)), (std::vector<std::string>{"A;", "C;"}));
}

TEST(ChanConverter, SettingsSheetSetsTheCountAndAlwaysRebuilds) {
    ConverterBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    auto answer = [&](int value, bool ok) {
        bool ran = false;
        // The settings message returns only after the modal dialog is closed, so the answer has to
        // be queued beforehand. The timer fires inside the dialog's own event loop, and capturing
        // the locals by reference works because that loop ends before this function returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Преобразователь каналов - настройка параметров");
            EXPECT_EQ(dialog->labelText(), "Количество входов");
            ran = true;
            // The number is entered for a cancel as well, so the old count surviving shows that
            // the dialog's value was discarded and not merely left unchanged.
            dialog->setIntValue(value);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        // Cleared before every answer, so the events counted afterwards belong to that one visit
        // to the dialog.
        b.page().clearEvents();
        orv::win::SendMessage(b.component()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
        EXPECT_TRUE(ran);
    };
    answer(3, true);
    EXPECT_EQ(b.get("Input"), Variant(std::int32_t(3)));
    EXPECT_EQ(b.component()->m_pins.size(), 4u);
    answer(3, true);
    EXPECT_EQ(b.page().eventsWithId(EV_PositionChanged).size(), 1u) << "OK re-declares the pins whatever the count";
    answer(5, false);
    EXPECT_EQ(b.get("Input"), Variant(std::int32_t(3))) << "cancel changes nothing";
    EXPECT_TRUE(b.page().eventsWithId(EV_PositionChanged).empty());
}

TEST(ChanConverter, ALoadedCountKeepsItsInputs) {
    ConverterBench b;
    b.put("Input", std::int32_t(3));
    Reloaded r("OrvChanConverter", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Input"), Variant(std::int32_t(3)));
    // Loading the count has to rebuild the pins as well; restoring the number alone would leave
    // the two pins of a new block.
    EXPECT_EQ(r.component()->m_pins.size(), 4u) << "the output and three inputs";
}

}  // namespace
