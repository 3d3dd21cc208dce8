// The event sensors: the stand's ring writer and the reader of the event
// memory (wrapping, whole records only, blocks whose events do not fit a
// record), and the event channel through its plugin: its pins and height,
// the events it puts out at run start and while running, and that it puts
// them out on the window's thread.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <regex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>

#include "components/sensors/common/eventring.h"
#include "components/sensors/tests/sensortest.h"
#include "framework/testing/harness.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

// Converter 0x2b carries an S2 module and the event sensor at node 6 (three
// values, five events a second) beside an event channel of the stand;
// converter 0x3c carries only an event sensor (node 2, one value, four
// events a second, so event 4k+1 lies a quarter second into its second).
std::string EventStand(const std::string& more = {}) {
    return R"xml(<stand configuration="1" buffer-size="4096">
  <device type="20" number="1" name="orvS6 2b" serial="0x2b">
    <module model="S2" serial="0xabc" node="4">
      <channel name="Термопара" frequency="10"><constant value="21.5"/></channel>
    </module>
    <channel name="Удар (6)" unit="g" frequency="1000" kind="event-sensor" event-period="1" event-window="100">
      <sine frequency="50" amplitude="3"/>
    </channel>
  </device>
  <device type="20" number="2" name="orvS6 3c" serial="0x3c"/>
  <eventsensor converter="0x2b" node="6" m="3" rate="5"/>
  <eventsensor converter="0x3c" node="2" m="1" rate="4"/>
)xml" + more + "</stand>";
}

// Seconds since 1970 at which the tests' stand clock starts.
constexpr std::int64_t kStandEpoch = 1'700'000'000;

class EventRingTest : public SensorTest {
protected:
    explicit EventRingTest(const std::string& stand = EventStand()) : SensorTest(stand) {}
    void SetUp() override {
        SensorTest::SetUp();
        ASSERT_NE(bus->events(), nullptr);
        bus->pump();
    }
    EventChannelBlock& Block(int sensor) { return bus->events()->blocks[bus->eventBlock(sensor)]; }
    // Moves the stand's clock alone and lets the bus write what fell due.
    void StandSeconds(double s) {
        host.standClock().advance(s);
        bus->pump();
    }
};

TEST_F(EventRingTest, EachSensorGetsABlockAndItsEventsAsTheClockReachesThem) {
    const SensorSharedMemory& m = *bus->memory();
    EXPECT_EQ(m.converters.serial(0), 0x2b);
    EXPECT_EQ(m.converters.serial(1), 0x3c);  // a converter of event sensors only
    ASSERT_EQ(ListModules(m).size(), 1u);

    const EventChannelBlock& a = Block(0);
    EXPECT_EQ(a.converterIndex, 0);
    EXPECT_EQ(a.node, 6);
    EXPECT_EQ(a.valueCount, 3);
    EXPECT_EQ(a.writePosition, 0);
    EXPECT_EQ(NewestEvent(a), 25);  // five a second for the stand's first 5 s
    EXPECT_EQ(a.newestHeld, 25);
    EXPECT_EQ(&a, FindEventBlock(m, *bus->events(), 0x2b, 6));
    const EventChannelBlock& b = Block(1);
    EXPECT_EQ(b.converterIndex, 1);
    EXPECT_EQ(NewestEvent(b), 20);
    EXPECT_EQ(&b, FindEventBlock(m, *bus->events(), 0x3c, 2));
    for (const auto& [serial, node] : {std::pair{0, 6}, {0x2b, 2}, {0x3c, 6}, {0x77, 6}})
        EXPECT_EQ(FindEventBlock(m, *bus->events(), serial, node), nullptr) << serial << " " << node;

    EventRecord e;
    ASSERT_TRUE(ReadEvent(b, 1, e));
    EXPECT_EQ(e.seconds, kStandEpoch);
    EXPECT_EQ(e.micro, 250000);
    EXPECT_EQ(e.values[0], SensorBus::eventValue(1, 0));
    ASSERT_TRUE(ReadEvent(a, 25, e));
    EXPECT_EQ(e.seconds, kStandEpoch + 5);
    EXPECT_EQ(e.micro, 0);
    EXPECT_EQ(e.valueCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.values[std::size_t(i)], SensorBus::eventValue(25, i));
    EXPECT_FALSE(ReadEvent(a, 26, e));
    EXPECT_FALSE(ReadEvent(a, 0, e));

    StandSeconds(0.5);
    EXPECT_EQ(NewestEvent(a), 27);
    EXPECT_EQ(NewestEvent(b), 22);
}

TEST_F(EventRingTest, TheRingWrapsAsTheReaderExpects) {
    const EventChannelBlock& a = Block(0);
    // 20000 events and ten more: event 20001 went into record 0, the ring wrapped there.
    StandSeconds((20010 - 25) / 5.0);
    ASSERT_EQ(NewestEvent(a), 20010);
    EXPECT_EQ(a.writePosition, 10);
    EventRecord e;
    const std::int64_t held[] = {11, 12, 19999, 20000, 20001, 20009, 20010};
    for (std::int64_t k : held) {
        ASSERT_TRUE(ReadEvent(a, k, e)) << k;
        EXPECT_EQ(e.number, k);
        EXPECT_EQ(e.values[2], SensorBus::eventValue(k, 2)) << k;
    }
    for (std::int64_t k : {std::int64_t(1), std::int64_t(10), std::int64_t(20011)}) EXPECT_FALSE(ReadEvent(a, k, e)) << k;
    std::vector<EventRecord> all;
    ReadEvents(a, 1, 20010, all);
    ASSERT_EQ(all.size(), 20000u);
    EXPECT_EQ(all.front().number, 11);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& x, auto& y) { return x.number < y.number; }));

    // Exactly a turn further the ring reads as unwrapped again; a clock far
    // ahead leaves the newest 20000 events.
    StandSeconds(19990 / 5.0);
    EXPECT_EQ(a.writePosition, 0);
    ASSERT_TRUE(ReadEvent(a, 20001, e));
    ASSERT_TRUE(ReadEvent(a, 40000, e));
    StandSeconds(1e6);
    const std::int64_t newest = NewestEvent(a);
    EXPECT_EQ(newest, 5'040'000);  // 1 008 000 s of five a second
    EXPECT_TRUE(ReadEvent(a, newest - 19999, e));
    EXPECT_EQ(e.values[1], SensorBus::eventValue(newest - 19999, 1));
    EXPECT_FALSE(ReadEvent(a, newest - 20000, e));
}

// The server rewrites a record while a reader copies it: a record whose
// number says it is being written, or names another event after the copy,
// is never taken.
TEST_F(EventRingTest, ARecordBeingRewrittenIsNeverTaken) {
    EventChannelBlock& a = Block(0);
    EventRecord e;
    ASSERT_TRUE(ReadEvent(a, 7, e));
    StoreShared64(a.numbers[6], kEventBeingWritten);
    EXPECT_FALSE(ReadEvent(a, 7, e));
    StoreShared64(a.numbers[6], 20007);  // already the next turn's event
    EXPECT_FALSE(ReadEvent(a, 7, e));
    StoreShared64(a.numbers[6], 7);
    EXPECT_TRUE(ReadEvent(a, 7, e));
}

TEST_F(EventRingTest, AReaderRacingTheWriterTakesOnlyWholeEvents) {
    // The oldest event's record is the one the writer fills next: read it
    // over and over while the writer runs, one event at a time.
    const EventChannelBlock& a = Block(0);
    StandSeconds(20000 / 5.0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) StandSeconds(0.2);
        done = true;
    });
    std::size_t taken = 0, torn = 0;
    EventRecord e;
    while (!done) {
        const std::int64_t oldest = NewestEvent(a) - kEventRecords + 1;
        for (std::int64_t k = oldest; k < oldest + 2; ++k) {
            if (!ReadEvent(a, k, e)) continue;
            ++taken;
            bool whole = e.number == k && e.seconds == kStandEpoch + static_cast<std::int64_t>(k / 5);
            for (int i = 0; i < 3; ++i) whole = whole && e.values[std::size_t(i)] == SensorBus::eventValue(k, i);
            if (!whole) ++torn;
        }
    }
    writer.join();
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(torn, 0u);
}

TEST(EventRecordFit, ABlockWhoseEventsOverrunARecordIsNotUsed) {
    auto memory = std::make_unique<SensorSharedMemory>();
    auto ring = std::make_unique<EventChannelRing>();
    memory->converters.serial(3) = 0x44;
    const struct {
        std::int32_t m;
        bool used;
    } cases[] = {{0, true}, {23, true}, {24, false}, {1000, false}, {-1, false}};
    for (const auto& c : cases) {
        EventChannelBlock& b = ring->blocks[2];
        b.converterIndex = 3;
        b.node = 9;
        b.valueCount = c.m;
        EXPECT_EQ(FindEventBlock(*memory, *ring, 0x44, 9) != nullptr, c.used) << c.m;
    }
    // A later block of the same sensor that fits is taken instead.
    ring->blocks[5] = ring->blocks[2];
    ring->blocks[5].valueCount = 4;
    EXPECT_EQ(FindEventBlock(*memory, *ring, 0x44, 9), &ring->blocks[5]);
}

// A killed program's memories stay in /dev/shm under its own name: a bus
// that starts removes those of programs that no longer run, no others.
TEST(EventMemoryOrphans, ThoseOfProgramsThatNoLongerRunGoWhenABusStarts) {
    namespace ipc = boost::interprocess;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = "corvane" + std::to_string(child) + "." + std::string(kEventMemoryName);
    const std::string alive = "corvane" + std::to_string(::getpid()) + "." + std::string(kEventMemoryName);
    for (const std::string& name : {dead, alive}) {
        ipc::shared_memory_object shm(ipc::open_or_create, name.c_str(), ipc::read_write);
        shm.truncate(64);
    }
    auto exists = [](const std::string& name) {
        try {
            ipc::shared_memory_object(ipc::open_only, name.c_str(), ipc::read_only);
            return true;
        } catch (const ipc::interprocess_exception&) {
            return false;
        }
    };
    // A bus of names apart from the process's own, gone before they are restored.
    const char* was = std::getenv("CORVANE_SHM_PREFIX");
    const std::string saved = was ? was : "";
    ::setenv("CORVANE_SHM_PREFIX", ("orphans." + std::to_string(::getpid()) + ".").c_str(), 1);
    {
        auto bus = SensorBus::create(orv::dataserver::Stand::create(*orv::dataserver::parseStandConfig(EventStand())));
        EXPECT_NE(bus, nullptr);
        if (bus) {
            EXPECT_TRUE(exists(bus->eventName()));
            EXPECT_NE(bus->eventBlock(1), -1);
        }
    }
    if (was)
        ::setenv("CORVANE_SHM_PREFIX", saved.c_str(), 1);
    else
        ::unsetenv("CORVANE_SHM_PREFIX");
    EXPECT_FALSE(exists(dead));
    EXPECT_TRUE(exists(alive));
    ipc::shared_memory_object::remove(alive.c_str());
}

TEST(EventTime, TheFractionFollowsTheLocalTimeWithSixDecimals) {
    const std::string text = EventTimeText(kStandEpoch, 250000 / 1e6);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}_\d\d_\d\d \d\d_\d\d_\d\d 0\.250000)"))) << text;
    EXPECT_EQ(EventTimeText(kStandEpoch, 0).substr(19), " 0.000000");
}

TEST(EventStandConfig, EventSensorsNameAConverterAndFitARecord) {
    std::string error;
    auto config = orv::dataserver::parseStandConfig(EventStand(), &error);
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->eventSensors.size(), 2u);
    EXPECT_EQ(config->eventSensors[0].converter, 0x2bu);
    EXPECT_EQ(config->eventSensors[0].valueCount, 3);
    EXPECT_EQ(config->eventSensors[1].rate, 4.0);
    const std::pair<const char*, const char*> bad[] = {
        {R"(<eventsensor converter="0x99" node="3" m="1" rate="1"/>)", "no device has"},
        {R"(<eventsensor node="3" m="1" rate="1"/>)", "needs the serial"},
        {R"(<eventsensor converter="0x2b" node="4" m="1" rate="1"/>)", "differ"},
        {R"(<eventsensor converter="0x3c" node="2" m="1" rate="1"/>)", "differ"},
        {R"(<eventsensor converter="0x2b" node="7" m="24" rate="1"/>)", "m"},
        {R"(<eventsensor converter="0x2b" node="7" m="2" rate="0"/>)", "rate"},
        {R"(<eventsensor converter="0x2b" node="7" m="2" rate="1"><sine/></eventsensor>)", "no elements"},
    };
    for (const auto& [xml, reason] : bad) {
        error.clear();
        EXPECT_FALSE(orv::dataserver::parseStandConfig(EventStand(xml), &error)) << xml;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    // The demo stand has one.
    EXPECT_EQ(orv::dataserver::StandConfig::builtIn().eventSensors.size(), 1u);
}

// ---- the event channel through its plugin ----------------------------------------------------

// A capturing peer that notes whether each value came on the window's thread.
class ThreadProbe : public orv::testing::Probe {
public:
    ThreadProbe() : Probe({{PIN_INPUT, IN_SIGNAL, VALUE_FLOAT}}) {}
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (!orv::win::isUiThread()) ++offThread;
        return Probe::RefreshData(sender, pinId, text, value, valueType);
    }
    std::atomic<int> offThread{0};
};

struct EventChan {
    ComponentBench bench{"OrvS0EventChan"};
    explicit EventChan(StandHost& host) { host.serve(bench); }
    // Sets the sensor and the count, then captures the outputs of the mode.
    void follow(std::int32_t serial, std::int32_t node, float count, bool window = false) {
        bench.put("Serial number", Variant(float(serial)));
        bench.put("Node", Variant(float(node)));
        bench.put("WinSignal", Variant(orv::com::toVariantBool(window)));
        bench.put("Quan", Variant(count));
        const int outputs = static_cast<int>(count) + (window ? 3 : 1);
        for (int id = 4; id < 4 + outputs; ++id) {
            const auto* pin = bench.component()->Pin(id);
            if (pin && pin->pinType == OUT_STRING)
                bench.capture(id, IN_STRING, VALUE_TEXT);
            else if (pin && pin->pinType == OUT_PARRAY)
                bench.capture(id, IN_PARRAY, VALUE_FLOAT_ARRAY);
            else
                bench.capture(id);
        }
    }
    std::vector<std::string> times(int pin) const {
        std::vector<std::string> out;
        for (const auto& c : bench.sent(pin)) out.push_back(c.text);
        return out;
    }
    std::vector<float> values(int pin) const {
        std::vector<float> out;
        for (const auto& c : bench.sent(pin)) out.push_back(c.asFloat());
        return out;
    }
};

std::vector<float> Expected(std::int64_t from, std::int64_t to, int i) {
    std::vector<float> out;
    for (std::int64_t k = from; k <= to; ++k) out.push_back(SensorBus::eventValue(k, i));
    return out;
}

class EventChanTest : public SensorTest {
protected:
    EventChanTest() : SensorTest(EventStand()) {}
};

TEST_F(EventChanTest, TheCountAndTheWindowModeGiveThePinsAndTheHeight) {
    EventChan c(host);
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    COrvBasicOle& k = *c.bench.component();
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& p : k.m_pins) out.push_back(p.name);
        return out;
    };
    EXPECT_EQ(k.m_pins.size(), 4u);  // three inputs and the manager's
    c.bench.put("Quan", Variant(3.0f));
    EXPECT_EQ(names(), (std::vector<std::string>{"Сер. номер", "Нода", "Кол-во каналов", "Время С", "Пар. канал",
                                                 "Пар. канал", "Пар. канал", ""}));
    EXPECT_EQ(k.m_standardHeight, 84);
    EXPECT_FLOAT_EQ(k.Pin(4)->y, 1.0f / 5);
    EXPECT_FLOAT_EQ(k.Pin(7)->y, 4.0f / 5);
    c.bench.put("WinSignal", Variant(orv::com::toVariantBool(true)));
    EXPECT_EQ(names(), (std::vector<std::string>{"Сер. номер", "Нода", "Кол-во каналов", "Время О", "Окно", "Время С",
                                                 "Пар. канал", "Пар. канал", "Пар. канал", ""}));
    EXPECT_EQ(k.m_standardHeight, 116);
    EXPECT_EQ(k.Pin(5)->pinType, OUT_PARRAY);
    EXPECT_EQ(k.Pin(5)->valueType, VALUE_FLOAT_ARRAY);
    EXPECT_FLOAT_EQ(k.Pin(9)->y, 6.0f / 7);
    c.bench.put("WinSignal", Variant(orv::com::toVariantBool(false)));

    // 3 -> 1: pins 6, 7 and 8 are reported gone before the host hears of the pins that stay.
    c.bench.page().clearEvents();
    c.bench.put("Quan", Variant(1.2f));
    EXPECT_EQ(c.bench.get("Quan").to<float>().value_or(-1), 1.0f);
    std::vector<int> gone;
    bool refreshed = false, goneAfterRefresh = false;
    for (const auto& e : c.bench.page().eventsWithId(EV_ContactPinInformation)) {
        // A pin withdrawn has neither name nor comment (the manager's pin has a comment).
        const bool empty = e.args.size() > 3 && e.args[2].to<std::string>().value_or("?").empty() &&
                           e.args[3].to<std::string>().value_or("?").empty();
        if (empty) {
            gone.push_back(e.args[1].to<std::int32_t>().value_or(-1));
            goneAfterRefresh = goneAfterRefresh || refreshed;
        } else {
            refreshed = true;
        }
    }
    EXPECT_EQ(gone, (std::vector<int>{6, 7, 8}));
    EXPECT_TRUE(refreshed);
    EXPECT_FALSE(goneAfterRefresh);
    EXPECT_EQ(k.m_pins.size(), 6u);
    EXPECT_EQ(k.m_standardHeight, 52);

    // Nothing to put out: the height of no outputs; a count beyond what an event carries stops there.
    c.bench.put("Quan", Variant(0.0f));
    EXPECT_EQ(k.m_standardHeight, 36);
    c.bench.put("Quan", Variant(1e9f));
    EXPECT_EQ(c.bench.get("Quan").to<float>().value_or(-1), float(kMaxEventValues));
}

TEST_F(EventChanTest, RunStartPutsOutAtMostTheNewestPreviousEvents) {
    // 25 events are in the ring of the sensor at node 6 when the run starts.
    struct Case {
        std::int32_t previous;
        std::int64_t from;
    } cases[] = {{10, 16}, {0, 26}, {40, 1}};
    for (const auto& k : cases) {
        EventChan c(host);
        ASSERT_TRUE(c.bench.ok()) << c.bench.error();
        c.follow(0x2b, 6, 3);
        c.bench.put("NumPrevEvents", Variant(k.previous));
        c.bench.run();
        EXPECT_EQ(c.values(5), Expected(k.from, 25, 0)) << k.previous;
        EXPECT_EQ(c.values(7), Expected(k.from, 25, 2)) << k.previous;
        EXPECT_EQ(c.times(4).size(), c.values(5).size());
        c.bench.run(false);
    }
}

TEST_F(EventChanTest, NewEventsGoOutOnTheWindowsThreadWithTheirTime) {
    EventChan c(host);
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    c.follow(0x3c, 2, 1);
    auto probe = orv::com::makeRef<ThreadProbe>();
    const int peer = c.bench.page().add(orv::com::Ref<COleControl>(probe.get()));
    c.bench.page().link(c.bench.index(), 5, peer, 1);
    c.bench.run();  // the 20 events before it are not put out
    EXPECT_TRUE(c.values(5).empty());
    host.advance(200);  // the reader leaves its edit-mode pace
    // Four events a second: the next three seconds bring events 21 to 32.
    for (int i = 0; i < 30; ++i) {
        host.standClock().advance(0.1);
        bus->pump();
        host.advance(2);
        WaitReal([] { return false; }, 2);
    }
    ASSERT_TRUE(WithinPeriods(host, [&] { return c.values(5).size() >= 12; }, 10, 100));
    auto values = c.values(5);
    values.resize(12);
    EXPECT_EQ(values, Expected(21, 32, 0));
    const auto times = c.times(4);
    ASSERT_GE(times.size(), 12u);
    EXPECT_EQ(times[0].substr(19), " 0.250000");  // event 21 at 5.25 s
    EXPECT_EQ(times[1].substr(19), " 0.500000");
    EXPECT_GE(probe->received.size(), 12u);
    EXPECT_EQ(probe->offThread.load(), 0);
}

TEST_F(EventChanTest, EventsWithFewerValuesThanTheCountAreNotPutOut) {
    EventChan c(host);
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    c.follow(0x3c, 2, 2);  // its events carry one value
    c.bench.put("NumPrevEvents", Variant(std::int32_t{5}));
    c.bench.run();
    host.advance(200);
    host.standClock().advance(1.0);
    bus->pump();
    RunClock(host, 100);
    EXPECT_TRUE(c.times(4).empty());
    EXPECT_TRUE(c.values(5).empty());
}

TEST_F(EventChanTest, AnotherSensorPutsOutItsHeldEventsAgainAndWindowsShowTheStandsEventChannels) {
    EventChan c(host);
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    c.follow(0x3c, 2, 1, true);
    c.bench.run();
    host.advance(200);
    // The sensor at node 6 of 0x2b: each of its 25 events, its time on pin 6, its values from pin 7.
    c.bench.put("Serial number", Variant(float(0x2b)));
    c.bench.put("Node", Variant(6.4f));
    EXPECT_EQ(c.bench.get("Node").to<float>().value_or(-1), 6.0f);
    ASSERT_TRUE(WithinPeriods(host, [&] { return c.values(7).size() >= 25; }, 10, 100));
    auto values = c.values(7);
    values.resize(25);
    EXPECT_EQ(values, Expected(1, 25, 0));
    EXPECT_EQ(c.times(6).size(), c.values(7).size());
    // Every 51st pass the newest window of the stand's event channel "Удар (6)".
    ASSERT_TRUE(WithinPeriods(host, [&] { return !c.bench.sent(5).empty(); }, 10, 200));
    const auto& window = c.bench.sent(5).back();
    EXPECT_EQ(window.array.size(), 100u);
    ASSERT_FALSE(c.times(4).empty());
    EXPECT_TRUE(std::regex_match(c.times(4).back(), std::regex(R"(\d{4}_\d\d_\d\d \d\d_\d\d_\d\d 0\.\d{6})")))
        << c.times(4).back();
}

}  // namespace
