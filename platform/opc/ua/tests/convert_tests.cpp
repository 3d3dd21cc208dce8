// Status codes as qualities and result codes, values between the two worlds.

#include <gtest/gtest.h>

#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/convert.h"

namespace ua = orv::opc::ua;
using orv::com::Variant;

// Checks the conversions between OPC UA and the COM side: status codes to quality bytes and
// HRESULTs, variants of one kind to the other, and item ids and endpoint texts to their parsed
// forms. The tests walk tables, and where a conversion has an inverse they feed the result back
// and expect the starting value. Narrower or unknown inputs that cannot make the round trip are
// checked on their own, with the error they give.
TEST(UaConvert, StatusCodesMapToQualities) {
    struct Case {
        std::uint32_t status;
        orv::opc::Quality quality;
    };
    // The upper 16 bits of a status hold severity and sub-code. In the quality, the top two bits
    // are the severity and the next four the sub-status: 0x40950000 gives 0x58, which is 0x40 for
    // uncertain plus 0x18. A sub-code without an entry falls back to the bare severity.
    const Case cases[] = {
        {0x00000000, 0xC0},  // Good
        {0x00960000, 0xD8},  // GoodLocalOverride
        {0x40000000, 0x40},  // Uncertain
        {0x40900000, 0x44},  // UncertainLastUsableValue
        {0x40930000, 0x50},  // UncertainSensorNotAccurate
        {0x40940000, 0x54},  // UncertainEngineeringUnitsExceeded
        {0x40950000, 0x58},  // UncertainSubNormal
        {0x80000000, 0x00},  // Bad
        {0x80890000, 0x04},  // BadConfigurationError
        {0x808A0000, 0x08},  // BadNotConnected
        {0x808B0000, 0x0C},  // BadDeviceFailure
        {0x808C0000, 0x10},  // BadSensorFailure
        {0x80050000, 0x18},  // BadCommunicationError
        {0x808D0000, 0x1C},  // BadOutOfService
        {0x80320000, 0x20},  // BadWaitingForInitialData
        {0x80340000, 0x00},  // an unknown Bad sub-code (BadNodeIdUnknown)
        {0x40910000, 0x40},  // an unknown Uncertain sub-code
        {0x002D0000, 0xC0},  // an unknown Good sub-code
        {0x808B0400, 0x0C},  // info bits do not change the sub-code's quality
        {0xC0000000, 0x00},  // the reserved severity counts as bad
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ua::QualityFromStatus(ua::StatusCode{c.status}), c.quality) << std::hex << c.status;
        // A listed quality written goes back to its own status.
        if ((c.status & 0xFFFF) == 0 && c.status != 0x80340000 && c.status != 0x40910000 && c.status != 0x002D0000 &&
            c.status != 0xC0000000) {
            // Several statuses share a quality, so the way back is checked only where it is
            // unique. 0x80340000 becomes 0x00, for example, and that returns as 0x80000000.
            // Statuses with info bits are left out by the test of the low 16 bits.
            EXPECT_EQ(ua::Code(ua::StatusFromQuality(c.quality)), c.status) << std::hex << c.status;
        }
    }
    // A quality of no status of its own takes its severity's; limit bits do not matter.
    EXPECT_EQ(ua::StatusFromQuality(0x14), ua::status::Bad);
    // 0xC3 is 0xC0 with both limit bits set.
    EXPECT_EQ(ua::StatusFromQuality(0xC3), ua::status::Good);
    EXPECT_EQ(ua::HresultFromStatus(ua::status::Good), orv::opc::S_OK);
    // The bad status keeps its bits as an HRESULT. Its top bit is set, which makes the HRESULT a
    // failure; the cast allows a comparison with the unsigned literal.
    EXPECT_EQ(static_cast<std::uint32_t>(ua::HresultFromStatus(ua::status::BadNotWritable)), 0x803B0000u);
    EXPECT_TRUE(orv::com::failed(ua::HresultFromStatus(ua::status::BadNotWritable)));
}

TEST(UaConvert, ValuesBothWays) {
    struct Case {
        ua::Variant ua;
        Variant com;
    };
    // Some types widen on the way to COM: SByte becomes a 16-bit integer, and UInt16 a 32-bit one,
    // since 60000 is above 32767. The casts to long long name the constructor's type whatever
    // std::int64_t is on the platform.
    const Case cases[] = {
        {ua::Variant::Of(true), Variant(true)},
        {ua::Variant::Of(std::int8_t(-5)), Variant(std::int16_t(-5))},
        {ua::Variant::Of(std::uint8_t(65)), Variant(std::uint8_t(65))},
        {ua::Variant::Of(std::int16_t(-300)), Variant(std::int16_t(-300))},
        {ua::Variant::Of(std::uint16_t(60000)), Variant(std::int32_t(60000))},
        {ua::Variant::Of(std::int32_t(-7)), Variant(std::int32_t(-7))},
        {ua::Variant::Of(std::uint32_t(4'000'000'000u)), Variant(std::uint32_t(4'000'000'000u))},
        {ua::Variant::Of(std::int64_t(-1) << 40), Variant(static_cast<long long>(std::int64_t(-1) << 40))},
        {ua::Variant::Of(std::uint64_t(1) << 63), Variant(static_cast<unsigned long long>(std::uint64_t(1) << 63))},
        {ua::Variant::Of(1.5f), Variant(1.5f)},
        {ua::Variant::Of(3.25), Variant(3.25)},
        {ua::Variant::Of(std::string("Тест")), Variant(std::string("Тест"))},
        // 2024-05-17 12:30 UTC as a FILETIME, and as days since 1899-12-30.
        {ua::Variant::Of(ua::DateTime{133'604'226'000'000'000}), Variant(45429.520833333336)},
    };
    for (const Case& c : cases) {
        Variant got;
        ASSERT_TRUE(ua::ToComVariant(c.ua, got)) << c.com.toDebugString();
        if (c.ua.type() == ua::BuiltinType::DateTime) {
            EXPECT_EQ(got.type(), orv::com::VT_R8);
            // The tolerance is in days: 1e-9 of a day is about 86 microseconds.
            EXPECT_NEAR(got.r8(), c.com.r8(), 1e-9);
        } else {
            EXPECT_EQ(got, c.com);
        }
        ua::Variant back;
        // The wanted type has to be passed in, because the COM value does not tell it: a 16-bit -5
        // may have been an SByte or an Int16. The false asks for a scalar.
        ASSERT_EQ(ua::FromComVariant(got, c.ua.type(), false, back), orv::opc::S_OK) << c.com.toDebugString();
        // A double near 45429 days steps by about 0.6 microseconds, and tick counts of this size
        // step by 16 once cast to double. The 100 ticks allowed are 10 microseconds.
        if (c.ua.type() == ua::BuiltinType::DateTime) {
            // A date in days keeps a time stamp to within a microsecond or so.
            EXPECT_NEAR(static_cast<double>(ua::Ticks(std::get<ua::DateTime>(back.scalar))),
                        static_cast<double>(ua::Ticks(std::get<ua::DateTime>(c.ua.scalar))), 100);
        } else {
            EXPECT_EQ(back, c.ua) << c.com.toDebugString();
        }
    }

    // Arrays of floats and of the integers up to 32 bits.
    ua::Variant floats;
    floats.isArray = true;
    floats.arrayType = ua::BuiltinType::Float;
    // The literals are floats because each element has to hold the type that arrayType names.
    floats.array = {1.0f, 2.5f};
    Variant got;
    ASSERT_TRUE(ua::ToComVariant(floats, got));
    EXPECT_EQ(got, Variant(orv::com::FloatArray{1.0f, 2.5f}));
    ua::Variant bytes;
    bytes.isArray = true;
    bytes.arrayType = ua::BuiltinType::Byte;
    bytes.array = {std::uint8_t(1), std::uint8_t(200)};
    ASSERT_TRUE(ua::ToComVariant(bytes, got));
    // Bytes arrive as an array of integers, and 200 stays positive.
    EXPECT_EQ(got, Variant(orv::com::IntArray{1, 200}));
    ua::Variant back;
    // Here got still holds the array converted just above; true asks for an array, and Byte
    // narrows the integers again.
    EXPECT_EQ(ua::FromComVariant(got, ua::BuiltinType::Byte, true, back), orv::opc::S_OK);
    EXPECT_EQ(back, bytes);
    // One element out of range, 300 against a maximum of 255, fails the whole array.
    EXPECT_EQ(ua::FromComVariant(Variant(orv::com::IntArray{1, 300}), ua::BuiltinType::Byte, true, back),
              orv::opc::OPC_E_RANGE);

    // What has no variant type, and what does not convert or fit.
    EXPECT_FALSE(ua::ToComVariant(ua::Variant::Of(ua::Box<ua::NodeId>(ua::NodeId::Numeric(0, 1))), got));
    // OPC_E_BADTYPE means there is no conversion between the types; OPC_E_RANGE, below, that the
    // number does not fit the wanted one.
    EXPECT_EQ(ua::FromComVariant(Variant("x"), ua::BuiltinType::Double, false, back), orv::opc::OPC_E_BADTYPE);
    EXPECT_EQ(ua::FromComVariant(Variant(300), ua::BuiltinType::Byte, false, back), orv::opc::OPC_E_RANGE);
    // A plain cast would turn -1 into 65535, so the sign has to be checked first.
    EXPECT_EQ(ua::FromComVariant(Variant(-1), ua::BuiltinType::UInt16, false, back), orv::opc::OPC_E_RANGE);
    // 200 would fit a Byte, but an SByte ends at 127.
    EXPECT_EQ(ua::FromComVariant(Variant(200), ua::BuiltinType::SByte, false, back), orv::opc::OPC_E_RANGE);
    EXPECT_EQ(ua::FromComVariant(Variant(1.5), ua::BuiltinType::NodeId, false, back), orv::opc::OPC_E_BADTYPE);
}

TEST(UaConvert, ItemIdsAndEndpoints) {
    // An item id that is not written as a node id becomes a string id in namespace 2.
    EXPECT_EQ(ua::NodeIdOfItem("Line1.Temp"), ua::NodeId::String(2, "Line1.Temp"));
    EXPECT_EQ(ua::NodeIdOfItem("ns=3;s=Pump.Speed"), ua::NodeId::String(3, "Pump.Speed"));
    EXPECT_EQ(ua::NodeIdOfItem("i=2258"), ua::NodeId::Numeric(0, 2258));
    // Text that starts like a node id but does not parse is refused, not taken as a plain name.
    EXPECT_EQ(ua::NodeIdOfItem("ns=x;s=y"), std::nullopt);

    struct Case {
        const char* text;
        const char* host;
        std::uint16_t port;
        const char* url;
    };
    // Without a port, 4840 is used. An URL with its scheme is kept as typed, even in capitals or
    // without a port, while a bare host gets both scheme and port added. The brackets of an IPv6
    // address stay in the URL but not in the host.
    const Case good[] = {
        {"opc.tcp://stand1:4841", "stand1", 4841, "opc.tcp://stand1:4841"},
        {"opc.tcp://stand1/UA/Server", "stand1", 4840, "opc.tcp://stand1/UA/Server"},
        {"OPC.TCP://10.0.0.5:48010/x", "10.0.0.5", 48010, "OPC.TCP://10.0.0.5:48010/x"},
        {"stand1:4842", "stand1", 4842, "opc.tcp://stand1:4842"},
        {"stand1", "stand1", 4840, "opc.tcp://stand1:4840"},
        {"[::1]:4843", "::1", 4843, "opc.tcp://[::1]:4843"},
    };
    for (const Case& c : good) {
        const auto e = ua::ParseEndpoint(c.text);
        // Stops the test here, since the lines below dereference the result.
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->host, c.host) << c.text;
        EXPECT_EQ(e->port, c.port) << c.text;
        EXPECT_EQ(e->url, c.url) << c.text;
    }
    // Ports run from 1 to 65535, a colon needs a number after it, and a path is accepted only
    // after a scheme.
    for (const char* bad : {"", "opc.tcp://", ":4840", "host:0", "host:65536", "host:x", "host:", "a b:1", "host/path"})
        EXPECT_FALSE(ua::ParseEndpoint(bad)) << bad;
}
