// RTF documents: the visible text is found across runs, a replaced range takes
// the format of the run where it starts, Cyrillic is written as \uN, and
// damaged or hostile input ends in a load failure with a message.

#include <gtest/gtest.h>

#include <random>

#include "platform/fileio/testing/mutate.h"
#include "platform/office/rtf.h"
#include "platform/office/tests/office_test.h"

namespace {

using orv::office::RtfDocument;

// A template as a word processor writes it: a font table with a Cyrillic
// name, colours, a placeholder split over a bold and an italic run, text in
// the document's code page, a \uN with its fallback and a hidden field instruction.
const std::string kTemplate =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}\r\n"
    "{\\colortbl;\\red255\\green0\\blue0;}\r\n"
    "\\pard\\plain \\f0\\fs24 \\'d4\\'c8\\'ce: {\\b\\cf1 &Na}{\\i me/&}.\\par\r\n"
    "\\uc1\\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? {\\field{\\*\\fldinst PAGE }{\\fldrslt 1}}\\tab &T/&\\par\r\n"
    "}";

TEST(RtfDocument, ReadsTheVisibleTextOfEveryRun) {
    RtfDocument doc;
    ASSERT_TRUE(doc.loadBytes(kTemplate)) << doc.error();
    EXPECT_EQ(doc.textUtf8(), "ФИО: &Name/&.\nПривет 1\t&T/&\n");
    EXPECT_EQ(doc.saveBytes(), kTemplate);  // nothing changed: every byte as it was
}

TEST(RtfDocument, APlaceholderSplitOverTwoRunsIsReplacedInTheFirstRunsFormat) {
    officetest::TempFolder tmp;
    RtfDocument doc;
    ASSERT_TRUE(doc.loadBytes(kTemplate)) << doc.error();
    const std::size_t at = doc.find(std::string("&Name/&"));
    ASSERT_NE(at, RtfDocument::npos);
    ASSERT_TRUE(doc.replace(at, 7, std::string("Иванов")));
    EXPECT_EQ(doc.textUtf8(), "ФИО: Иванов.\nПривет 1\t&T/&\n");
    const std::string saved = doc.saveBytes();
    // Bold and red, as "&Na" was; the italic run is left empty.
    EXPECT_NE(saved.find("{\\b\\cf1 \\u1048?\\u1074?\\u1072?\\u1085?\\u1086?\\u1074?}{\\i }"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("{\\fonttbl{\\f0\\fswiss\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}"), std::string::npos);

    ASSERT_TRUE(doc.save(tmp / "out.rtf")) << doc.error();
    RtfDocument again;
    ASSERT_TRUE(again.load(tmp / "out.rtf")) << again.error();
    EXPECT_EQ(again.textUtf8(), doc.textUtf8());
}

TEST(RtfDocument, FindIsCaseSensitiveAndReplacementsKeepTheirNeighbours) {
    RtfDocument doc;
    ASSERT_TRUE(doc.loadBytes(kTemplate)) << doc.error();
    EXPECT_EQ(doc.find(std::string("&name/&")), RtfDocument::npos);
    EXPECT_EQ(doc.find(std::string("PAGE")), RtfDocument::npos);  // a field's instruction is not text
    const std::size_t t = doc.find(std::string("&T/&"));
    ASSERT_NE(t, RtfDocument::npos);
    // A value holding its own placeholder, braces, backslashes and a new line.
    ASSERT_TRUE(doc.replace(t, 4, std::string("{a}\\b &T/&\nend")));
    ASSERT_TRUE(doc.replace(0, 0, std::string("«")));  // an insertion at the very start
    RtfDocument again;
    ASSERT_TRUE(again.loadBytes(doc.saveBytes())) << again.error();
    EXPECT_EQ(again.textUtf8(), "«ФИО: &Name/&.\nПривет 1\t{a}\\b &T/&\nend\n");
    EXPECT_FALSE(doc.replace(1000, 1, std::string("x")));
}

TEST(RtfDocument, ALongCyrillicValueGoesInWhole) {
    // Far more than the 9,999 characters a fixed conversion buffer would hold.
    std::string value;
    for (int i = 0; i < 12000; ++i) value += i % 2 ? "ж" : "Ё";
    RtfDocument doc;
    ASSERT_TRUE(doc.loadBytes(kTemplate)) << doc.error();
    ASSERT_TRUE(doc.replace(doc.find(std::string("&T/&")), 4, value));
    RtfDocument again;
    ASSERT_TRUE(again.loadBytes(doc.saveBytes())) << again.error();
    EXPECT_EQ(again.textUtf8(), "ФИО: &Name/&.\nПривет 1\t" + value + "\n");
}

TEST(RtfDocument, TextAfterAControlWordGetsItsDelimiter) {
    RtfDocument doc;
    ASSERT_TRUE(doc.loadBytes("{\\rtf1{\\b\\'e9}}")) << doc.error();
    ASSERT_TRUE(doc.replace(0, 1, std::string("abc")));
    RtfDocument again;
    ASSERT_TRUE(again.loadBytes(doc.saveBytes())) << doc.saveBytes();
    EXPECT_EQ(again.textUtf8(), "abc");

    // A paragraph mark taken out between a control word and the text behind it.
    RtfDocument marks;
    ASSERT_TRUE(marks.loadBytes("{\\rtf1{\\b\\par abc}}")) << marks.error();
    ASSERT_EQ(marks.textUtf8(), "\nabc");
    ASSERT_TRUE(marks.replace(0, 1, std::u16string()));
    RtfDocument reread;
    ASSERT_TRUE(reread.loadBytes(marks.saveBytes())) << marks.saveBytes();
    EXPECT_EQ(reread.textUtf8(), "abc");
}

TEST(RtfDocument, DamagedAndHostileInputsEndInALoadFailure) {
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 100000; ++i) deep += "{";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"plain text", "hello"},
        {"nested 100,000 deep", deep},
        {"bin of 2^31 bytes", "{\\rtf1 {\\pict\\bin2147483648 abc}}"},
        {"negative bin", "{\\rtf1 \\bin-5 abc}"},
        {"unclosed", kTemplate.substr(0, kTemplate.size() - 1)},
        {"bad hex", "{\\rtf1 \\'zz}"},
        {"trailing backslash", "{\\rtf1 \\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RtfDocument doc;
        EXPECT_FALSE(doc.loadBytes(c.bytes));
        EXPECT_NE(doc.error(), "");
        EXPECT_TRUE(doc.empty());
    }
    officetest::TempFolder tmp;
    RtfDocument folder;
    EXPECT_FALSE(folder.load(tmp.path()));
    EXPECT_NE(folder.error(), "");
}

TEST(RtfDocument, RandomAndMutatedInputsNeverCrash) {
    const std::vector<std::string> tokens = {"{", "}", "\\", "\\u-1", "\\bin99999 ", "\\'", "\\uc9 ", "\\*",
                                             "\\fonttbl", "\\par", "&Name/&", "\\u1048?"};
    std::mt19937 rng(1218);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = orv::fileio::testing::Mutate(kTemplate, tokens, rng, 8);
        if (i % 10 == 0) {
            bytes.assign(1 + rng() % 512, '\0');
            for (char& ch : bytes) ch = char(rng());
            if (i % 20 == 0) bytes.replace(0, 5, "{\\rtf");
        }
        RtfDocument doc;
        if (!doc.loadBytes(bytes)) {
            EXPECT_NE(doc.error(), "");
            continue;
        }
        const std::u16string text = doc.text();
        if (!text.empty()) doc.replace(rng() % text.size(), 1, std::string("Иванов"));
        RtfDocument again;
        EXPECT_TRUE(again.loadBytes(doc.saveBytes())) << again.error();
        EXPECT_EQ(again.text(), doc.text());
    }
}

}  // namespace
