// Reading a time window of a signal archive record: layouts and values, the
// record's name, the header's least length, the window against the record's
// time, and archives that are damaged or hostile.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "components/io/common/signalarchive.h"
#include "components/io/tests/archive/archivetest.h"

using namespace archivetest;
using orv::io::ArchiveWindowRequest;
using orv::io::ReadArchiveWindow;

namespace {

class ArchiveWindow : public ::testing::Test {
protected:
    // Writes record `number` (header and samples) and reads `interval` s from 10:20:26 (the
    // record starts at 10:20:25.500 unless the header says otherwise).
    std::optional<std::size_t> Read(const std::string& header, const std::string& samples, double interval = 1,
                                    const std::string& time = "10:20:26", std::int64_t number = 1) {
        const std::string stem = orv::io::SignalArchiveName(number);
        folder.write(stem + ".anp", header);
        folder.write(stem + ".ana", samples);
        return ReadBack(interval, time, number);
    }
    std::optional<std::size_t> ReadBack(double interval, const std::string& time = "10:20:26",
                                        std::int64_t number = 1) {
        const ArchiveWindowRequest r{folder.path().string(), number, "18.12.2026", time, interval};
        return ReadArchiveWindow(r, y.data(), x.data(), &error);
    }
    ArchiveFolder folder;
    std::vector<float> y = std::vector<float>(orv::io::kMaxWindowSamples, -999.0f);
    std::vector<float> x = std::vector<float>(orv::io::kMaxWindowSamples, -999.0f);
    std::string error;
};

TEST_F(ArchiveWindow, EachLayoutGivesItsValues) {
    const std::vector<std::int32_t> ints = {100, -200, 0x7fffffff};
    const std::vector<std::int16_t> shorts = {static_cast<std::int16_t>(0x8000), 5, -7};
    const std::vector<float> floats = {1.25f, -2.5f, 1e-3f};
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        std::string samples;
        std::vector<float> values;
    };
    const Case cases[] = {
        // 32-bit integers: × ABSVOLT / GAIN / SENSE / AMPL + DC.
        {"i2 scaled", {{"FORMAT", "i2"}, {"ABSVOLT", "0.5"}, {"GAIN", "2"}, {"SENSE", "5"}, {"AMPL", "0.5"}, {"DC", "3"}},
         SampleBytes(ints), {13, -17, static_cast<float>(0x7fffffff * 0.1 + 3)}},
        // A factor of 0 divides by 1.
        {"i2 zero factors", {{"FORMAT", "i2"}, {"ABSVOLT", "2"}, {"GAIN", "0"}, {"SENSE", "0"}, {"AMPL", "0"}},
         SampleBytes(ints), {200, -400, static_cast<float>(0x7fffffff * 2.0)}},
        // Without ABSVOLT every value is DC.
        {"i2 without ABSVOLT", {{"FORMAT", "i2"}, {"ABSVOLT", ""}, {"DC", "-4.5"}}, SampleBytes(ints), {-4.5f, -4.5f, -4.5f}},
        // "FORMAT f2" is floats, not "f"; DC is added.
        {"f2", {{"FORMAT", "f2"}, {"DC", "1"}, {"GAIN", "10"}}, SampleBytes(floats), {2.25f, -1.5f, 1.001f}},
        // 16-bit layouts: the integers as they are, without scale or DC.
        {"i", {{"FORMAT", "i"}, {"ABSVOLT", "3"}, {"DC", "9"}}, SampleBytes(shorts), {-32768, 5, -7}},
        {"f", {{"FORMAT", "f"}, {"DC", "9"}}, SampleBytes(shorts), {-32768, 5, -7}},
        {"unknown code", {{"FORMAT", "q7"}}, SampleBytes(shorts), {-32768, 5, -7}},
        {"no FORMAT", {{"FORMAT", ""}}, SampleBytes(shorts), {-32768, 5, -7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three samples at 3 Hz from 10:20:25: a second.
        auto keys = c.keys;
        keys["FRQ"] = "3";
        keys["START"] = "10:20:25.000";
        const auto n = Read(ArchiveHeader(keys), c.samples, 1, "10:20:25");
        ASSERT_TRUE(n) << error;
        ASSERT_EQ(*n, 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(y[i], c.values[i]) << i;
        EXPECT_FLOAT_EQ(x[2], 2.0f / 3);
    }
}

TEST_F(ArchiveWindow, TheWindowStartsAtTheRequestedSecondOfTheRecord) {
    // START 10:20:25.500: its milliseconds do not count, 10:20:30 is 5 s in.
    ASSERT_TRUE(Read(ArchiveHeader(), SampleBytes(Ramp(20000)), 2, "10:20:30"));
    EXPECT_EQ(y[0], 5000.0f);
    EXPECT_EQ(y[1999], 6999.0f);
    EXPECT_EQ(y[2000], -999.0f);  // nothing beyond the window is written
    // X holds the seconds from the requested start, exact at every step.
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_FLOAT_EQ(x[1], 0.001f);
    EXPECT_FLOAT_EQ(x[1999], 1.999f);

    // 20 s recorded: a window ending at 10:20:45 (the record's end in whole
    // seconds) is read, one second more is not; nor a start before the record's.
    EXPECT_TRUE(ReadBack(15, "10:20:30"));
    EXPECT_FALSE(ReadBack(16, "10:20:30"));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ReadBack(1, "10:20:24"));
}

TEST_F(ArchiveWindow, AWindowOf500000SamplesIsRefused) {
    const auto header = ArchiveHeader({{"FRQ", "25000"}});
    EXPECT_FALSE(Read(header, SampleBytes(Ramp(25000 * 22)), 20));
    const auto n = ReadBack(19.99f);
    ASSERT_TRUE(n) << error;
    EXPECT_EQ(*n, 499750u);
    EXPECT_EQ(y[499749], static_cast<float>(25000 + 499749));
}

TEST_F(ArchiveWindow, NamesTheRecordByNumberAndNeedsFourteenLines) {
    EXPECT_EQ(orv::io::SignalArchiveName(7), "sig0007");
    EXPECT_EQ(orv::io::SignalArchiveName(12345), "sig12345");
    EXPECT_TRUE(Read(ArchiveHeader(), SampleBytes(Ramp(3000)), 1, "10:20:26", 10000));
    EXPECT_TRUE(fs::exists(folder.path() / "sig10000.anp"));

    // Fourteen lines in all read; thirteen hold no keys.
    std::string header = ArchiveHeader({{"TMI", ""}, {"FRL", ""}, {"FRH", ""}, {"CONVERT", ""}});
    EXPECT_EQ(orv::io::HeaderLineCount(header), 14u);
    EXPECT_TRUE(Read(header, SampleBytes(Ramp(3000))));
    header = ArchiveHeader({{"TMI", ""}, {"FRL", ""}, {"FRH", ""}, {"CONVERT", ""}, {"REFER", ""}});
    EXPECT_EQ(orv::io::HeaderLineCount(header), 13u);
    EXPECT_FALSE(Read(header, SampleBytes(Ramp(3000))));
    // A comment of 250 characters counts as three lines.
    EXPECT_EQ(orv::io::HeaderLineCount(std::string(250, 'x') + "\nCOMMENT\n"), 4u);
}

TEST_F(ArchiveWindow, AKeyCountsOnlyAtTheStartOfItsLine) {
    // A line that holds the letters of DC elsewhere sets no DC; of two DC lines the later wins.
    const std::string header = ArchiveHeader({{"DC", "2"}}, "DC 100 FRQ 7") + "CONVERT ADC 50\r\n";
    ASSERT_TRUE(Read(header, SampleBytes(Ramp(3000))));
    EXPECT_EQ(y[0], 1000.0f + 2);
    ASSERT_TRUE(Read(header + "DC 3\r\n", SampleBytes(Ramp(3000))));
    EXPECT_EQ(y[0], 1000.0f + 3);
}

TEST(ArchiveTime, DateAndTimeOfDayAsLocalSeconds) {
    const auto base = orv::io::ParseArchiveTime("18.12.2026", "10:20:30.000");
    ASSERT_TRUE(base);
    struct Case {
        const char* date;
        const char* time;
        std::optional<std::int64_t> fromBase;
    };
    const Case cases[] = {
        {" 18.12.2026\r\n", "10:20:30.000 \n", 0},
        {"18.12.2026", "10:20:25.500", -5},
        {"18.12.2026", "10:21:00.999", 30},
        {"19.12.2026", "10:20:30.000", 86400},
        {"18.13.2026", "10:20:30.000", std::nullopt},
        {"00.12.2026", "10:20:30.000", std::nullopt},
        {"18.12.1899", "10:20:30.000", std::nullopt},
        {"18.12.2026", "24:00:00.000", std::nullopt},
        {"18.12.2026", "10:60:00.000", std::nullopt},
        {"18.12.2026", "10:20:60.000", std::nullopt},
        {"", "10:20:30.000", std::nullopt},
        {"18.12.2026", "10:20", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        const auto t = orv::io::ParseArchiveTime(c.date, c.time);
        ASSERT_EQ(t.has_value(), c.fromBase.has_value());
        if (t) {
            EXPECT_EQ(*t - *base, *c.fromBase);
        }
    }
}

TEST_F(ArchiveWindow, DamagedArchivesAreRefusedWithTheirReason) {
    const std::string samples = SampleBytes(Ramp(3000));
    for (const char* frq : {"0", "-1", "NaN", "1e300", "inf", "abc"}) {
        SCOPED_TRACE(frq);
        EXPECT_FALSE(Read(ArchiveHeader({{"FRQ", frq}}), samples));
        EXPECT_FALSE(error.empty());
    }
    // A header of random bytes.
    std::string noise(4000, '\0');
    std::uint32_t seed = 7;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_FALSE(Read(noise, samples));
    // A data file of three bytes holds no sample: the record ends before the window.
    EXPECT_FALSE(Read(ArchiveHeader(), "abc"));
    // Date or time missing, an interval not above 0, no record.
    EXPECT_FALSE(Read(ArchiveHeader(), samples, 0));
    EXPECT_FALSE(Read(ArchiveHeader(), samples, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Read(ArchiveHeader(), samples, 1, ""));
    EXPECT_FALSE(ReadBack(1, "10:20:26", 2));
    EXPECT_FALSE(error.empty());
}

TEST_F(ArchiveWindow, AHugeSparseRecordIsReadWithinTheWindowOnly) {
    // 20 GB of floats at 1000 Hz: its last second, read without holding the rest.
    folder.write("sig0001.anp", ArchiveHeader({{"START", "00:00:00.000"}, {"DATE", "01.01.2026"}}));
    const fs::path data = folder.path() / "sig0001.ana";
    std::ofstream(data, std::ios::binary).put('\0');
    const std::uint64_t bytes = 20ull << 30;
    ASSERT_EQ(::truncate(data.c_str(), static_cast<off_t>(bytes)), 0);
    {
        std::fstream f(data, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(bytes - 4));
        const float last = 42.0f;
        f.write(reinterpret_cast<const char*>(&last), 4);
    }
    // The last whole second of the record.
    const double seconds = static_cast<double>(bytes / 4) / 1000.0;
    const auto end = static_cast<std::int64_t>(seconds);
    const auto start = *orv::io::ParseArchiveTime("01.01.2026", "00:00:00.000");
    std::time_t t = static_cast<std::time_t>(start + end - 1);
    std::tm local{};
    localtime_r(&t, &local);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%d.%m.%Y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    const ArchiveWindowRequest r{folder.path().string(), 1, date, time, 1};
    const auto n = ReadArchiveWindow(r, y.data(), x.data(), &error);
    ASSERT_TRUE(n) << error;
    EXPECT_EQ(*n, 1000u);
    EXPECT_EQ(y[0], 0.0f);
}

TEST_F(ArchiveWindow, AHeaderThatIsAFifoIsRefusedWithoutWaiting) {
    folder.write("sig0001.ana", SampleBytes(Ramp(3000)));
    ASSERT_EQ(::mkfifo((folder.path() / "sig0001.anp").c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return ReadBack(1); });
    // Waits for the answer, not for a time: a reader that opened the FIFO would never answer.
    ASSERT_EQ(read.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_FALSE(error.empty());
}

TEST_F(ArchiveWindow, AStopAskedForEndsTheRead) {
    std::stop_source stop;
    stop.request_stop();
    folder.write("sig0001.anp", ArchiveHeader());
    folder.write("sig0001.ana", SampleBytes(Ramp(3000)));
    const ArchiveWindowRequest r{folder.path().string(), 1, "18.12.2026", "10:20:26", 1};
    EXPECT_FALSE(ReadArchiveWindow(r, y.data(), x.data(), &error, stop.get_token()));
}

}  // namespace
