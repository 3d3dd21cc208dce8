// The acoustic modem of a stand device's UART: its element of the stand
// file, held to its bounds, and the byte exchange it speaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dataserver/config.h"
#include "platform/dataserver/modem.h"

using namespace orv::dataserver;

namespace {

std::string StandWith(const std::string& deviceAttributes, const std::string& inside) {
    return "<stand>\n<device type='10' number='1' " + deviceAttributes + ">\n" + inside +
           "<channel name='a' frequency='10'/></device></stand>";
}

ModemConfig Modem(const char* clock = "2014-05-06 10:15:30", const char* surfacing = "2014-05-20 12:00",
                  ModemConfig::Fault fault = ModemConfig::Fault::None, int lost = 2) {
    const auto config = parseStandConfig(StandWith("uart='true'", std::string("<modem clock='") + clock +
                                                                      "' surfacing='" + surfacing + "'/>\n"));
    EXPECT_TRUE(config);
    ModemConfig m = config ? config->devices[0].driver.modem : ModemConfig{};
    m.fault = fault;
    m.lost = lost;
    return m;
}

// The host's side of the line: a byte out, what came back.
struct Line {
    AcousticModem& modem;
    double now = 0;
    std::string Say(std::uint8_t byte) {
        modem.Take(byte, now);
        std::uint8_t got[64];
        const std::size_t n = modem.Give(got, sizeof got);
        return std::string(reinterpret_cast<char*>(got), n);
    }
    // Bytes out one after another; all that came back.
    std::string SayAll(std::initializer_list<int> bytes) {
        std::string all;
        for (int b : bytes) all += Say(static_cast<std::uint8_t>(b));
        return all;
    }
    // A read as the host makes it: 'R', then each byte sent back; the bytes it got.
    std::vector<int> Read() {
        std::vector<int> bytes;
        std::string reply = Say('R');
        if (reply.empty() || reply[0] != 'R') return {-1};
        for (std::string next = reply.substr(1); !next.empty();) {
            bytes.push_back(static_cast<std::uint8_t>(next[0]));
            next = Say(static_cast<std::uint8_t>(next[0]));
        }
        return bytes;
    }
};

TEST(ModemConfig, ReadsItsElementWithinItsBounds) {
    const auto config = parseStandConfig(StandWith(
        "uart='true'", "<modem clock='2014-05-06 10:15:30' surfacing='2014-05-20 12:00' fault='lost-byte' lost='5' seed='9'/>\n"));
    ASSERT_TRUE(config);
    const ModemConfig& m = config->devices[0].driver.modem;
    EXPECT_TRUE(m.present);
    EXPECT_TRUE(m.clockGiven);
    EXPECT_EQ(m.clock, (ModemTime{2014, 5, 6, 10, 15, 30}));
    EXPECT_EQ(m.surfacing, (ModemTime{2014, 5, 20, 12, 0, 0}));
    EXPECT_EQ(m.fault, ModemConfig::Fault::LostByte);
    EXPECT_EQ(m.lost, 5);
    EXPECT_EQ(m.seed, 9u);
    // A device without a modem has none.
    EXPECT_FALSE(parseStandConfig(StandWith("uart='true'", ""))->devices[0].driver.modem.present);

    const struct {
        const char* device;
        const char* modem;
        const char* reason;
    } refused[] = {
        {"", "<modem/>", "uart"},
        {"uart='true'", "<modem/><modem/>", "one modem"},
        {"uart='true'", "<modem clock='1999-12-31 23:59:59'/>", "clock"},
        {"uart='true'", "<modem clock='2256-01-01 00:00:00'/>", "clock"},
        {"uart='true'", "<modem clock='2014-02-30 10:00:00'/>", "clock"},
        {"uart='true'", "<modem clock='2014-05-06 24:00:00'/>", "clock"},
        {"uart='true'", "<modem clock='2014-05-06 10:15'/>", "clock"},
        {"uart='true'", "<modem clock='2014/05/06 10:15:30'/>", "clock"},
        {"uart='true'", "<modem surfacing='2014-05-20 12:00:00'/>", "surfacing"},
        {"uart='true'", "<modem surfacing='2014-05-20 12:60'/>", "surfacing"},
        {"uart='true'", "<modem fault='deaf'/>", "fault"},
        {"uart='true'", "<modem fault='lost-byte' lost='14'/>", "lost"},
        {"uart='true'", "<modem lost='0'/>", "lost"},
        {"uart='true'", "<modem seed='4294967296'/>", "seed"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.modem);
        std::string error;
        EXPECT_FALSE(parseStandConfig(StandWith(c.device, std::string(c.modem) + "\n"), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    }
}

TEST(AcousticModem, AReadGivesItsClockAndSurfacingByteByByteAsEachIsSentBack) {
    AcousticModem modem(Modem(), 0);
    Line line{modem};
    EXPECT_EQ(line.Read(), (std::vector<int>{30, 15, 10, 1, 6, 5, 14, 0, 12, 20, 5, 14}));
    // Its clock runs with the stand's: 90 s later, past the minute.
    line.now = 90.4;
    EXPECT_EQ(line.Read(), (std::vector<int>{0, 17, 10, 1, 6, 5, 14, 0, 12, 20, 5, 14}));
    // A byte sent back wrong ends the read; a command then is a command again.
    EXPECT_EQ(line.Say('R'), std::string("R\x00", 2));
    EXPECT_EQ(line.Say(99), "");
    EXPECT_EQ(line.Read().size(), 12u);
}

TEST(AcousticModem, SetsItsClockAndSurfacingFromTheBytesItEchoes) {
    AcousticModem modem(Modem(), 0);
    Line line{modem, 100};
    EXPECT_EQ(line.SayAll({'S', 15, 11, 4, 7, 6, 15, 'S'}), "S\x0F\x0B\x04\x07\x06\x0FS");
    EXPECT_EQ(line.SayAll({'A', 30, 8, 1, 7, 15}), "A\x1E\x08\x01\x07\x0F");
    line.now = 105;
    EXPECT_EQ(line.Read(), (std::vector<int>{5, 15, 11, 4, 7, 6, 15, 30, 8, 1, 7, 15}));

    // Times that are no real day are echoed and not taken; neither is a clock set not closed by 'S'.
    line.SayAll({'S', 0, 0, 1, 31, 2, 15, 'S'});
    line.SayAll({'A', 0, 25, 1, 1, 15});
    line.SayAll({'S', 0, 0, 1, 1, 1, 1, 'X'});
    const ModemTime clock = modem.Clock(105);
    EXPECT_EQ(clock, (ModemTime{2015, 6, 7, 11, 15, 5}));
    EXPECT_EQ(modem.Surfacing(), (ModemTime{2015, 7, 1, 8, 30, 0}));
}

TEST(AcousticModem, FaultsBendWhatItSends) {
    using Fault = ModemConfig::Fault;
    {
        AcousticModem modem(Modem("2014-05-06 10:15:30", "2014-05-20 12:00", Fault::NoEcho), 0);
        Line line{modem};
        EXPECT_EQ(line.SayAll({'R', 'S', 1}), "");
    }
    {
        AcousticModem modem(Modem("2014-05-06 10:15:30", "2014-05-20 12:00", Fault::WrongReply), 0);
        Line line{modem};
        EXPECT_EQ(line.Say('R'), "?");
        EXPECT_EQ(line.Say('S'), "?");
        EXPECT_EQ(line.Say(5), "");
    }
    {
        // The third byte of each exchange: a read's second data byte, a set's second echo.
        AcousticModem modem(Modem("2014-05-06 10:15:30", "2014-05-20 12:00", Fault::LostByte, 3), 0);
        Line line{modem};
        EXPECT_EQ(line.Read(), (std::vector<int>{30}));
        modem.Opened();
        EXPECT_EQ(line.SayAll({'S', 1, 2, 3}), "S\x01\x03");
    }
    {
        ModemConfig noisy = Modem("2014-05-06 10:15:30", "2014-05-20 12:00", Fault::Noise);
        AcousticModem a(noisy, 0), b(noisy, 0);
        Line la{a}, lb{b};
        const std::string reply = la.Say('R');
        EXPECT_EQ(reply.size(), 2u);
        EXPECT_NE(reply, std::string("R\x1E"));
        EXPECT_EQ(lb.Say('R'), reply);  // the same noise for the same seed
    }
}

TEST(AcousticModem, SleepsUntilResetAndIsDeafOffTheUart) {
    AcousticModem modem(Modem(), 0);
    Line line{modem};
    EXPECT_EQ(line.Say('E'), "E");
    EXPECT_TRUE(modem.asleep());
    EXPECT_EQ(line.Say('R'), "");
    modem.Restart();
    EXPECT_EQ(line.Read().size(), 12u);

    // What it had sent before the UART was switched away waits; nothing is heard meanwhile.
    modem.Take('R', 0);
    modem.Connect(false);
    EXPECT_EQ(line.Say('S'), "");
    modem.Connect(true);
    EXPECT_EQ(line.Say(30), std::string("R\x1E\x0F", 3));
    // A reset drops what it had not sent.
    modem.Restart();
    EXPECT_EQ(line.Say(0), "");
}

TEST(AcousticModem, WithoutAClockGivenItKeepsTheStandsWallTime) {
    ModemConfig m = Modem();
    m.clockGiven = false;
    AcousticModem modem(m, ModemEpochSeconds({2021, 12, 31, 23, 59, 50}));
    EXPECT_EQ(modem.Clock(15), (ModemTime{2022, 1, 1, 0, 0, 5}));
    EXPECT_EQ(ModemTimeAt(ModemEpochSeconds({2024, 2, 29, 1, 2, 3})), (ModemTime{2024, 2, 29, 1, 2, 3}));
}

}  // namespace
