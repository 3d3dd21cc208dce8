// The archive client component through its plugin, against archive peers on
// 127.0.0.1: its outputs for a result and for an error, the order of
// results, the reset, a server that fails mid-download, its saved
// properties, and that it leaves the process's locale alone.
#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale>
#include <optional>

#include "components/network/archive_client/requesttime.h"
#include "components/network/tests/archive_client_testing.h"
#include "framework/testing/harness.h"
#include "platform/registry/store.h"

namespace {

using namespace orv::archive;
using namespace orv::archive::testing;
using namespace archive_client_test;
using orv::com::Variant;
using orv::testing::Captured;
using orv::testing::ComponentBench;
using namespace orv::proto;

// The pins, as the host sees them.
enum ClientPin {
    kAddressPin = 1, kDurationPin = 4, kChannelPin = 5, kStartPin = 8, kDataPin = 9, kStampsPin = 10, kDatePin = 11, kTimePin = 12,
    kRatePin = 13, kSyncPin = 14, kResetPin = 15, kNumberPin = 16
};

// Points the client's settings at a peer, with short waits, for as long as it lives.
struct PointSettingsAt {
    explicit PointSettingsAt(std::uint16_t port, int replyWaitMs = 300) {
        orv::registry::Profile profile;
        profile.writeInt(kSettingsSection, kPortEntry, port);
        profile.writeInt(kSettingsSection, kConnectWaitEntry, 2000);
        profile.writeInt(kSettingsSection, kReplyWaitEntry, std::uint32_t(replyWaitMs));
        profile.writeInt(kSettingsSection, kTurnLimitEntry, 20000);
    }
    ~PointSettingsAt() {
        const std::string key = std::string(orv::registry::kProfileKey) + "\\" + std::string(kSettingsSection);
        for (const std::string_view entry : {kPortEntry, kConnectWaitEntry, kReplyWaitEntry, kTurnLimitEntry})
            orv::registry::Store::instance().deleteValue(key, entry);
    }
};

// An archive client on a page, its start and reset fed, every output captured, running.
struct Client {
    Client() {
        if (!bench.ok()) return;
        bench.feed(kStartPin, OUT_BOOL, VALUE_INT);
        bench.feed(kResetPin, OUT_BOOL, VALUE_INT);
        bench.capture(kDataPin, IN_PARRAY, VALUE_FLOAT_ARRAY);
        bench.capture(kStampsPin, IN_PARRAY, VALUE_INT);
        bench.capture(kDatePin, IN_STRING, VALUE_TEXT);
        bench.capture(kTimePin, IN_STRING, VALUE_TEXT);
        bench.capture(kRatePin, IN_SIGNAL, VALUE_FLOAT);
        bench.capture(kSyncPin, IN_BOOL, VALUE_INT);
        bench.capture(kNumberPin, IN_SIGNAL, VALUE_INT);
        bench.put("IP", Variant(std::string("127.0.0.1")));
        bench.put("Channel", Variant(std::string("Канал 1")));
        bench.put("Duration", Variant(2.0f));
        bench.run();
    }
    void Start() { bench.pushInt(kStartPin, 1); }
    // Results put out so far: each ends with a sync pulse of 1.
    std::size_t Results() const {
        std::size_t n = 0;
        for (const Captured& c : bench.sent(kSyncPin)) n += c.value == 1;
        return n;
    }
    bool WaitResults(std::size_t n) {
        return PumpUntil([&] { return Results() >= n; });
    }
    // The request numbers put out, in order (the integer of each pair).
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const Captured& c : bench.sent(kNumberPin))
            if (c.valueType == VALUE_INT) numbers.push_back(c.value);
        return numbers;
    }
    // The arrays put out as data, by their counts.
    std::vector<int> DataCounts() const {
        std::vector<int> counts;
        for (const Captured& c : bench.sent(kDataPin)) counts.push_back(c.value);
        return counts;
    }
    ComponentBench bench{"ORVArchiveClient"};
};

TEST(ArchiveClient, AStartWithoutDurationPutsOutTheConnectionError) {
    const PointSettingsAt settings(ClosedPort());
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.bench.put("Duration", Variant(0.0f));
    client.Start();
    ASSERT_TRUE(client.WaitResults(1));
    const std::string error = "Ошибка соединения с сервером";
    const auto& number = client.bench.sent(kNumberPin);
    ASSERT_EQ(number.size(), 2u);
    EXPECT_EQ(number[0].valueType, VALUE_INT);
    EXPECT_EQ(number[0].value, 1);
    EXPECT_EQ(number[1].valueType, VALUE_FLOAT);
    EXPECT_EQ(number[1].asFloat(), 1.0f);
    EXPECT_EQ(number[0].text, error);
    for (const int pin : {kDataPin, kStampsPin}) {
        ASSERT_EQ(client.bench.sent(pin).size(), 1u) << pin;
        EXPECT_EQ(client.bench.sent(pin)[0].value, 0) << pin;  // the count
    }
    EXPECT_EQ(client.bench.sent(kDataPin)[0].valueType, VALUE_FLOAT_ARRAY);
    EXPECT_EQ(client.bench.sent(kStampsPin)[0].valueType, VALUE_INT);
    for (const int pin : {kDatePin, kTimePin}) {
        ASSERT_EQ(client.bench.sent(pin).size(), 1u) << pin;
        EXPECT_EQ(client.bench.sent(pin)[0].text, error);
        EXPECT_EQ(client.bench.sent(pin)[0].valueType, VALUE_TEXT);
    }
    EXPECT_EQ(client.bench.lastFloat(kRatePin), -1.0f);
    const auto& sync = client.bench.sent(kSyncPin);
    ASSERT_EQ(sync.size(), 2u);
    EXPECT_EQ(sync[0].value, 1);
    EXPECT_EQ(sync[1].value, 0);
}

TEST(ArchiveClient, AveragingGoesIntoTheRequestAndTheRateFollowsTheEchoedInterval) {
    ArchivePeer peer(SyntheticRecord{}, {});
    const PointSettingsAt settings(peer.Port());
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.bench.put("Averaging", Variant(std::string(" СКО ")));
    client.bench.put("AveragingTime", Variant(0.5f));
    client.bench.put("Duration", Variant(5.0f));
    client.bench.put("StartDate", Variant(std::string("01.02.2013")));
    client.bench.put("StartTime", Variant(std::string("06:00:00")));
    client.Start();
    ASSERT_TRUE(client.WaitResults(1));

    const std::vector<Bytes> packets = peer.Packets(0);
    ASSERT_FALSE(packets.empty());
    const ArchiveSignalRecord asked = ArchiveSignalRecord::Read(
        std::span<const std::uint8_t, kRecordSize>(packets[0].data() + kRecordOffset, kRecordSize));
    EXPECT_NE(asked.flags & kAveragingRmsFlag, 0u);
    EXPECT_EQ(asked.flags & (kAveragingMeanFlag | kAveragingMaxFlag | kAveragingMinFlag), 0u);
    EXPECT_EQ(asked.interval, 0.5);
    EXPECT_EQ(asked.duration, 5.0);
    EXPECT_EQ(asked.start, ParseStartTime("01.02.2013", "06:00:00", 0).value());

    EXPECT_EQ(client.bench.lastFloat(kRatePin), 2.0f);
    EXPECT_EQ(client.DataCounts(), std::vector<int>{10});
    EXPECT_EQ(client.bench.sent(kDataPin)[0].array[1], SyntheticValue(0.5));
    EXPECT_EQ(client.bench.sent(kDataPin)[0].text, "Канал 1");
    EXPECT_EQ(client.bench.sent(kDatePin)[0].text, "2013.02.01");
    EXPECT_EQ(client.bench.sent(kTimePin)[0].text, "06:00:00");
    EXPECT_EQ(client.Numbers(), std::vector<int>{1});
    // The stamps go out with the values: ten of them.
    ASSERT_EQ(client.bench.sent(kStampsPin).size(), 1u);
    EXPECT_EQ(client.bench.sent(kStampsPin)[0].value, 10);
    EXPECT_EQ(client.bench.sent(kSyncPin).size(), 1u);
}

TEST(ArchiveClient, InputsSetTheRequestOnlyWhileTheProjectRuns) {
    ArchivePeer peer(SyntheticRecord{}, {});
    const PointSettingsAt settings(peer.Port());
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.bench.feed(kChannelPin, OUT_STRING, VALUE_TEXT);
    client.bench.feed(kDurationPin, OUT_SIGNAL, VALUE_FLOAT);
    client.bench.put("Duration", Variant(0.0f));
    // Editing: the values and the pulse are dropped (a start now would put out an error at once).
    client.bench.run(false);
    client.bench.pushText(kChannelPin, "Канал 3");
    client.Start();
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(client.Results(), 0u);
    EXPECT_EQ(client.bench.get("Channel").to<std::string>(), "Канал 1");
    // Running: a text on the channel, a float on the duration.
    client.bench.run(true);
    client.bench.pushText(kChannelPin, "Канал 3");
    client.bench.pushFloat(kDurationPin, 0.5f);
    client.Start();
    ASSERT_TRUE(client.WaitResults(1));
    const ArchiveSignalInfo asked = FromRecord(ArchiveSignalRecord::Read(
        std::span<const std::uint8_t, kRecordSize>(peer.Packets(0).at(0).data() + kRecordOffset, kRecordSize)));
    EXPECT_EQ(asked.name, "Канал 3");
    EXPECT_EQ(asked.duration, 0.5);
    EXPECT_EQ(client.DataCounts(), std::vector<int>{50});
}

TEST(ArchiveClient, ALaterRequestFinishingFirstWaitsForTheEarlierOne) {
    ArchivePeer peer(SyntheticRecord{}, {});
    const PointSettingsAt settings(peer.Port(), 20000);
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    peer.SetReading(false);
    client.Start();
    ASSERT_TRUE(peer.WaitConnections(1));
    peer.SetHeld(0, true);
    peer.SetReading(true);
    client.bench.put("Duration", Variant(1.0f));
    client.Start();
    ASSERT_TRUE(peer.WaitReceived(1, kSignalRequestSize));
    // The second is answered; its result waits for the first's.
    PumpUntil([&] { return client.Results() > 0; }, std::chrono::milliseconds(500));
    EXPECT_EQ(client.Results(), 0u);
    peer.SetHeld(0, false);
    ASSERT_TRUE(client.WaitResults(2));
    EXPECT_EQ(client.Numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(client.DataCounts(), (std::vector<int>{200, 100}));
}

TEST(ArchiveClient, AResetDropsTheRunningRequestsAndNumbersStartAgain) {
    ArchivePeer peer(SyntheticRecord{}, {});
    const PointSettingsAt settings(peer.Port(), 20000);
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    peer.SetReading(false);
    client.Start();
    client.Start();
    ASSERT_TRUE(peer.WaitConnections(2));
    client.bench.pushInt(kResetPin, 1);
    // The reset waited for the jobs' threads: nothing of them is left to come.
    peer.SetReading(true);
    ASSERT_TRUE(peer.WaitEnded(0));
    ASSERT_TRUE(peer.WaitEnded(1));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(client.Results(), 0u);
    client.Start();
    ASSERT_TRUE(client.WaitResults(1));
    EXPECT_EQ(client.Numbers(), std::vector<int>{1});
}

TEST(ArchiveClient, AServerVanishingMidDownloadReleasesTheResultsBehindIt) {
    ArchivePeer peer(PeerScript()
                         .Send(SignalHeaderPacket(2000, TestSignal("Канал 1")))
                         .Send(SignalDataPacket(Ramp(1000)))
                         .Close());
    const PointSettingsAt settings(peer.Port());
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.Start();
    ASSERT_TRUE(peer.WaitReceived(0, kSignalRequestSize));
    peer.SetScript(PeerScript().Send(SignalHeaderPacket(100, TestSignal("Канал 1"))).Send(SignalDataPacket(Ramp(100))).Stall());
    client.Start();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.WaitResults(2));
    // Well within the turn limit of 20 s: the failed one gave its result.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(client.Numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(client.DataCounts(), (std::vector<int>{0, 100}));
    EXPECT_EQ(client.bench.sent(kRatePin)[0].asFloat(), -1.0f);
    EXPECT_EQ(client.bench.sent(kDatePin)[0].text.rfind("Ошибка: ", 0), 0u) << client.bench.sent(kDatePin)[0].text;
}

TEST(ArchiveClient, ClosingWithARequestUnderWayEndsItsConnection) {
    ArchivePeer peer(PeerScript().Stall());
    const PointSettingsAt settings(peer.Port(), 20000);
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.Start();
    ASSERT_TRUE(peer.WaitReceived(0, kSignalRequestSize));
    client.bench.page().close(client.bench.index());
    EXPECT_TRUE(peer.WaitEnded(0, std::chrono::milliseconds(2000)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(client.Results(), 0u);
}

TEST(ArchiveClient, TheChannelNameIsSavedBesideTheFrameworksOwn) {
    const PointSettingsAt settings(ClosedPort());
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.bench.put("Channel", Variant(std::string("Вибрация 2")));
    client.bench.put("OrderedResults", Variant(false));
    // The framework writes its block (with its own "Имя канала") when asked to.
    client.bench.put("IsSource", Variant(std::int32_t(1)));
    CPropertyBag bag;
    client.bench.control()->Save(bag);
    std::vector<std::string> channelNames;
    for (const CPropertyBag::Entry& e : bag.entries())
        if (e.name == "Имя канала") channelNames.push_back(e.value.to<std::string>().value_or("?"));
    ASSERT_EQ(channelNames.size(), 2u);
    EXPECT_EQ(channelNames[1], "Вибрация 2");
    EXPECT_NE(channelNames[0], "Вибрация 2");

    ComponentBench again("ORVArchiveClient");
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_TRUE(again.control()->Load(bag));
    EXPECT_EQ(again.get("Channel").to<std::string>(), "Вибрация 2");
    EXPECT_EQ(again.get("OrderedResults").to<bool>(), false);
    CPropertyBag resaved;
    again.put("IsSource", Variant(std::int32_t(1)));
    again.control()->Save(resaved);
    std::vector<std::string> names;
    for (const CPropertyBag::Entry& e : resaved.entries())
        if (e.name == "Имя канала") names.push_back(e.value.to<std::string>().value_or("?"));
    EXPECT_EQ(names, channelNames);
}

TEST(ArchiveClient, AnOldPropertySetWithoutTheOrderSwitchKeepsItOn) {
    CPropertyBag bag;
    {
        Client client;
        ASSERT_TRUE(client.bench.ok()) << client.bench.error();
        client.bench.put("OrderedResults", Variant(false));
        client.bench.control()->Save(bag);
    }
    CPropertyBag old;
    for (const CPropertyBag::Entry& e : bag.entries())
        old.add(e.name, e.name == kVersionProperty ? Variant(std::int32_t(0x30006))
                                                                                      : e.value);
    ComponentBench again("ORVArchiveClient");
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_TRUE(again.control()->Load(old));
    EXPECT_EQ(again.get("OrderedResults").to<bool>(), true);
}

TEST(ArchiveClient, TheProcesssLocaleIsLeftAlone) {
    ArchivePeer peer(SyntheticRecord{}, {});
    const PointSettingsAt settings(peer.Port());
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const std::string streams = std::locale().name();
    Client client;
    ASSERT_TRUE(client.bench.ok()) << client.bench.error();
    client.Start();
    ASSERT_TRUE(client.WaitResults(1));
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_EQ(std::locale().name(), streams);
    char text[32];
    std::snprintf(text, sizeof text, "%f", 1.5);
    EXPECT_STREQ(text, "1.500000");
}

// The texts a request is made of.
TEST(ArchiveRequestTexts, AveragingWords) {
    const std::pair<const char*, int> cases[] = {{"", 0},         {"нет", 0},      {"Среднее", 1}, {" СКО ", 2},
                                                 {"МАКСИМУМ", 4}, {"минимум\t", 8}, {"rms", -1},    {"ско2", -1}};
    for (const auto& [text, code] : cases) EXPECT_EQ(ParseAveraging(text), code) << text;
}

TEST(ArchiveRequestTexts, StartDateAndTime) {
    // Now: 2020-07-15 13:14:15 local.
    std::tm nowFields{};
    nowFields.tm_year = 120;
    nowFields.tm_mon = 6;
    nowFields.tm_mday = 15;
    nowFields.tm_hour = 13;
    nowFields.tm_min = 14;
    nowFields.tm_sec = 15;
    nowFields.tm_isdst = -1;
    const std::int64_t now = std::mktime(&nowFields);
    auto local = [](int y, int mo, int d, int h, int mi, int s) {
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        return std::optional<std::int64_t>(std::mktime(&t));
    };
    struct Case {
        const char* date;
        const char* time;
        std::optional<std::int64_t> start;
    };
    const Case cases[] = {
        {"01.02.2013", "", local(2013, 2, 1, 13, 14, 15)},      // the time of day is now's
        {"12.05", "10:00", now},                                // both short: now
        {"01.02.2013", "10:20:30", local(2013, 2, 1, 10, 20, 30)},
        {" 3/4/2015", "7h08m09s", local(2015, 4, 3, 7, 8, 9)},  // any separators
        {"01.02.2013", "1:2", local(2013, 2, 1, 1, 2, 15)},     // fields not read stay now's
        {"32.01.2013", "", std::nullopt},
        {"01.13.2013", "", std::nullopt},
        {"01.01.1899", "", std::nullopt},
        {"01.01.2013", "24:00:00", std::nullopt},
        {"01.01.2013", "10:60:00", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseStartTime(c.date, c.time, now), c.start) << c.date << " " << c.time;
}

TEST(ArchiveRequestTexts, TimeStampsStepFromTheStartAsDates) {
    std::tm t{};
    t.tm_year = 113;
    t.tm_mon = 1;
    t.tm_mday = 1;
    t.tm_hour = 6;
    t.tm_isdst = -1;
    const std::int64_t start = std::mktime(&t);
    const std::vector<double> stamps = TimeStamps(start, 0.5, 3);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamps[0], 41306.25, 1e-9);  // 2013-02-01 06:00 as a date
    EXPECT_NEAR(stamps[2] - stamps[0], 1.0 / 86400, 1e-9);
}

}  // namespace
