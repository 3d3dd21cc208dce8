// The binary encoding: every built-in type through encoder and decoder, the
// bytes of the common ones as the wire has them, and the decoder's bounds.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/opc/ua/codec.h"
#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/tests/uatest.h"

namespace ua = orv::opc::ua;
using uatest::Bytes;

namespace {

// Sends values through ua::Encode and ua::DecodeAll and compares what comes back, pins the exact
// bytes of a few of them, and feeds hand-built malformed input to the decoder to see which status
// it fails with. Hex and PutI32 build that input byte by byte, and DecodeStatus reduces a decode
// to one status, so that accepted and refused input can share a table. The last test leaves the
// wire aside and parses node ids from their text form.
Bytes Hex(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// The input is read as a Variant, so the first byte of each case is a type byte. Only DecodeError
// becomes a status; another exception, such as a failed allocation, passes through to the test.
ua::StatusCode DecodeStatus(const Bytes& bytes) {
    try {
        ua::DecodeAll<ua::Variant>(bytes);
        return ua::status::Good;
    } catch (const ua::DecodeError& e) {
        return e.status();
    }
}

// Copies the integer as the host stores it, which matches the wire's little-endian order on a
// little-endian host.
void PutI32(Bytes& b, std::int32_t v) {
    std::uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}

}  // namespace

TEST(UaCodec, EveryBuiltinTypeComesBackAsItWent) {
    ua::DiagnosticInfo inner;
    // The mask says which members go on the wire, so it has to name the ones set below; a member
    // set without its bit would be lost and the comparison would fail.
    inner.mask = ua::DiagnosticInfo::kAdditionalInfo | ua::DiagnosticInfo::kInnerStatusCode;
    inner.additionalInfo = "deeper";
    inner.innerStatusCode = ua::status::BadTimeout;
    ua::DiagnosticInfo diag;
    diag.mask = ua::DiagnosticInfo::kSymbolicId | ua::DiagnosticInfo::kNamespaceUri | ua::DiagnosticInfo::kLocale |
                ua::DiagnosticInfo::kLocalizedText | ua::DiagnosticInfo::kInnerDiagnosticInfo;
    diag.symbolicId = 1;
    diag.namespaceUri = 2;
    diag.locale = 3;
    diag.localizedText = 4;
    // A nested DiagnosticInfo with a different mask makes the decoder recurse and then return to
    // the outer one.
    diag.inner.push_back(inner);
    ua::DataValue dv;
    // All six bits, one for each of the members set below.
    dv.mask = 0x3F;
    dv.value = ua::Variant::Of(2.5);
    dv.status = ua::status::UncertainSubNormal;
    dv.sourceTimestamp = ua::DateTime{133'000'000'000'000'000};
    dv.sourcePicoseconds = 7;
    // One tick later than the source time stamp, and with other picoseconds, so a decoder that
    // swaps source and server is caught.
    dv.serverTimestamp = ua::DateTime{133'000'000'000'000'001};
    dv.serverPicoseconds = 9;
    ua::NodeId guidId;
    guidId.ns = 3;
    guidId.kind = ua::NodeId::Kind::Guid;
    guidId.guid = *orv::com::Guid::parse("{72962B91-FA75-4AE6-8D28-B404DC7DAF63}");
    ua::NodeId opaque;
    opaque.ns = 4;
    opaque.kind = ua::NodeId::Kind::Opaque;
    // The length is given because the text starts with a zero byte; without it the string would
    // end up empty.
    opaque.text = std::string("\0\1\2", 3);

    // The explicit types pick the alternative of Scalar. Several values sit where a wrong width or
    // sign would show: 4,000,000,000 is above the Int32 maximum and 18,000,000,000,000,000,000
    // above that of Int64. The node ids cover each kind of identifier, and 70000 is too large for
    // the two-byte number of the short form.
    const std::vector<ua::Scalar> scalars{
        true,
        std::int8_t(-5),
        std::uint8_t(250),
        std::int16_t(-30000),
        std::uint16_t(60000),
        std::int32_t(-7),
        std::uint32_t(4'000'000'000u),
        std::int64_t(-9'000'000'000'000LL),
        std::uint64_t(18'000'000'000'000'000'000ULL),
        1.25f,
        3.25,
        std::string("Тест"),
        ua::DateTime{132'000'000'000'000'000},
        guidId.guid,
        ua::ByteString{std::string("\xFF\x00\x01", 3)},
        ua::XmlElement{"<a/>"},
        ua::Box<ua::NodeId>(ua::NodeId::Numeric(0, 85)),
        ua::Box<ua::NodeId>(ua::NodeId::Numeric(2, 70000)),
        ua::Box<ua::NodeId>(ua::NodeId::String(2, "Line1.Temp")),
        ua::Box<ua::NodeId>(guidId),
        ua::Box<ua::NodeId>(opaque),
        ua::Box<ua::ExpandedNodeId>(ua::ExpandedNodeId{ua::NodeId::Numeric(1, 5), "urn:x", 3}),
        ua::status::BadNotWritable,
        ua::Box<ua::QualifiedName>(ua::QualifiedName{2, "Temp"}),
        ua::Box<ua::LocalizedText>(ua::LocalizedText{"ru", "Температура"}),
        ua::Box<ua::ExtensionObject>(ua::ExtensionObject{ua::NodeId::Numeric(0, 321), ua::ExtensionObject::kBinary, "xyz"}),
        ua::Box<ua::DataValue>(dv),
        ua::Box<ua::Variant>(ua::Variant::Of(std::int32_t(1))),
        ua::Box<ua::DiagnosticInfo>(diag),
    };
    for (const ua::Scalar& s : scalars) {
        ua::Variant v;
        v.scalar = s;
        const Bytes wire = ua::Encode(v);
        EXPECT_EQ(ua::DecodeAll<ua::Variant>(wire), v) << "built-in type " << s.index();
        // The same value as a two-by-two array.
        ua::Variant a;
        a.isArray = true;
        // The type is written once for the whole array, not with each element, so it must agree
        // with the scalars put in below.
        a.arrayType = ua::TypeOf(s);
        a.array = {s, s, s, s};
        // The product has to equal the element count, here 2 x 2 = 4; the bounds test below has a
        // mismatch refused.
        a.dimensions = {2, 2};
        EXPECT_EQ(ua::DecodeAll<ua::Variant>(ua::Encode(a)), a) << "array of built-in type " << s.index();
    }
}

TEST(UaCodec, CommonValuesHaveTheWiresBytes) {
    // Double 3.25, String "Тест" in UTF-8, Boolean true, the node ids' short forms.
    EXPECT_EQ(ua::Encode(ua::Variant::Of(3.25)), Hex({11, 0, 0, 0, 0, 0, 0, 0x0A, 0x40}));
    // Type 12, then the length in bytes, not letters: four Cyrillic letters of two bytes each make
    // 8.
    EXPECT_EQ(ua::Encode(ua::Variant::Of(std::string("Тест"))),
              Hex({12, 8, 0, 0, 0, 0xD0, 0xA2, 0xD0, 0xB5, 0xD1, 0x81, 0xD1, 0x82}));
    EXPECT_EQ(ua::Encode(ua::Variant::Of(true)), Hex({1, 1}));
    // Form 0 has no namespace, so it serves only namespace 0 and numbers up to 255.
    EXPECT_EQ(ua::Encode(ua::NodeId::Numeric(0, 85)), Hex({0, 85}));
    // Form 1 has one byte of namespace and two of number: 1000 is 0x03E8, low byte first.
    EXPECT_EQ(ua::Encode(ua::NodeId::Numeric(2, 1000)), Hex({1, 2, 0xE8, 0x03}));
    // 631 is 0x0277 and does not fit one byte, so namespace 0 needs form 1 as well.
    EXPECT_EQ(ua::Encode(ua::NodeId::Numeric(0, 631)), Hex({1, 0, 0x77, 0x02}));
    // Form 3 has a two-byte namespace, then a string with its four-byte length.
    EXPECT_EQ(ua::Encode(ua::NodeId::String(2, "A")), Hex({3, 2, 0, 1, 0, 0, 0, 'A'}));
    // A null string reads as empty; an absent array as none.
    EXPECT_EQ(ua::DecodeAll<std::string>(Hex({0xFF, 0xFF, 0xFF, 0xFF})), "");
    EXPECT_TRUE(ua::DecodeAll<std::vector<std::int32_t>>(Hex({0xFF, 0xFF, 0xFF, 0xFF})).empty());
}

TEST(UaCodec, ServiceMessagesComeBackAsTheyWent) {
    ua::ReadRequest read;
    read.header.authenticationToken = ua::NodeId::Numeric(1, 99);
    read.header.requestHandle = 42;
    read.maxAge = 0;
    read.timestampsToReturn = ua::TimestampsToReturn::Both;
    read.nodesToRead = {{ua::NodeId::String(2, "Line1.Temp"), ua::AttributeId::Value, {}, {}}};
    const Bytes body = ua::EncodeBody(read);
    ua::Decoder d(body);
    // The type id stands ahead of the body, so it has to be read before the request itself is
    // decoded from the same decoder.
    EXPECT_EQ(ua::BodyTypeId(d), ua::ReadRequest::kTypeId);
    ua::ReadRequest back;
    d(back);
    EXPECT_TRUE(d.AtEnd());
    EXPECT_EQ(back.header.requestHandle, 42u);
    EXPECT_EQ(back.header.authenticationToken, read.header.authenticationToken);
    // An ASSERT, because the next line indexes the element.
    ASSERT_EQ(back.nodesToRead.size(), 1u);
    EXPECT_EQ(back.nodesToRead[0].nodeId, read.nodesToRead[0].nodeId);

    ua::BrowseResponse browse;
    browse.results.resize(1);
    browse.results[0].continuationPoint.bytes = "cp";
    ua::ReferenceDescription ref;
    ref.nodeId.id = ua::NodeId::String(2, "Line1");
    ref.browseName = {2, "Line1"};
    ref.nodeClass = ua::NodeClass::Object;
    // Two equal references: the second comes out right only if the first was read to exactly its
    // end.
    browse.results[0].references = {ref, ref};
    // Encode and DecodeAll handle the bare structure, without the type id that EncodeBody puts in
    // front.
    const auto again = ua::DecodeAll<ua::BrowseResponse>(ua::Encode(browse));
    ASSERT_EQ(again.results.size(), 1u);
    EXPECT_EQ(again.results[0].continuationPoint.bytes, "cp");
    ASSERT_EQ(again.results[0].references.size(), 2u);
    EXPECT_EQ(again.results[0].references[1].browseName.name, "Line1");
    EXPECT_EQ(again.results[0].references[1].nodeClass, ua::NodeClass::Object);
}

// In the type byte the low six bits are the built-in type, 0x80 marks an array and 0x40 its
// dimensions. The expected status tells the reasons apart: BadEncodingLimitsExceeded for input
// over a limit, BadDecodingError for input that is malformed or too short.
TEST(UaCodec, LengthsFromTheWireAreBoundedBeforeUse) {
    struct Case {
        const char* what;
        Bytes bytes;
        ua::StatusCode expected;
    };
    std::vector<Case> cases;
    {
        Bytes b{12};  // a string of 2^31 - 1 bytes, with none of them there
        PutI32(b, 0x7FFFFFFF);
        cases.push_back({"string longer than allowed", b, ua::status::BadEncodingLimitsExceeded});
    }
    {
        Bytes b{12};
        PutI32(b, (1 << 20) + 1);
        // The bytes are really there, so only the length limit can refuse this string, not a lack
        // of input.
        b.resize(b.size() + (1 << 20) + 1, 'x');
        cases.push_back({"string of 1 MiB and a byte", b, ua::status::BadEncodingLimitsExceeded});
    }
    {
        Bytes b{12};
        PutI32(b, 10);
        b.push_back('x');
        cases.push_back({"string cut short", b, ua::status::BadDecodingError});
    }
    {
        Bytes b{12};
        // Only -1 stands for a null string; other negative lengths are errors.
        PutI32(b, -2);
        cases.push_back({"negative string length", b, ua::status::BadDecodingError});
    }
    {
        Bytes b{0x80 | 1};  // Boolean array
        PutI32(b, 100'001);
        b.resize(b.size() + 100'001, 1);
        cases.push_back({"array longer than allowed", b, ua::status::BadEncodingLimitsExceeded});
    }
    {
        Bytes b{0x80 | 6};
        // 50,000 is an allowed count, but that many Int32 need 200,000 bytes and 16 follow.
        PutI32(b, 50'000);
        b.resize(b.size() + 16, 0);
        cases.push_back({"array longer than its message", b, ua::status::BadDecodingError});
    }
    {
        Bytes b{0x80};  // an array of nulls takes no input at all
        // With elements of no size, the bytes that follow say nothing about how many elements
        // would be allocated. The status differs from the one that 100,001 elements get above.
        PutI32(b, 100'000);
        cases.push_back({"array of nulls", b, ua::status::BadDecodingError});
    }
    {
        Bytes b{0xC0 | 6};  // Int32[2] with dimensions 3 x 1
        // In order: the element count, the two elements, the number of dimensions, then 3 and 1,
        // whose product 3 is not 2.
        PutI32(b, 2);
        PutI32(b, 1);
        PutI32(b, 2);
        PutI32(b, 2);
        PutI32(b, 3);
        PutI32(b, 1);
        cases.push_back({"dimensions not matching the length", b, ua::status::BadDecodingError});
    }
    {
        Bytes b;
        for (int i = 0; i < 32; ++i) b.push_back(24);  // a variant in a variant ... 33 deep
        // A null variant ends the chain without a body, so the input is well formed and only its
        // depth counts.
        b.push_back(0);
        cases.push_back({"variants nested 33 deep", b, ua::status::BadEncodingLimitsExceeded});
    }
    {
        Bytes b;
        for (int i = 0; i < 31; ++i) b.push_back(24);  // 32 deep, the most allowed
        b.push_back(0);
        cases.push_back({"variants nested 32 deep", b, ua::status::Good});
    }
    cases.push_back({"unknown built-in type", Bytes{26}, ua::status::BadDecodingError});
    // Type 17 is a NodeId, and 0x09 is none of its forms.
    cases.push_back({"unknown node id encoding", Bytes{17, 0x09, 0}, ua::status::BadDecodingError});
    // 0x80 announces a namespace URI, which only an ExpandedNodeId can carry.
    cases.push_back({"expanded flags on a node id", Bytes{17, 0x80, 0}, ua::status::BadDecodingError});
    // Type 22 with a null type id; the body byte may be 0, 1 or 2, not 7.
    cases.push_back({"unknown extension object body", Bytes{22, 0, 0, 7}, ua::status::BadDecodingError});
    cases.push_back({"nothing at all", Bytes{}, ua::status::BadDecodingError});
    {
        // Arrays of variants holding arrays of floats: each allowed alone,
        // more than a message may take in memory together.
        Bytes b{0x80 | 24};
        // 60 x 100,000 floats are 24,000,000 bytes, all present below, so neither the array limit
        // nor missing input can cause the refusal, only the running total.
        const int outer = 60;
        const int inner = 100'000;
        PutI32(b, outer);
        for (int i = 0; i < outer; ++i) {
            b.push_back(0x80 | 10);
            PutI32(b, inner);
            b.resize(b.size() + inner * 4, 0);
        }
        cases.push_back({"more than a message may take in memory", b, ua::status::BadEncodingLimitsExceeded});
    }
    for (const Case& c : cases) EXPECT_EQ(DecodeStatus(c.bytes), c.expected) << c.what;
}

TEST(UaCodec, NodeIdTexts) {
    struct Case {
        const char* text;
        std::optional<ua::NodeId> id;
    };
    ua::NodeId g;
    g.ns = 1;
    g.kind = ua::NodeId::Kind::Guid;
    g.guid = *orv::com::Guid::parse("{72962B91-FA75-4AE6-8D28-B404DC7DAF63}");
    ua::NodeId b;
    b.ns = 1;
    b.kind = ua::NodeId::Kind::Opaque;
    b.text = "abc";
    // An identifier runs to the end of the text, so a;b=c is one string. The refused texts have a
    // namespace above 65535, no identifier, a number that is not one, an unknown kind, and base64
    // whose length is not a multiple of four.
    const Case cases[] = {
        {"i=85", ua::NodeId::Numeric(0, 85)},
        {"ns=2;s=Line1.Temp", ua::NodeId::String(2, "Line1.Temp")},
        {"ns=2;s=a;b=c", ua::NodeId::String(2, "a;b=c")},
        {"ns=1;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63", g},
        {"ns=1;b=YWJj", b},
        {"ns=70000;i=1", std::nullopt},
        {"ns=2", std::nullopt},
        {"i=x", std::nullopt},
        {"x=1", std::nullopt},
        {"ns=1;b=YWJ", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = ua::ParseNodeId(c.text);
        // Both sides are optional, so a refused text matches an expected nullopt here too.
        EXPECT_EQ(parsed, c.id) << c.text;
        if (parsed && c.id) {
            // Compares ids rather than texts, so ToText may spell an id differently from the table
            // as long as it parses to the same one.
            EXPECT_EQ(ua::ParseNodeId(ua::ToText(*parsed)), parsed) << c.text;
        }
    }
}
