#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/dataserver/stand.h"
#include "platform/dataserver/tests/dataservertest.h"

using namespace orv::dataserver;

namespace {

using dstest::kPi;
using dstest::sineSample;

// 50000 samples of retention: 2 s at 25 kHz.
const char* kRunStand = R"xml(<stand configuration="3" buffer-size="50000">
  <device type="16" number="4" name="OrvM3 1001" serial="0x1001" digital-lines="8" digital-input="0xA5" icp="true">
    <channel name="Синус" unit="В" frequency="25000" max-level="5" min-level="-5" reference="0.5" dc-offset="0.1"
             sensitivity="2" file="sine.txt">
      <sine frequency="1000" amplitude="2"/>
    </channel>
    <channel name="Шум" unit="В" frequency="1000"><noise seed="11" amplitude="1"/></channel>
    <channel name="Выход" unit="В" frequency="25000" kind="dac"><constant value="1.5"/></channel>
  </device>
  <device type="20" number="7" name="orvS6 1a2b" serial="0x1a2b" digital-lines="32">
    <channel name="Удар (5)" unit="g" frequency="1000" kind="event-sensor" event-period="2" event-window="100">
      <sine frequency="50" amplitude="1"/>
    </channel>
  </device>
</stand>)xml";

class StandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto config = parseStandConfig(kRunStand, &error);
        ASSERT_TRUE(config) << error;
        clock = std::make_shared<ManualClock>(10.0, 1'750'000'000);
        stand = Stand::create(*config, clock);
        ASSERT_TRUE(stand);
        session = stand->openSession();
        ASSERT_EQ(session->connect(), kOk);
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Stand> stand;
    std::unique_ptr<Session> session;
};

TEST_F(StandTest, BlockReadOfTheSineIsExactlyTheFormulaAtTheRequestedTime) {
    // 1000 samples ending at 9.5 s: samples 236501 .. 237500.
    std::vector<float> block(1000);
    ASSERT_EQ(session->getData(0, 0, 9.5, 1000, block.data()), kOk);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], sineSample(237500 - 999 + i)) << i;

    // A time between two samples ends at the earlier one; the newest sample is readable.
    std::vector<float> two(2);
    ASSERT_EQ(session->getData(0, 0, 9.5 + 0.5 / 25000, 2, two.data()), kOk);
    EXPECT_EQ(two[1], sineSample(237500));
    const double now = session->currentTime(0);
    EXPECT_EQ(now, 10.0);
    ASSERT_EQ(session->getData(0, 0, now, 2, two.data()), kOk);
    EXPECT_EQ(two[0], sineSample(249999));
    EXPECT_EQ(two[1], sineSample(250000));

    // The same read later, after the ring has moved on, is the same.
    clock->set(11.4);
    std::vector<float> again(1000);
    ASSERT_EQ(session->getData(0, 0, 9.5, 1000, again.data()), kOk);
    EXPECT_EQ(again, block);
}

TEST_F(StandTest, ReadsInTheFutureOrOutsideRetentionFailAndLeaveTheBufferAlone) {
    // Retention at 10 s: samples 200001 .. 250000 (8.00004 s .. 10 s).
    struct Case {
        const char* what;
        double time;
        int count;
        int expected;
    };
    const Case cases[] = {
        {"the newest sample", 10.0, 1, kOk},
        {"the whole retention window", 10.0, 50000, kOk},
        {"one sample more than retention", 10.0, 50001, kOutsideRetention},
        {"the oldest retained sample", 200001.0 / 25000, 1, kOk},
        {"just before retention", 200000.0 / 25000, 1, kOutsideRetention},
        {"long ago", 1.0, 100, kOutsideRetention},
        {"before the start", -1.0, 1, kOutsideRetention},
        {"one sample in the future", 10.0 + 1.0 / 25000, 1, kNotYetAcquired},
        {"far future", 100.0, 10, kNotYetAcquired},
    };
    for (const Case& c : cases) {
        std::vector<float> block(static_cast<std::size_t>(c.count), -777.f);
        const int rc = session->getData(0, 0, c.time, c.count, block.data());
        EXPECT_EQ(rc, c.expected) << c.what;
        if (rc != kOk) {
            EXPECT_EQ(block.front(), -777.f) << c.what;
        } else {
            EXPECT_EQ(block.back(), sineSample(Stand::sampleIndexAt(c.time, 25000))) << c.what;
        }
    }
    // The window moves with the clock.
    std::vector<float> one(1);
    EXPECT_EQ(session->getData(0, 0, 9.0, 1, one.data()), kOk);
    clock->set(11.5);
    EXPECT_EQ(session->getData(0, 0, 9.0, 1, one.data()), kOutsideRetention);
    EXPECT_EQ(session->getData(0, 0, 11.0, 1, one.data()), kOk);
}

TEST_F(StandTest, BadReadArgumentsAreRefused) {
    std::vector<float> block(10);
    EXPECT_EQ(session->getData(0, 0, 5.0, 0, block.data()), kBadArgument);
    EXPECT_EQ(session->getData(0, 0, 5.0, -5, block.data()), kBadArgument);
    EXPECT_EQ(session->getData(0, 0, 5.0, 10, nullptr), kBadArgument);
    EXPECT_EQ(session->getData(0, 5, 5.0, 10, block.data()), kBadArgument);
    EXPECT_EQ(session->getData(0, -1, 5.0, 10, block.data()), kBadArgument);
    EXPECT_EQ(session->getData(0, 0, std::nan(""), 10, block.data()), kBadArgument);
    EXPECT_EQ(session->getData(99, 0, 5.0, 10, block.data()), kBadChannel);
    EXPECT_EQ(session->getData(-1, 0, 5.0, 10, block.data()), kBadChannel);
}

TEST_F(StandTest, DecimationTakesEveryTenToThePowerSample) {
    std::vector<float> block(100);
    ASSERT_EQ(session->getData(0, 2, 9.0, 100, block.data()), kOk);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], sineSample(225000 - 100 * (99 - i))) << i;
    // 100 samples 10000 apart span 990001 samples: far more than retention.
    EXPECT_EQ(session->getData(0, 4, 10.0, 100, block.data()), kOutsideRetention);
}

TEST_F(StandTest, TheClockSetBackStillGivesTheFormulasSamples) {
    std::vector<float> block(5000);
    ASSERT_EQ(session->getData(0, 0, 10.0, 5000, block.data()), kOk);
    clock->set(3.0);
    EXPECT_EQ(session->getData(0, 0, 10.0, 10, block.data()), kNotYetAcquired);
    ASSERT_EQ(session->getData(0, 0, 2.5, 5000, block.data()), kOk);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(block[i], sineSample(62500 - 4999 + i)) << i;
    clock->set(9.99);  // forward again, inside what the ring held before
    ASSERT_EQ(session->getData(0, 0, 9.98, 5000, block.data()), kOk);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(block[i], sineSample(249500 - 4999 + i)) << i;
}

TEST_F(StandTest, EightThreadsReadingAtOnceGetTheSameData) {
    // Readers compare fixed blocks while another thread moves the clock on,
    // so the ring is being refilled under them.
    constexpr int kBlocks = 40;
    constexpr int kCount = 2000;
    clock->set(1.0);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread mover([&] {
        for (int step = 0; step < 2000 && !stop; ++step) {
            clock->advance(0.0005);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> readers;
    std::vector<float> fixed(kCount);
    for (int i = 0; i < kCount; ++i)
        fixed[i] = sineSample(14500 - kCount + 1 + i);
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            auto own = stand->openSession();
            if (own->connect() != kOk) {
                ++failures;
                return;
            }
            std::vector<float> block(kCount);
            for (int round = 0; round < 20; ++round) {
                for (int b = 0; b < kBlocks; ++b) {
                    const double time = own->currentTime(0);
                    const std::int64_t last = Stand::sampleIndexAt(time, 25000);
                    if (own->getData(0, 0, time, kCount, block.data()) != kOk) {
                        ++failures;
                        continue;
                    }
                    for (int i = 0; i < kCount; i += 97)
                        if (block[i] != sineSample(last - kCount + 1 + i))
                            ++failures;
                }
                // A fixed window every thread reads: it stays in retention
                // (the clock ends at 2 s) and must come back identical.
                if (own->getData(0, 0, 0.58, kCount, block.data()) != kOk || block != fixed)
                    ++failures;
            }
        });
    }
    for (auto& r : readers)
        r.join();
    stop = true;
    mover.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(StandTest, ChannelAndDeviceDescriptions) {
    EXPECT_EQ(session->quanChannel(), 4);
    EXPECT_EQ(session->bufferSize(), 50000);
    EXPECT_EQ(session->configurationNumber(), 3);
    EXPECT_EQ(session->channelName(0), "Синус");
    EXPECT_EQ(session->channelUnits(0), "В");
    EXPECT_EQ(session->frequency(0), 25000.f);
    EXPECT_EQ(session->frequency(1), 1000.f);
    EXPECT_EQ(session->maxLevel(0), 5.f);
    EXPECT_EQ(session->minLevel(0), -5.f);
    EXPECT_EQ(session->reference(0), 0.5f);
    EXPECT_EQ(session->dcOffset(0), 0.1f);
    EXPECT_EQ(session->sensitivity(0), 2.f);
    EXPECT_EQ(session->channelFile(0), "sine.txt");
    EXPECT_EQ(session->channelKind(0), kKindAdc);
    EXPECT_EQ(session->channelKind(2), kKindDac);
    EXPECT_EQ(session->channelKind(3), kKindEventSensor);
    EXPECT_EQ(session->deviceType(0), 16);
    EXPECT_EQ(session->deviceNumber(0), 4);
    EXPECT_EQ(session->deviceName(0), "OrvM3 1001");
    EXPECT_EQ(session->deviceType(3), 20);
    EXPECT_EQ(session->deviceNumber(3), 7);
    EXPECT_EQ(session->deviceName(3), "orvS6 1a2b");
    // Out of range: nothing.
    EXPECT_EQ(session->channelName(4), "");
    EXPECT_EQ(session->frequency(-1), 0.f);

    int id = 0;
    ASSERT_EQ(session->channelId(1, &id), kOk);
    EXPECT_EQ(id, 0x10011002);
    EXPECT_EQ(session->channelId(4, &id), kBadChannel);
    EXPECT_EQ(session->channelId(0, nullptr), kBadArgument);
    EXPECT_EQ(session->maxQuanDac(), 1);
    ASSERT_EQ(session->dacId(0, &id), kOk);
    EXPECT_EQ((id >> 8) & 0xFF, 16);      // device type
    EXPECT_EQ((id >> 16) & 0xFFFF, 0x1001);  // device serial
    EXPECT_EQ(session->dacId(1, &id), kBadChannel);

    EXPECT_EQ(session->startTime(), 1'750'000'000.0);
    EXPECT_EQ(session->totalTime(), 10.0);
    clock->advance(2.5);
    EXPECT_EQ(session->totalTime(), 12.5);
    EXPECT_EQ(session->currentTime(0), 12.5);
    EXPECT_EQ(session->currentTime(2), 12.5);

    const auto devices = stand->devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serial, 0x1001u);
    EXPECT_TRUE(devices[0].icp);
    EXPECT_EQ(devices[0].channelCount, 3);
    EXPECT_EQ(devices[1].digitalLines, 32);
}

TEST_F(StandTest, ChannelLevelIsTheRmsOfTheLastTenthOfASecond) {
    EXPECT_NEAR(session->channelLevel(0), 2.0 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(session->channelLevel(2), 1.5, 1e-6);
    EXPECT_NEAR(session->channelLevel(1), 1.0 / std::sqrt(3.0), 0.1);  // uniform noise
}

TEST_F(StandTest, DigitalPortsLoopOutputsBackWhereEnabled) {
    EXPECT_EQ(session->quanDigLines(4), 8);
    EXPECT_EQ(session->quanDigLines(7), 32);
    EXPECT_EQ(session->getDigInput(4), 0xA5);
    EXPECT_EQ(session->setDigOutput(4, 0x10F), kOk);
    EXPECT_EQ(session->getDigOutput(4), 0x0F);  // only 8 lines
    EXPECT_EQ(session->getDigInput(4), 0xA5);   // no output enabled yet
    EXPECT_EQ(session->setDigOutEnable(4, 0x0F), kOk);
    EXPECT_EQ(session->getDigOutEnable(4), 0x0F);
    EXPECT_EQ(session->getDigInput(4), 0xAF);
    ASSERT_TRUE(stand->setDigitalInput(4, 0x50));
    EXPECT_EQ(session->getDigInput(4), 0x5F);
    EXPECT_FALSE(stand->setDigitalInput(5, 1));
    for (int device : {5, -1}) {
        EXPECT_EQ(session->quanDigLines(device), kBadDevice);
        EXPECT_EQ(session->getDigInput(device), kBadDevice);
        EXPECT_EQ(session->setDigOutput(device, 1), kBadDevice);
    }
    // ICP supply, by device position and ADC channel.
    EXPECT_EQ(session->setModeHCP(0, 1, 2), kOk);
    EXPECT_EQ(stand->icpMode(0, 1), 2);
    EXPECT_EQ(session->setModeHCP(0, 1, 1), kBadArgument);
    EXPECT_EQ(session->setModeHCP(2, 0, 2), kBadDevice);
    EXPECT_EQ(session->setModeHCP(0, 3, 2), kBadChannel);
}

TEST_F(StandTest, EventSensorGivesItsNewestCompleteWindow) {
    // Windows of 100 samples every 2 s at 1 kHz; at 10 s the window at 10 s is
    // not complete yet, so the newest is the one at 8 s (number 5).
    double time = 0;
    int count = 0, number = 0;
    ASSERT_EQ(session->getEventInfo(3, &time, &count, &number), kOk);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(time, 8.0);
    EXPECT_EQ(count, 100);
    clock->set(10.099);
    ASSERT_EQ(session->getEventInfo(3, &time, &count, &number), kOk);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(time, 10.0);

    std::vector<float> samples(150, -1.f);
    int room = 150;
    ASSERT_EQ(session->getEventData(3, 6, &time, &room, samples.data()), kOk);
    EXPECT_EQ(room, 100);
    EXPECT_EQ(time, 10.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(samples[i], static_cast<float>(std::sin(2 * kPi * 50 * ((10000.0 + i) / 1000.0)))) << i;
    EXPECT_EQ(samples[100], -1.f);
    room = 150;
    EXPECT_EQ(session->getEventData(3, 7, &time, &room, samples.data()), kNotYetAcquired);
    EXPECT_EQ(session->getEventData(3, 0, &time, &room, samples.data()), kBadArgument);
    EXPECT_EQ(session->getEventInfo(0, &time, &count, &number), kBadChannel);

    clock->set(0.05);
    EXPECT_EQ(session->getEventInfo(3, &time, &count, &number), kNoEvent);
}

TEST_F(StandTest, ChangingTheChannelListNotifiesEveryListener) {
    std::atomic<int> standCalls1{0}, standCalls2{0}, removedCalls{0};
    const int t1 = stand->addChannelListListener([&] { ++standCalls1; });
    const int t2 = stand->addChannelListListener([&] { ++standCalls2; });
    const int t3 = stand->addChannelListListener([&] { ++removedCalls; });
    stand->removeChannelListListener(t3);

    auto other = stand->openSession();
    ASSERT_EQ(other->connect(), kOk);
    auto detached = stand->openSession();  // never connects: gets no events
    std::vector<std::pair<int, int>> seen, otherSeen, detachedSeen;
    session->setEventSink([&](int e, int a) { seen.emplace_back(e, a); });
    other->setEventSink([&](int e, int a) { otherSeen.emplace_back(e, a); });
    detached->setEventSink([&](int e, int a) { detachedSeen.emplace_back(e, a); });

    ASSERT_EQ(other->createVirtualChannel(1), kOk);  // 5 channels
    ASSERT_EQ(other->setVirtualChannelInfo(0, "Сумма", "В", 500, 1, -1, 1), kOk);
    ASSERT_EQ(other->setVirtualChannelInfo(0, "Сумма", "В", 500, 1, -1, 1), kOk);  // no change, no event
    std::string error;
    auto config = parseStandConfig(R"(<stand buffer-size="1000"><device><channel name="a" frequency="10"/></device></stand>)",
                                   &error);
    ASSERT_TRUE(config) << error;
    ASSERT_TRUE(stand->reconfigure(*config));  // 1 configured + the virtual one
    EXPECT_EQ(session->quanChannel(), 2);
    EXPECT_EQ(session->channelName(1), "Сумма");
    ASSERT_EQ(other->deleteVirtualChannel(), kOk);

    const std::vector<std::pair<int, int>> expected = {{1, 5}, {1, 5}, {1, 2}, {1, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(otherSeen, expected);
    EXPECT_TRUE(detachedSeen.empty());
    EXPECT_EQ(standCalls1, 4);
    EXPECT_EQ(standCalls2, 4);
    EXPECT_EQ(removedCalls, 0);

    // An invalid configuration changes nothing and tells nobody.
    config->bufferSize = 3;
    EXPECT_FALSE(stand->reconfigure(*config, &error));
    EXPECT_NE(error.find("buffer-size"), std::string::npos);
    EXPECT_EQ(standCalls1, 4);
    stand->removeChannelListListener(t1);
    stand->removeChannelListListener(t2);
}

TEST_F(StandTest, VirtualChannelsAreWrittenAndReadBack) {
    auto writer = stand->openSession();
    ASSERT_EQ(writer->connect(), kOk);
    std::vector<float> block(10);
    EXPECT_EQ(writer->putData(0, 1.0, 10, block.data()), kNoVirtualChannel);
    ASSERT_EQ(writer->createVirtualChannel(1), kOk);
    EXPECT_EQ(writer->createVirtualChannel(1), kVirtualChannelExists);
    ASSERT_EQ(writer->quanChannel(), 5);
    const int index = 4;  // the newest channel is the last
    int id = 0, own = 0;
    ASSERT_EQ(writer->channelId(index, &id), kOk);
    ASSERT_EQ(writer->virtualChannelId(0, &own), kOk);
    EXPECT_EQ(id, own);
    EXPECT_NE(id, 0);
    EXPECT_EQ(writer->channelKind(index), kKindVirtual);
    ASSERT_EQ(writer->setVirtualChannelInfo(0, "Амплитуда", "мВ", 1000, 100, 0, 0.001), kOk);
    EXPECT_EQ(session->channelName(index), "Амплитуда");
    EXPECT_EQ(session->channelUnits(index), "мВ");
    EXPECT_EQ(session->frequency(index), 1000.f);
    EXPECT_EQ(session->maxLevel(index), 100.f);
    EXPECT_EQ(writer->setVirtualChannelInfo(0, "x", "y", 0, 1, 1, 1), kBadArgument);

    // Nothing written yet: nothing to read.
    EXPECT_EQ(session->getData(index, 0, 0.0, 1, block.data()), kNotYetAcquired);

    // Blocks of 100 samples, the last at the write time: samples 901..1000, then 1001..1100.
    std::vector<float> a(100), b(100);
    for (int i = 0; i < 100; ++i) {
        a[i] = static_cast<float>(i);
        b[i] = static_cast<float>(1000 + i);
    }
    ASSERT_EQ(writer->putData(0, 1.0, 100, a.data()), kOk);
    ASSERT_EQ(writer->putData(0, 1.1, 100, b.data()), kOk);
    EXPECT_EQ(session->currentTime(index), 1.1);
    std::vector<float> back(200);
    ASSERT_EQ(session->getData(index, 0, 1.1, 200, back.data()), kOk);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(back[i], i < 100 ? a[i] : b[i - 100]) << i;
    EXPECT_EQ(session->getData(index, 0, 1.101, 1, back.data()), kNotYetAcquired);
    EXPECT_EQ(session->getData(index, 0, 1.1, 201, back.data()), kOutsideRetention);

    // A gap reads as zeros; an overlapping write replaces what it covers.
    ASSERT_EQ(writer->putData(0, 1.3, 100, a.data()), kOk);  // 1201..1300, gap 1101..1200
    ASSERT_EQ(session->getData(index, 0, 1.3, 200, back.data()), kOk);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(back[i], 0.f) << i;
    ASSERT_EQ(writer->putData(0, 1.2, 1, &b[5]), kOk);
    ASSERT_EQ(session->getData(index, 0, 1.2, 1, back.data()), kOk);
    EXPECT_EQ(back[0], b[5]);
    EXPECT_NEAR(session->channelLevel(index), std::sqrt(328350.0 / 100), 1e-2);  // RMS of 0..99

    // Retention: a jump far ahead keeps only the last buffer's worth.
    std::vector<float> big(60000, 2.f);
    ASSERT_EQ(writer->putData(0, 100.0, 60000, big.data()), kOk);
    std::vector<float> held(50000, -1.f);
    ASSERT_EQ(session->getData(index, 0, 100.0, 50000, held.data()), kOk);
    EXPECT_EQ(held.front(), 2.f);
    EXPECT_EQ(session->getData(index, 0, 100.0, 50001, held.data()), kOutsideRetention);
    EXPECT_EQ(writer->putData(0, 1.0, 10, a.data()), kOutsideRetention);  // too old to keep

    // Only the owner writes; disconnecting removes the channel.
    EXPECT_EQ(session->putData(0, 101.0, 10, a.data()), kNoVirtualChannel);
    ASSERT_EQ(writer->disconnect(), kOk);
    EXPECT_EQ(session->quanChannel(), 4);
    EXPECT_EQ(writer->putData(0, 101.0, 10, a.data()), kNotConnected);
}

// A client that owns a DAC output's samples is what its readers get; once it
// lets go (or goes), the configured signal is back.
TEST_F(StandTest, AnOwnedDacOutputCarriesWhatItsOwnerWrote) {
    const int dac = 2;  // "Выход", the first DAC output, at 25 kHz
    float got[4] = {};
    auto writer = stand->openSession();
    ASSERT_EQ(writer->connect(), kOk);
    // Nothing owned yet: writing is refused, readers get the configured 1.5.
    const float samples[4] = {0.25f, -0.5f, 0.75f, -1.0f};
    EXPECT_EQ(writer->putDacData(0, 10.0, 4, samples), kDacNotOwned);
    EXPECT_EQ(writer->ownDac(1), kBadChannel);
    ASSERT_EQ(writer->ownDac(0), kOk);
    // Owned but not yet written: nothing to read.
    EXPECT_EQ(session->getData(dac, 0, 10.0, 4, got), kNotYetAcquired);
    EXPECT_EQ(session->ownDac(0), kDacTaken);
    EXPECT_EQ(session->putDacData(0, 10.0, 4, samples), kDacNotOwned);
    ASSERT_EQ(writer->putDacData(0, 10.0, 4, samples), kOk);
    EXPECT_DOUBLE_EQ(session->currentTime(dac), 10.0);
    ASSERT_EQ(session->getData(dac, 0, 10.0, 4, got), kOk);
    EXPECT_EQ(std::vector<float>(got, got + 4), std::vector<float>(samples, samples + 4));
    // Letting go gives the configured signal back, and another client may own it.
    ASSERT_EQ(writer->releaseDac(0), kOk);
    EXPECT_EQ(writer->releaseDac(0), kDacNotOwned);
    ASSERT_EQ(session->getData(dac, 0, 10.0, 4, got), kOk);
    for (float v : got) EXPECT_EQ(v, 1.5f);
    ASSERT_EQ(session->ownDac(0), kOk);
    ASSERT_EQ(session->putDacData(0, 10.0, 4, samples), kOk);
    // A session that detaches lets go of what it owned.
    session->disconnect();
    ASSERT_EQ(writer->getData(dac, 0, 10.0, 4, got), kOk);
    for (float v : got) EXPECT_EQ(v, 1.5f);
    EXPECT_EQ(writer->ownDac(0), kOk);
    writer.reset();
    auto reader = stand->openSession();
    ASSERT_EQ(reader->connect(), kOk);
    EXPECT_EQ(reader->ownDac(0), kOk);
}

TEST_F(StandTest, VirtualChannelsOfDestroyedSessionsDisappear) {
    {
        auto writer = stand->openSession();
        ASSERT_EQ(writer->connect(), kOk);
        ASSERT_EQ(writer->createVirtualChannel(1), kOk);
        EXPECT_EQ(session->quanChannel(), 5);
    }
    EXPECT_EQ(session->quanChannel(), 4);
    EXPECT_EQ(stand->connectedClients(), 1);
}

TEST_F(StandTest, ConnectAnswersTheCodeTestsSet) {
    for (int code : {-1, -2, -3, -4, -5, -6, -7, -8, 1}) {
        stand->setConnectResult(code);
        auto s = stand->openSession();
        EXPECT_EQ(s->connect(), code);
        EXPECT_FALSE(s->connected());
        // An unattached client learns nothing and changes nothing.
        std::vector<float> block(4, -3.f);
        EXPECT_EQ(s->quanChannel(), 0);
        EXPECT_EQ(s->channelName(0), "");
        EXPECT_EQ(s->frequency(0), 0.f);
        EXPECT_EQ(s->getData(0, 0, 5.0, 4, block.data()), kNotConnected);
        EXPECT_EQ(block[0], -3.f);
        EXPECT_EQ(s->createVirtualChannel(1), kNotConnected);
        EXPECT_EQ(s->setDigOutput(4, 1), kNotConnected);
        EXPECT_EQ(s->numFileUsed(0), 0);  // not gone: the watchdog stays quiet
    }
    stand->setConnectResult(0);
    auto s = stand->openSession();
    EXPECT_EQ(s->connect(), kOk);
    EXPECT_EQ(s->connect(), kOk);  // again: still one client
    EXPECT_EQ(s->numFileUsed(0), 2);

    stand->setMaxClients(2);
    auto third = stand->openSession();
    EXPECT_EQ(third->connect(), kConnectNoFreeSlot);
    EXPECT_EQ(s->disconnect(), kOk);
    EXPECT_EQ(s->disconnect(), kNotConnected);
    EXPECT_EQ(third->connect(), kOk);
}

TEST_F(StandTest, AGoneServerDropsItsClientsAndTheWatchdogSeesIt) {
    ASSERT_EQ(session->createVirtualChannel(1), kOk);
    std::atomic<int> changes{0};
    const int token = stand->addChannelListListener([&] { ++changes; });
    EXPECT_EQ(session->numFileUsed(0), 1);
    stand->setGone(true);
    EXPECT_EQ(changes, 1);  // the virtual channel went with it
    EXPECT_EQ(session->numFileUsed(0), -1);
    EXPECT_EQ(session->numFileUsed(3), -1);
    std::vector<float> block(4);
    EXPECT_EQ(session->getData(0, 0, 5.0, 4, block.data()), kServerGone);
    EXPECT_EQ(session->quanChannel(), 0);
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(session->connect(), kConnectCannotStart);
    EXPECT_EQ(stand->channels().size(), 4u);

    stand->setGone(false);
    EXPECT_EQ(session->numFileUsed(0), 0);
    ASSERT_EQ(session->connect(), kOk);
    EXPECT_EQ(session->quanChannel(), 4);
    EXPECT_EQ(session->getData(0, 0, 5.0, 4, block.data()), kOutsideRetention);
    EXPECT_EQ(session->getData(0, 0, 9.0, 4, block.data()), kOk);
    stand->removeChannelListListener(token);
}

TEST(StandCreate, RefusesAnInvalidConfigurationAndShipsADefault) {
    StandConfig bad;
    bad.bufferSize = 1;
    EXPECT_EQ(Stand::create(bad, std::make_shared<ManualClock>()), nullptr);

    auto clock = std::make_shared<ManualClock>(30.0);
    auto stand = Stand::create(StandConfig::builtIn(), clock);
    ASSERT_TRUE(stand);
    auto s = stand->openSession();
    ASSERT_EQ(s->connect(), kOk);
    ASSERT_GT(s->quanChannel(), 0);
    for (int i = 0; i < s->quanChannel(); ++i) {
        const int n = std::min(1000, static_cast<int>(s->frequency(i)));
        std::vector<float> block(static_cast<std::size_t>(n));
        EXPECT_EQ(s->getData(i, 0, s->currentTime(i), n, block.data()), kOk) << s->channelName(i);
        EXPECT_FALSE(s->channelName(i).empty());
    }
}

}  // namespace
