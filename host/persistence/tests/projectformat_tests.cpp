// The project file's value encodings: the typed encoding of every property
// kind (also under a German locale, whose decimal comma must not reach the
// file), the readers' rules, and the file name a save goes to.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "germanlocale.h"
#include "host/persistence/projectformat.h"

using orv::com::Variant;
using orv::com::VarType;
using namespace persistencetest;

namespace {

// One row checks two steps: type and name must give typeName, and that type name with the value
// must give text.
struct EncodingCase {
    VarType type;
    const char* name;
    Variant value;
    const char* typeName;
    // None differs from an empty string: an empty Title is written as "", while a VT_LPSTR value
    // is not written at all.
    std::optional<std::string> text;  // none: not written
};

// The property kinds as the dispatch layer reports them and what the file holds.
const std::vector<EncodingCase>& encodingCases() {
    // A VT_I4 is a colour or a long by its property's name: BackColor and lineCOLOR2, in any case
    // of letters, give OLE_COLOR, and Count gives long. Colours are written as signed decimals, so
    // 0x00FF8040 is 16744512. Floating values take the short text that reads back the same, so
    // -1234.5678f is written as -1234.5677. A DWORD has a type name and still is not written.
    static const std::vector<EncodingCase> cases = {
        {orv::com::VT_BOOL, "Enabled", Variant(true), "VARIANT_BOOL", "True"},
        {orv::com::VT_BOOL, "Enabled", Variant(false), "VARIANT_BOOL", "False"},
        {orv::com::VT_BOOL, "Enabled", Variant(orv::com::VariantBool::True), "VARIANT_BOOL", "True"},
        {orv::com::VT_I4, "BackColor", Variant(std::int32_t(0x00FF8040)), "OLE_COLOR", "16744512"},
        {orv::com::VT_I4, "lineCOLOR2", Variant(std::int32_t(-1)), "OLE_COLOR", "-1"},
        {orv::com::VT_I4, "Count", Variant(std::int32_t(-2147483647 - 1)), "long", "-2147483648"},
        {orv::com::VT_BSTR, "Title", Variant("Давление, кПа"), "LPCOLESTR", "Давление, кПа"},
        {orv::com::VT_BSTR, "Title", Variant(""), "LPCOLESTR", ""},
        {orv::com::VT_I2, "Mode", Variant(std::int16_t(-32768)), "short", "-32768"},
        {orv::com::VT_I2, "Mode", Variant(std::int16_t(12)), "short", "12"},
        {orv::com::VT_R4, "Gain", Variant(1.5f), "float", "1.5"},
        {orv::com::VT_R4, "Gain", Variant(0.1f), "float", "0.1"},
        {orv::com::VT_R4, "Gain", Variant(-1234.5678f), "float", "-1234.5677"},
        {orv::com::VT_R4, "Gain", Variant(3.0e-7f), "float", "0.0000003"},
        {orv::com::VT_R4, "Gain", Variant(1.0e25f), "float", "1e+25"},
        {orv::com::VT_R8, "Offset", Variant(2.0 / 3.0), "double", "0.6666666666666666"},
        {orv::com::VT_R8, "Offset", Variant(-0.001), "double", "-0.001"},
        {orv::com::VT_R8, "Offset", Variant(12345678.9), "double", "12345678.9"},
        {18, "Port", Variant(std::uint32_t(65535)), "WORD", "65535"},
        {orv::com::VT_UI4, "Mask", Variant(std::uint32_t(7)), "DWORD", std::nullopt},
        {orv::com::VT_I8, "Ticks", Variant(std::numeric_limits<long long>::min()), "LONGLONG", "-9223372036854775808"},
        {orv::com::VT_UI8, "Serial", Variant(std::numeric_limits<unsigned long long>::max()), "ULONGLONG",
         "18446744073709551615"},
        {orv::com::VT_INT, "Index", Variant::ofType(orv::com::VT_INT, -7), "int", "-7"},
        {23, "Size", Variant(std::uint32_t(4000000000u)), "UINT", "4000000000"},
        {30, "Raw", Variant("x"), "VT_LPSTR", std::nullopt},
        {31, "Raw", Variant("x"), "VT_LPWSTR", std::nullopt},
        {orv::com::VT_DISPATCH, "Peer", Variant(), "", std::nullopt},
        {orv::com::VT_ARRAY | orv::com::VT_R4, "Curve", Variant(orv::com::FloatArray{1.0f}), "", std::nullopt},
    };
    return cases;
}

// Shared by the plain and the German test, so both demand the very same text.
void expectEncodings() {
    for (const EncodingCase& c : encodingCases()) {
        const std::string typeName = cvp::TypeNameOf(c.type, c.name);
        EXPECT_EQ(typeName, c.typeName) << c.name;
        // Uses the type name just worked out, not the expected one, so the two functions are
        // checked as they work together.
        EXPECT_EQ(cvp::EncodeProperty(typeName, c.value), c.text) << c.name << " " << c.value.toDebugString();
    }
    // Floating values read back to the value written.
    for (float f : {0.1f, 1.0f / 3.0f, -1234.5678f, 3.0e-7f, 1.0e25f, 16777216.0f, 1.17549435e-38f})
        EXPECT_EQ(float(cvp::ReadFloating(cvp::EncodeProperty("float", Variant(f)), 0)), f) << f;
    // Compared exactly, not nearly, so a lost last digit fails. The values include the smallest
    // subnormal, -4.9e-324, and none is 0, the default a missing text would give.
    for (double d : {0.1, 2.0 / 3.0, 1e300, -4.9e-324, 12345678.9})
        EXPECT_EQ(cvp::ReadFloating(cvp::EncodeProperty("double", Variant(d)), 0), d) << d;
}

TEST(ProjectFormat, TypedEncodings) { expectEncodings(); }

TEST(ProjectFormat, TypedEncodingsUnderAGermanLocale) {
    // Changes the locale of the whole process until the test ends; its destructor puts the classic
    // one back, also after a skip or a failed ASSERT.
    GermanLocale german;
    if (!german.active()) GTEST_SKIP() << "no German locale can be had on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Stops the test here if the comma is missing, since the checks below would then prove nothing
    // about the locale.
    ASSERT_STREQ(probe, "1,5");  // the locale is really in force
    expectEncodings();
}

// None is expected instead of a substitute: 70000 does not fit a short and must not be cut to
// 4464, and an empty variant must not become 0.
TEST(ProjectFormat, ValuesOfEachKindThatCannotBeConvertedAreNotWritten) {
    EXPECT_EQ(cvp::EncodeProperty("float", Variant(orv::com::FloatArray{1.0f})), std::nullopt);
    EXPECT_EQ(cvp::EncodeProperty("short", Variant(std::int32_t(70000))), std::nullopt);
    EXPECT_EQ(cvp::EncodeProperty("long", Variant()), std::nullopt);
    EXPECT_EQ(cvp::EncodeProperty("nonsense", Variant(std::int32_t(1))), std::nullopt);
}

TEST(ProjectFormat, Readers) {
    using cvp::ReadBool;
    using cvp::ReadInteger;
    using std::nullopt;
    using S = std::optional<std::string>;
    // Only the exact "True" is true; empty or missing keeps the default.
    EXPECT_TRUE(ReadBool(S("True"), false));
    // The default here is true, so a false result can only come from the text itself.
    for (const char* t : {"true", "TRUE", "1", "False", " True", "Yes"}) EXPECT_FALSE(ReadBool(S(t), true)) << t;
    EXPECT_TRUE(ReadBool(S(""), true));
    EXPECT_TRUE(ReadBool(nullopt, true));

    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "  -17px" gives -17 and "12.9" gives 12. Text without digits gives 0, not the
    // default 5, and numbers out of range stop at the nearest limit.
    const std::pair<const char*, std::int32_t> integers[] = {
        {"42", 42}, {"  -17px", -17}, {"+8", 8}, {"abc", 0}, {"12.9", 12}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}, {"-2147483648", -2147483647 - 1}, {"007", 7}};
    for (auto [text, value] : integers) EXPECT_EQ(ReadInteger(S(text), 5), value) << text;
    EXPECT_EQ(ReadInteger(S(""), 5), 5);
    EXPECT_EQ(ReadInteger(nullopt, 5), 5);
    // The sign is dropped, so -40000 comes back as 40000.
    EXPECT_EQ(cvp::ReadMagnitude(S("-40000"), 1), 40000u);
    EXPECT_EQ(cvp::ReadInt64(S("-9223372036854775808"), 0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(cvp::ReadUInt64(S("18446744073709551615"), 0), std::numeric_limits<std::uint64_t>::max());

    // A colour is written as a signed 32-bit number, so all bits set gives -1.
    EXPECT_EQ(cvp::ColorText(0xFFFFFFFFu), "-1");
    EXPECT_EQ(ReadInteger(S(cvp::ColorText(0x00C0C0C0u)), 0), 0x00C0C0C0);

    const auto g = orv::com::Guid::create();
    // 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(cvp::GuidText(g).size(), 38u);
    // Random values are compared with the library's own text, to catch a digit that goes wrong
    // only for some bytes.
    for (int i = 0; i < 100; ++i) {
        const auto r = orv::com::Guid::create();
        EXPECT_EQ(cvp::GuidText(r), r.toString());
    }
    // The distinct bytes show a swapped order: the first two of the array, FE and DC, form the
    // fourth group.
    const orv::com::Guid fixed{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    EXPECT_EQ(cvp::GuidText(fixed), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    EXPECT_EQ(cvp::ReadGuid(S(cvp::GuidText(g))), g);
    EXPECT_EQ(cvp::ReadGuid(S("not a guid")), nullopt);
    EXPECT_EQ(cvp::GuidText(orv::com::Guid{}), "{00000000-0000-0000-0000-000000000000}");
}

// A reader that followed the locale would stop at the point and give 2 for "2.75".
TEST(ProjectFormat, FloatingTextIsReadWithThePointUnderAGermanLocale) {
    GermanLocale german;
    if (!german.active()) GTEST_SKIP() << "no German locale can be had on this machine";
    EXPECT_EQ(cvp::ReadFloating(std::optional<std::string>("2.75"), 0), 2.75);
    EXPECT_EQ(cvp::ReadFloating(std::optional<std::string>("1e3"), 0), 1000.0);
}

// A name that already contains ".cvp" stays as it is, even with more text after it, and so does
// the ".ccfg" one. Otherwise ".cvl" becomes ".cvp", in folder names too: "/x.cvl/y.cvl" gives
// "/x.cvp/y.cvp", but "/x.cvl/y.cvp" is left alone. Names with neither get ".cvp" added after any
// other extension. Case counts, so "PUMP.CVP" becomes "PUMP.CVP.cvp".
TEST(ProjectFormat, FileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"/stand/pump.cvl", "/stand/pump.cvp"},
        {"/stand/pump", "/stand/pump.cvp"},
        {"/stand/pump.xml", "/stand/pump.xml.cvp"},
        {"/cfg/prog3.ccfg", "/cfg/prog3.ccfg"},
        {"/stand/pump.cvp", "/stand/pump.cvp"},
        {"/stand/a.cvp.old", "/stand/a.cvp.old"},
        {"/cfg/pump.cvp_autosave", "/cfg/pump.cvp_autosave"},
        {"/x.cvl/y.cvl", "/x.cvp/y.cvp"},
        {"/x.cvl/y.cvp", "/x.cvl/y.cvp"},
        {"/stand/PUMP.CVP", "/stand/PUMP.CVP.cvp"},
        {"/cfg/Без Имени_autosave", "/cfg/Без Имени_autosave.cvp"},
    };
    for (auto [path, name] : cases) EXPECT_EQ(cvp::ProjectFileName(path), name) << path;
}

}  // namespace
