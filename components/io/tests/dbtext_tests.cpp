// The texts around a database statement: identifiers, attribute strings,
// server addresses and the UTF-8/UTF-16 conversions of the wide ODBC calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/io/common/db/dbconnection.h"
#include "components/io/common/db/dbtext.h"

namespace {

using namespace orv::io;

// Doubling keeps a name from closing its own quotes: a name of two backticks becomes six, four for
// the doubled pair and two around it.
TEST(DbQuoteIdentifier, BackticksAroundAndEveryBacktickInsideDoubled) {
    const struct {
        const char* name;
        const char* quoted;
    } cases[] = {{"t", "`t`"}, {"a`b", "`a``b`"}, {"``", "``````"}, {"", "``"}, {"#", "`#`"},
                 {"x`; DROP TABLE t; --", "`x``; DROP TABLE t; --`"}};
    for (const auto& c : cases) EXPECT_EQ(QuoteIdentifier(c.name), c.quoted) << c.name;
    // The clause brings its own leading space, so it can be appended straight to a statement. A
    // negative limit is raised to 0.
    EXPECT_EQ(LimitClause(100), " LIMIT 100");
    EXPECT_EQ(LimitClause(-5), " LIMIT 0");
}

TEST(DbAttributes, AValueNeverAddsAnAttribute) {
    // Each value goes into a string between two others and comes back whole,
    // the pairs around it untouched.
    const char* values[] = {"stand", "a;PWD=x", "p;w}x=1", "}", "{", "{x}", "}}", " lead", "trail ", "", "Привет"};
    for (const char* value : values) {
        std::string text;
        AppendAttribute(text, "DSN", "runs");
        AppendAttribute(text, "UID", value);
        AppendAttribute(text, "DATABASE", "db");
        const auto pairs = ParseAttributes(text);
        // An assertion rather than an expectation, because the result is dereferenced below.
        ASSERT_TRUE(pairs) << text;
        // Comparing whole vectors checks the count and the order of the pairs too, so an extra PWD
        // slipped in by a value would fail here.
        const std::vector<std::pair<std::string, std::string>> expected{
            {"DSN", "runs"}, {"UID", value}, {"DATABASE", "db"}};
        EXPECT_EQ(*pairs, expected) << text;
    }
    std::string text;
    AppendAttribute(text, "UID", "a;PWD=x");
    // Braces make the semicolon part of the value.
    EXPECT_EQ(text, "UID={a;PWD=x};");
    text.clear();
    AppendAttribute(text, "PWD", "p;w}x");
    // Inside braces a closing brace is doubled, so the parser can tell it from the one that ends
    // the value.
    EXPECT_EQ(text, "PWD={p;w}}x};");
}

TEST(DbAttributes, MalformedStringsDoNotRead) {
    // In order: no equals sign, an empty key, a last key without a value, a brace never closed,
    // text after the closing brace, and a doubled brace that reads as a literal one and so leaves
    // the value open.
    for (const char* text : {"DSN", "=x;", "DSN=a;UID", "UID={open;", "UID={a}b;", "UID={a}}"})
        EXPECT_FALSE(ParseAttributes(text)) << text;
    // Empty pieces between semicolons are skipped, not refused.
    EXPECT_EQ(ParseAttributes(";;DSN=a;;")->size(), 1u);
}

TEST(DbServerAddress, HostAndOptionalPort) {
    // Several colons without brackets are all host, so "::1" has no port and an IPv6 address needs
    // brackets to carry one. Ports run from 1 to 65535, hence the refusal of 0 and 65536, and a
    // colon with nothing after it is refused as well.
    const struct {
        const char* address;
        bool valid;
        const char* host;
        const char* port;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", ""},
        {"db.stand:3307", true, "db.stand", "3307"},
        {"[::1]:3306", true, "::1", "3306"},
        {"::1", true, "::1", ""},
        {"[::1]", true, "::1", ""},
        {"host:", false, "", ""},
        {"host:0", false, "", ""},
        {"host:65536", false, "", ""},
        {"host:33x", false, "", ""},
        {":3306", false, "", ""},
        {"[::1]3306", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseServerAddress(c.address);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.address;
        if (!parsed) continue;
        // The host comes back without its brackets.
        EXPECT_EQ(parsed->host, c.host) << c.address;
        EXPECT_EQ(parsed->port, c.port) << c.address;
    }
}

TEST(DbWideText, InvalidUtf8AndLoneSurrogatesBecomeReplacementCharacters) {
    // In the overlong and surrogate rows each rejected byte gives its own U+FFFD: C0 AF gives two,
    // ED A0 80 three. The literal with FF is split in two because the hex escape would otherwise
    // take the B as another digit.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"Привет", u"Привет"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"A\xFF" "B", u"A\uFFFDB"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // an overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
        {"\xD0", u"\uFFFD"},                      // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;

    // A lone half becomes EF BF BD, the UTF-8 form of U+FFFD, whether it is a high half before a
    // letter, a low half, or a high half at the end.
    EXPECT_EQ(Utf16ToUtf8Text(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf16ToUtf8Text(u"\xDC00"), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8Text(u"end\xD83D"), "end\xEF\xBF\xBD");
}

TEST(DbWideText, ASurrogatePairSplitBetweenPiecesIsJoined) {
    const std::u16string text = u"x\U0001F600y";
    std::string out;
    Utf16ToUtf8 converter;
    // The text is four units: x, D83D, DE00, y. The first piece ends on D83D, which the converter
    // has to hold until DE00 arrives, or two replacement characters would come out.
    converter.Append(text.data(), 2, out);  // "x" and the high half
    converter.Append(text.data() + 2, 2, out);
    converter.Finish(out);
    EXPECT_EQ(out, "x\xF0\x9F\x98\x80y");
}

TEST(DbWideText, ACutEndsOnAWholeCharacter) {
    const std::string text = "ab\xD0\x96";  // "abЖ"
    // The text is four bytes, the last two being one letter. A limit of 3 falls inside that letter
    // and backs up to 2; a limit past the end gives the whole length.
    EXPECT_EQ(Utf8CutLength(text, 10), 4u);
    EXPECT_EQ(Utf8CutLength(text, 4), 4u);
    EXPECT_EQ(Utf8CutLength(text, 3), 2u);
    EXPECT_EQ(Utf8CutLength(text, 2), 2u);
}

TEST(DbDataSourceName, WhatOdbcTakes) {
    for (const char* name : {"runs", "Stand 1", "db_2.x"}) EXPECT_TRUE(IsValidDataSourceName(name)) << name;
    // The last name has 33 characters, one more than the 32 ODBC allows for a data source name.
    for (const char* name : {"", "a;b", "a]b", "[a", "a=b", "a\nb", "a{b}", "123456789012345678901234567890123"})
        EXPECT_FALSE(IsValidDataSourceName(name)) << name;
}

// Letter case does not matter in finding SQLite; the other driver names here give the server
// dialect.
TEST(DbDialect, SqliteDriversAreEmbedded) {
    EXPECT_EQ(DialectOf("SQLite3"), DbDialect::Embedded);
    EXPECT_EQ(DialectOf("sqlite"), DbDialect::Embedded);
    EXPECT_EQ(DialectOf("MariaDB Unicode"), DbDialect::Server);
    EXPECT_EQ(DialectOf("MySQL ODBC 8.0 Unicode Driver"), DbDialect::Server);
}

}  // namespace
