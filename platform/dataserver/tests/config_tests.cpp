/*
 * Feeds stand descriptions to the parser, the file loader and the validator, then checks either
 * the resulting StandConfig field by field or the text of the refusal. Accepted and refused inputs
 * often sit right on both sides of a limit, so changing a limit in config.h shows up here.
 * Refusals are matched by a fragment of the message, which leaves the wording free but fixes the
 * attribute, line or path that it must name. The full XML sample serves both the parser test and
 * the loader test, while smaller helpers build one-device or many-device stands around a single
 * value under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/dataserver/config.h"
#include "platform/dataserver/session.h"

namespace fs = std::filesystem;
using namespace orv::dataserver;

namespace {

// The raw string needs its own delimiter because the channel name "Удар (5)" contains a
// parenthesis followed by a quote, which would end a plain raw literal. The text starts right
// after the opening parenthesis because an XML declaration must be the very first thing in a
// document. Serials are written once in hexadecimal and once in decimal, so both notations are
// covered.
const char* kFullStand = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<stand configuration="7" buffer-size="4096">
  <device type="16" number="3" name="OrvM3 1001" serial="0x1001" digital-lines="8" digital-input="0x1F5" icp="true">
    <channel name="Вибрация" unit="м/с²" frequency="25000" kind="adc" max-level="50" min-level="-40"
             reference="0.001" dc-offset="0.25" sensitivity="10.2" file="vib.txt">
      <sine frequency="1000" amplitude="2" phase="90" offset="1"/>
    </channel>
    <channel name="Генератор" frequency="1000" kind="dac"/>
  </device>
  <device type="20" number="0" name="orvS6 1a2b" serial="6699">
    <channel name="Удар (5)" frequency="10000" kind="event-sensor" event-period="2.5" event-window="300">
      <sum><noise seed="9" amplitude="1" distribution="normal"/><square frequency="5" duty="0.1"/></sum>
    </channel>
    <channel name="Модуль" frequency="100" kind="sensor-module"><chirp from="1" to="5" period="4"/></channel>
  </device>
</stand>)xml";

TEST(StandConfig, ReadsDevicesChannelsAndSignals) {
    std::string error;
    auto c = parseStandConfig(kFullStand, &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->configurationNumber, 7);
    EXPECT_EQ(c->bufferSize, 4096);
    ASSERT_EQ(c->devices.size(), 2u);
    const DeviceConfig& m3 = c->devices[0];
    EXPECT_EQ(m3.type, 16);
    EXPECT_EQ(m3.number, 3);
    EXPECT_EQ(m3.name, "OrvM3 1001");
    EXPECT_EQ(m3.serial, 0x1001u);
    EXPECT_EQ(m3.digitalLines, 8);
    // 0x1F5 needs nine bits although the device has eight digital lines: the parser keeps the
    // value as written and does not mask it to the line count.
    EXPECT_EQ(m3.digitalInput, 0x1F5u);
    EXPECT_TRUE(m3.icp);
    ASSERT_EQ(m3.channels.size(), 2u);
    const ChannelConfig& v = m3.channels[0];
    EXPECT_EQ(v.name, "Вибрация");
    EXPECT_EQ(v.unit, "м/с²");
    EXPECT_EQ(v.frequency, 25000);
    EXPECT_EQ(v.kind, kKindAdc);
    EXPECT_EQ(v.maxLevel, 50);
    EXPECT_EQ(v.minLevel, -40);
    EXPECT_EQ(v.reference, 0.001);
    EXPECT_EQ(v.dcOffset, 0.25);
    EXPECT_EQ(v.sensitivity, 10.2);
    EXPECT_EQ(v.file, "vib.txt");
    EXPECT_EQ(v.signal.type, Signal::Type::Sine);
    EXPECT_DOUBLE_EQ(v.signal.phase, std::numbers::pi / 2);  // written in degrees
    // At sample 0 the sine is at its phase alone: offset 1 + amplitude 2 * sin(pi/2) = 3. A phase
    // left in degrees, or an offset dropped, would give another value.
    EXPECT_DOUBLE_EQ(v.signal.at(0, 25000), 3.0);
    EXPECT_EQ(m3.channels[1].kind, kKindDac);
    EXPECT_EQ(m3.channels[1].signal.at(5, 1000), 0.0);  // no signal element: zero

    const DeviceConfig& s6 = c->devices[1];
    EXPECT_EQ(s6.serial, 6699u);
    EXPECT_EQ(s6.channels[0].kind, kKindEventSensor);
    EXPECT_EQ(s6.channels[0].eventPeriod, 2.5);
    EXPECT_EQ(s6.channels[0].eventWindow, 300);
    // The parts of a sum keep document order, so parts[0] is the noise and carries the normal
    // flag.
    EXPECT_EQ(s6.channels[0].signal.parts.size(), 2u);
    EXPECT_TRUE(s6.channels[0].signal.parts[0].normal);
    EXPECT_EQ(s6.channels[1].kind, kKindSensorModule);
    EXPECT_EQ(s6.channels[1].signal.type, Signal::Type::Chirp);

    // Identifier: serial, device type, place on the device from 1.
    EXPECT_EQ(channelIdentifier(m3, 0), 0x10011001);
    // The serial 0x1001 fills the upper 16 bits, type 16 (0x10) the next byte and the place the
    // lowest byte, so index 1 gives 0x10011002. This packing is why a serial of 0x10000 or a type
    // of 300 cannot be represented.
    EXPECT_EQ(channelIdentifier(m3, 1), 0x10011002);
}

// Each entry is meant to be refused for one mistake only, so the fragment shows which check fired.
// When adding a case, keep the rest of its XML valid, or an earlier check may answer first.
TEST(StandConfig, RejectsBadFilesWithAReasonNamingThePlace) {
    struct Case {
        const char* xml;
        const char* reason;
    };
    // Some cases depend on two values together. The "identifier" pair differs in device number but
    // shares serial 5 and type 1, so both first channels would become 0x00050101. The event window
    // of 101 samples is refused because the buffer holds only 100. The nested sums are balanced,
    // so depth is the only reason left to refuse them.
    const Case cases[] = {
        {"<stand><device>", "not well-formed"},
        {"<rig/>", "<stand>"},
        {"<stand buffer-size='8'/>", "buffer-size"},
        {"<stand><channel name='x' frequency='1'/></stand>", "only <device>"},
        {"<stand><device><channel frequency='100'/></device></stand>", "needs a name"},
        {"<stand><device><channel name='a' frequency='fast'/></device></stand>", "frequency=\"fast\" is not a number"},
        {"<stand><device><channel name='a' frequency='0'/></device></stand>", "channel \"a\": frequency"},
        {"<stand><device><channel name='a' frequency='1e7'/></device></stand>", "frequency"},
        {"<stand><device><channel name='a' frequency='10' kind='relay'/></device></stand>", "unknown kind"},
        {"<stand><device><channel name='a' frequency='10'><wave/></channel></device></stand>", "unknown signal"},
        {"<stand><device><channel name='a' frequency='10'><sine/><sine/></channel></device></stand>", "one signal"},
        {"<stand><device><channel name='a' frequency='10'><square duty='2'/></channel></device></stand>", "duty"},
        {"<stand><device><channel name='a' frequency='10'><chirp period='0'/></channel></device></stand>", "period"},
        {"<stand><device><channel name='a' frequency='10'><noise distribution='pink'/></channel></device></stand>",
         "distribution"},
        {"<stand><device type='300'/></stand>", "type"},
        {"<stand><device serial='0x10000'/></stand>", "serial"},
        {"<stand><device digital-lines='33'/></stand>", "digital-lines"},
        {"<stand><device icp='maybe'/></stand>", "icp"},
        {"<stand><device type='1' number='2'/><device type='1' number='2'/></stand>", "same type and number"},
        {"<stand><device type='1' number='1' serial='5'><channel name='a' frequency='1'/></device>"
         "<device type='1' number='2' serial='5'><channel name='b' frequency='1'/></device></stand>",
         "identifier"},
        {"<stand><device><channel name='e' frequency='10' kind='event-sensor' event-period='0'/></device></stand>",
         "event-period"},
        {"<stand buffer-size='100'><device><channel name='e' frequency='10' kind='event-sensor' event-window='101'/>"
         "</device></stand>",
         "event-window"},
        {"<stand><device><channel name='a' frequency='10'><sum><sum><sum><sum><sum><sum><sum><sum><sum><sine/>"
         "</sum></sum></sum></sum></sum></sum></sum></sum></sum></channel></device></stand>",
         "nested"},
        {"<stand><device gains='1 0 10'/></stand>", "gains must list numbers above 0"},
        {"<stand><device adc-rates='1000 fast'/></stand>", "adc-rates"},
        {"<stand><device meter-settings='00FF'/></stand>", "144 hexadecimal digits"},
        {"<stand><device><channel name='a' frequency='10' calibration='1'/></device></stand>", "calibration"},
        {"<stand><device><channel name='a' frequency='10' enabled='perhaps'/></device></stand>", "enabled"},
    };
    // The error string is new for each case, so a message left by the previous one cannot satisfy
    // the search. EXPECT rather than ASSERT lets the remaining cases run after a failure.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseStandConfig(c.xml, &error)) << c.xml;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.xml << "\n  gave: " << error;
    }
}

TEST(StandConfig, ReadsWhatTheDriverLibraryAnswers) {
    // Two digits make one byte: 4 + 140 = 144 digits give 72 bytes, of which the first two are 1
    // and 2. Distinct leading bytes reveal a swapped digit or byte order.
    const std::string hex = "0102" + std::string(140, '0');
    const auto config = parseStandConfig(
        "<stand><device type='12' adc-rates='1000 48000' adc-rate='48000' gains=' 1 10  100 ' adc-bits='24' "
        "uart='true' attenuation='2' measured-value='94' meter-settings='" + hex + "'>"
        "<channel name='a' frequency='10' gain='10' enabled='false' calibration='1.5 -0.25'/>"
        "<channel name='b' frequency='10'/></device></stand>");
    ASSERT_TRUE(config);
    const DeviceConfig& d = config->devices[0];
    EXPECT_EQ(d.driver.adcRates, (std::vector<double>{1000, 48000}));
    // The attribute was written with leading, doubled and trailing spaces, none of which may
    // produce an empty entry.
    EXPECT_EQ(d.driver.gains, (std::vector<double>{1, 10, 100}));
    EXPECT_TRUE(d.driver.dacRates.empty());
    EXPECT_EQ(d.driver.adcRate, 48000);
    EXPECT_EQ(d.driver.adcBits, 24);
    EXPECT_TRUE(d.driver.uart);
    EXPECT_EQ(d.driver.attenuation, 2);
    EXPECT_TRUE(d.driver.hasMeasuredValue);
    EXPECT_EQ(d.driver.measuredValue, 94.0f);
    ASSERT_TRUE(d.driver.hasMeterSettings);
    EXPECT_EQ(d.driver.meterSettings[0], 1);
    EXPECT_EQ(d.driver.meterSettings[1], 2);
    EXPECT_EQ(d.channels[0].driver.gain, 10);
    EXPECT_FALSE(d.channels[0].driver.enabled);
    // The calibration attribute holds the coefficient first and the offset second.
    EXPECT_EQ(d.channels[0].driver.calibrationCoefficient, 1.5);
    EXPECT_EQ(d.channels[0].driver.calibrationOffset, -0.25);
    // A channel that says nothing: gain 1, enabled, calibration 1 and 0.
    EXPECT_EQ(d.channels[1].driver.gain, 1);
    EXPECT_TRUE(d.channels[1].driver.enabled);
    EXPECT_EQ(d.channels[1].driver.calibrationCoefficient, 1);
    // A list longer than a device may offer is refused.
    std::string longList;
    // Counting starts at 1 because a gain of 0 is refused for its value, which would hide the
    // length check. The loop writes exactly one entry more than the limit.
    for (int i = 1; i <= kMaxDriverListEntries + 1; ++i) longList += std::to_string(i) + " ";
    std::string error;
    EXPECT_FALSE(parseStandConfig("<stand><device gains='" + longList + "'/></stand>", &error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

// One device holding the channels, each a line of its own.
std::string standOf(const std::string& channels, const std::string& standAttributes = {}) {
    return "<stand" + standAttributes + ">\n<device type='20' number='1' serial='0x1a2b'>\n" + channels +
           "</device>\n</stand>\n";
}

// A valid channel precedes the one under test, so the reported line must be that of the faulty
// element and not of the device or its first channel.
TEST(StandConfig, ValuesOutOfRangeAreRefusedWithTheirLine) {
    const std::string good = "<channel name='g' frequency='100'/>\n";
    // At 10000 Hz a period of 0.0001 s is exactly one sample and is accepted, while 0.00009 s is
    // 0.9 of a sample and is refused. The upper limit is 1000000 s, inclusive.
    auto event = [](const char* period) {
        return std::string("<channel name='e' frequency='10000' kind='event-sensor' event-window='10' event-period='") +
               period + "'/>\n";
    };
    // Seeds are passed as text because several of them do not fit a signed 64-bit integer. The
    // accepted decimal range runs from -2^63 to 2^63 - 1. One sign at most is allowed, and it must
    // be a minus, which may also stand before a hexadecimal value.
    auto noise = [](const char* seed) {
        return std::string("<channel name='n' frequency='10'><noise seed='") + seed + "'/></channel>\n";
    };
    const struct {
        std::string channel;  // on line 4, after a good one on line 3
        const char* reason;   // empty: accepted
    } cases[] = {
        {event("1e300"), "event-period"},
        {event("1e-15"), "event-period"},
        {event("5e-324"), "event-period"},
        {event("0.0001"), ""},  // one sample apart
        {event("0.00009"), "event-period"},
        {event("1000000"), ""},
        {event("1000001"), "event-period"},
        {noise("-9223372036854775808"), ""},
        {noise("9223372036854775807"), ""},
        {noise("--9223372036854775808"), "seed"},
        {noise("-9223372036854775809"), "seed"},
        {noise("18446744073709551616"), "seed"},
        {noise("-0x8000000000000000"), ""},
        {noise("+5"), "seed"},
        {"<channel name='f' frequency='0.0009'/>\n", "frequency"},
        {"<channel name='f' frequency='1000001'/>\n", "frequency"},
        {"<channel name='f' frequency='10'><sine frequency='2e9'/></channel>\n", "frequency"},
        {"<channel name='f' frequency='10'><chirp period='1e10'/></channel>\n", "period"},
        {"<channel name='f' frequency='10'><sum>" + [] {
             std::string terms;
             for (int i = 0; i < kMaxSignalTerms; ++i) terms += "<constant/>";
             return terms;
         }() + "</sum></channel>\n",
         "terms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        std::string error;
        const auto config = parseStandConfig(standOf(good + c.channel), &error);
        // An empty reason marks a value that must be accepted, so there is no message to examine.
        if (!*c.reason) {
            EXPECT_TRUE(config) << error;
            continue;
        }
        EXPECT_FALSE(config);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the line number.
        EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
    }
    auto seeded = parseStandConfig(standOf(noise("-9223372036854775808")));
    ASSERT_TRUE(seeded);
    // The seed is stored unsigned: -2^63 keeps its bit pattern and becomes 0x8000000000000000.
    EXPECT_EQ(seeded->devices[0].channels[0].signal.seed, 0x8000000000000000ull);
}

// The budget applies to the sum over all devices, so a stand can be refused although each device
// respects its own channel limit.
TEST(StandConfig, TheBuffersOfAllChannelsStayWithinTheMemoryBudget) {
    // Four devices of 250 channels: 1000 buffers.
    auto stand = [](int devices, int perDevice, int bufferSize) {
        std::string xml = "<stand buffer-size='" + std::to_string(bufferSize) + "'>";
        for (int d = 0; d < devices; ++d) {
            // All devices share type 16, so both number and serial must differ between them, or
            // the duplicate checks would refuse the stand before its memory is considered.
            xml += "<device type='16' number='" + std::to_string(d) + "' serial='" + std::to_string(d + 1) + "'>";
            // The channels all bear the same name, which the parser accepts: a name need not be
            // unique on a device.
            for (int c = 0; c < perDevice; ++c) xml += "<channel name='c' frequency='1'/>";
            xml += "</device>";
        }
        return xml + "</stand>";
    };
    // The cast comes first so that the multiplication is done in 64 bits.
    const std::uint64_t perChannel = std::uint64_t(kMaxBufferSize) * sizeof(float);
    // Division rounds down, so fit channels of the largest buffer stay within the budget and one
    // more exceeds it. The next checks also need fit to be no larger than kMaxChannelsPerDevice.
    const int fit = int(kStandMemoryBudget / perChannel);
    std::string error;
    EXPECT_FALSE(parseStandConfig(stand(4, 250, kMaxBufferSize), &error));
    EXPECT_NE(error.find("MB"), std::string::npos) << error;
    EXPECT_TRUE(parseStandConfig(stand(1, fit, kMaxBufferSize), &error)) << error;
    EXPECT_FALSE(parseStandConfig(stand(1, fit + 1, kMaxBufferSize), &error));
    // The same 1000 channels pass with small buffers: 1000 * 16 samples * 4 bytes is only 64000
    // bytes, so the earlier refusal was due to size and not to the channel count.
    EXPECT_TRUE(parseStandConfig(stand(4, 250, 16), &error)) << error;
    // Small buffers keep memory out of the way here, so the per-device channel limit is what
    // answers.
    EXPECT_FALSE(parseStandConfig(stand(1, kMaxChannelsPerDevice + 1, 16), &error));
    EXPECT_NE(error.find("at most"), std::string::npos) << error;

    // A configuration made in code is held to the same budget.
    StandConfig made;
    made.bufferSize = kMaxBufferSize;
    for (int d = 0; d < 4; ++d) {
        DeviceConfig& device = made.devices.emplace_back();
        device.number = d;
        // Number and serial vary per device for the same reason as in the XML above: the validator
        // must get as far as the memory check.
        device.serial = std::uint32_t(d);
        ChannelConfig channel;
        channel.name = "c";
        channel.frequency = 1;
        device.channels.assign(250, channel);
    }
    // The validator returns its reason as a string instead of filling an error argument.
    EXPECT_NE(validateStandConfig(made).find("MB"), std::string::npos);
}

// The built-in XML is parsed explicitly first, so a mistake in it is reported with its reason
// before builtIn() is used. The stand must keep at least one channel of every kind counted below.
TEST(StandConfig, ShippedStandIsValidAndUsable) {
    std::string error;
    auto c = parseStandConfig(StandConfig::builtInXml(), &error);
    ASSERT_TRUE(c) << error;
    const StandConfig b = StandConfig::builtIn();
    ASSERT_EQ(b.devices.size(), c->devices.size());
    int adc = 0, dac = 0, module = 0, event = 0;
    for (const auto& d : b.devices)
        for (const auto& ch : d.channels) {
            // Each comparison adds 1 or 0, so a channel raises only the counter of its own kind.
            adc += ch.kind == kKindAdc;
            dac += ch.kind == kKindDac;
            module += ch.kind == kKindSensorModule;
            event += ch.kind == kKindEventSensor;
        }
    EXPECT_GT(adc, 0);
    EXPECT_GT(dac, 0);
    EXPECT_GT(module, 0);
    EXPECT_GT(event, 0);
}

TEST(StandConfig, LoadsFromAFileAndNamesTheFileOnError) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("corvane-stand-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path good = dir / "stand.xml";
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before the loader opens it.
    std::ofstream(good) << kFullStand;
    std::string error;
    auto c = loadStandConfig(good, &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->devices.size(), 2u);

    const fs::path bad = dir / "bad.xml";
    std::ofstream(bad) << "<stand><device type='x'/></stand>";
    EXPECT_FALSE(loadStandConfig(bad, &error));
    // A refusal from a file must carry both the file name and the parser's own reason.
    EXPECT_NE(error.find("bad.xml"), std::string::npos) << error;
    EXPECT_NE(error.find("type"), std::string::npos) << error;

    EXPECT_FALSE(loadStandConfig(dir / "missing.xml", &error));
    EXPECT_NE(error.find("missing.xml"), std::string::npos) << error;

    // Files that are no stand: refused at once, without reading them.
    const fs::path fifo = dir / "fifo.xml";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The loader therefore has to look at the kind of file before a blocking open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = dir / "big.xml";
    std::ofstream(big) << "<stand>";
    // Growing the file by resizing puts it one byte over the limit without writing that much data.
    fs::resize_file(big, kMaxStandFileBytes + 1);
    // The four paths cover different traps: a FIFO that would block, a device that never ends, a
    // regular file that is too large, and a directory.
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), big, dir}) {
        SCOPED_TRACE(path.string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(loadStandConfig(path, &error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        // The time limit catches a loader that reads a lot before refusing. One that blocks on the
        // FIFO would never reach this line and would show up as a hanging test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    fs::remove_all(dir);
}

}  // namespace
