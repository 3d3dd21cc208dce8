// The archive protocol's packets byte for byte, the signal record both ways,
// and the sample format between its text and its flags.
#include <ctime>
#include <initializer_list>

#include "components/network/tests/network_testing.h"

namespace {

using namespace orv::archive;
using network_test::Bytes;

// Little-endian bytes of an integer, for writing the expected packets by hand.
void PutLe(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void PutBytes(Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t x : bytes) b[at++] = x;
}

TEST(ArchiveProtocol, SignalRequestIsTheHandMadePacket) {
    std::tm local{};
    local.tm_year = 2013 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 1;
    local.tm_hour = 10;
    local.tm_isdst = -1;
    const std::int64_t start = std::mktime(&local);
    ASSERT_NE(start, -1);

    Bytes expected(352, 0);
    PutBytes(expected, 0, {0x60, 0x01, 0x00, 0x00});   // 352
    PutBytes(expected, 4, {0x03, 0xbb, 0xbb, 0x30});   // the signal request's tag
    PutBytes(expected, 12, {0xff, 0xff, 0xff, 0xff});  // -1
    PutBytes(expected, 24, {0xCA, 0xE0, 0xED, 0xE0, 0xEB, 0x20, 0x31});  // "Канал 1" in CP1251
    PutLe(expected, 24 + 200, std::uint64_t(start), 8);
    PutBytes(expected, 24 + 208, {0, 0, 0, 0, 0, 0, 0x4E, 0x40});  // 60.0
    PutBytes(expected, 24 + 216, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF});  // -1.0
    PutBytes(expected, 24 + 224, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});  // A 1.0, B 0.0
    for (std::size_t i : {0u, 3u, 4u, 5u}) PutBytes(expected, 24 + 240 + 4 * i, {0, 0, 0x80, 0x3F});  // 1, 0, 0, 1, 1, 1, 0, 0
    PutBytes(expected, 24 + 312, {0x20, 0x05, 0, 0});                // "f2" and "ско"
    PutBytes(expected, 24 + 320, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F});  // 0.5

    const ArchiveSignalInfo request = SignalRequestInfo("Канал 1", start, 60.0, Averaging::Rms, 0.5);
    EXPECT_EQ(BuildSignalRequest(request), expected);
}

TEST(ArchiveProtocol, SmallPacketsAndTheRelayFrame) {
    EXPECT_EQ(BuildListRequest(7), (Bytes{12, 0, 0, 0, 0x02, 0xbb, 0xbb, 0x20, 7, 0, 0, 0}));
    EXPECT_EQ(BuildProbe(), (Bytes{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const Bytes inner = BuildListRequest(0x01020304);
    const Bytes frame = BuildRelayFrame({10, 1, 2, 3}, inner);
    Bytes expected{28, 0, 0, 0, 0x05, 0xbb, 0xbb, 0x50, 0, 0, 0, 0, 10, 1, 2, 3};
    expected.insert(expected.end(), inner.begin(), inner.end());
    EXPECT_EQ(frame, expected);
}

TEST(ArchiveProtocol, FormatTextAndFlags) {
    struct Case {
        const char* text;
        std::uint32_t flags;
        const char* back;
    } cases[] = {
        {"f", 0x110, "f"},  {"f2", 0x120, "f2"}, {"i1", 0x010, "i"}, {"F4", 0x140, "f4"},
        {"i4", 0x040, "i4"}, {"", 0x010, "i"},   {"x", 0x010, "i"},  {"f9", 0x190, "f9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatToFlags(c.text), c.flags);
        EXPECT_EQ(FlagsToFormat(c.flags), c.back);
    }
    // Flags as a server may send them: digit 0 in floating point is "f2";
    // bits 0 to 3 round the digit up; the averaging bits do not count.
    struct Back {
        std::uint32_t flags;
        const char* format;
    } backs[] = {{0x100, "f2"}, {0x000, "i"}, {0x121, "f3"}, {0x10F, "f"}, {0x1F1, "f16"}, {0x1520, "f2"}, {0x030, "i3"}};
    for (const Back& b : backs) {
        SCOPED_TRACE(b.flags);
        EXPECT_EQ(FlagsToFormat(b.flags), b.format);
    }
}

TEST(ArchiveProtocol, RecordCarriesEveryWireFieldBothWays) {
    ArchiveSignalInfo info;
    info.title = "never sent";
    info.tagA = 5;
    info.extra = {1, 2, 3, 4};
    info.name = "Датчик давления №3";
    info.text = "ед. изм.: кПа";
    info.start = 1359698400;
    info.duration = 12.5;
    info.frequency = 2048.0;
    info.paramA = 0.25;
    info.paramB = -3.0;
    info.params = {8, 7, 6, 5, 4, 3, 2, 1};
    info.format = "i4";
    info.averageMax = true;
    info.interval = 0.125;

    Bytes bytes(kRecordSize);
    ToRecord(info).Write(std::span<std::uint8_t, kRecordSize>(bytes.data(), kRecordSize));
    EXPECT_EQ(bytes[312], 0x40);  // "i4"
    EXPECT_EQ(bytes[313], 0x08);  // "максимум"
    const ArchiveSignalInfo back =
        FromRecord(ArchiveSignalRecord::Read(std::span<const std::uint8_t, kRecordSize>(bytes.data(), kRecordSize)));

    ArchiveSignalInfo expected = info;  // what does not travel comes back as the default
    expected.title.clear();
    expected.tagA = 0;
    expected.extra = {};
    EXPECT_EQ(back, expected);

    // Each averaging to its own bit and back.
    struct Case {
        Averaging averaging;
        std::uint32_t bit;
    } cases[] = {{Averaging::None, 0}, {Averaging::Mean, 0x200}, {Averaging::Rms, 0x400}, {Averaging::Max, 0x800}, {Averaging::Min, 0x1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.averaging));
        const ArchiveSignalInfo request = SignalRequestInfo("c", 0, 1, c.averaging, 0.5);
        EXPECT_EQ(ToRecord(request).flags, 0x120 | c.bit);
        EXPECT_EQ(FromRecord(ToRecord(request)), request);
    }
}

TEST(ArchiveProtocol, TextsAreCutToTheirFieldsInTheCodePage) {
    std::string name;
    for (int i = 0; i < 250; ++i) name += "Ж";
    ArchiveSignalInfo info;
    info.name = name;
    info.text = std::string(60, 't');
    const ArchiveSignalRecord record = ToRecord(info);
    for (int i = 0; i < 199; ++i) ASSERT_EQ(std::uint8_t(record.name[std::size_t(i)]), 0xC6) << i;
    EXPECT_EQ(record.name[199], '\0');
    EXPECT_EQ(record.text[38], 't');
    EXPECT_EQ(record.text[39], '\0');

    const ArchiveSignalInfo back = FromRecord(record);
    std::string cut;
    for (int i = 0; i < 199; ++i) cut += "Ж";
    EXPECT_EQ(back.name, cut);
    EXPECT_EQ(back.text, std::string(39, 't'));

    // A field a server filled to its end has no NUL: 199 bytes of it are read.
    ArchiveSignalRecord full;
    full.name.fill('A');
    full.text.fill('B');
    EXPECT_EQ(FromRecord(full).name, std::string(199, 'A'));
    EXPECT_EQ(FromRecord(full).text, std::string(39, 'B'));

    // A character the code page lacks travels as '?'.
    info.name = "Канал ✓";
    EXPECT_EQ(FromRecord(ToRecord(info)).name, "Канал ?");
}

}  // namespace
