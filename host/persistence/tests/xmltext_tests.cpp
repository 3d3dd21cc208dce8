// What the host's XML files are read as and what they may hold: declared
// encodings converted or refused, invalid UTF-8 refused with its place, files
// that are no file refused at once, and characters XML 1.0 forbids never
// saved, whether set by a caller or read as character references.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "platform/xml/xmldocument.h"
#include "platform/xml/xmltext.h"
#include "tempfolder.h"

using orv::com::Variant;
using namespace persistencetest;

namespace {

std::string value(const CXmlDocument& doc, const char* name) {
    Variant v;
    if (!doc.GetAttribute(doc.GetRoot(), name, v)) return "<missing>";
    return v.str();
}

TEST(XmlText, FilesAreReadInTheEncodingTheyDeclare) {
    TempFolder tmp;
    const std::string project = "<Project name=\"\xD1\xF2\xE5\xED\xE4 \xB9\x31\"/>";  // "Стенд №1" in windows-1251
    const struct {
        const char* what;
        std::string bytes;
        const char* name;    // the attribute as read; null: the file is refused
        const char* reason;  // part of the refusal
    } cases[] = {
        {"windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + project, "Стенд №1", nullptr},
        {"cp1251 in capitals", "<?xml version='1.0' encoding = 'CP1251'?>" + project, "Стенд №1", nullptr},
        {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Project name=\"caf\xE9\"/>", "café", nullptr},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project name=\"Стенд\"/>", "Стенд", nullptr},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<Project name=\"Стенд\"/>", "Стенд", nullptr},
        {"UTF-16 with a byte order mark", std::string("\xFF\xFE<\0P\0r\0o\0j\0e\0c\0t\0 \0n\0a\0m\0e\0=\0\"\0\x1F\x04\"\0/\0>\0", 40),
         "П", nullptr},
        {"windows-1251 bytes declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + project, nullptr,
         "UTF-8"},
        {"windows-1251 bytes without a declaration", project, nullptr, "строка 1"},
        {"a lone continuation byte", "<Project\nname=\"a\x80\"/>", nullptr, "строка 2"},
        {"an encoded surrogate", "<Project name=\"\xED\xA0\x80\"/>", nullptr, "UTF-8"},
        {"an overlong slash", "<Project name=\"\xC0\xAF\"/>", nullptr, "UTF-8"},
        {"a cut sequence at the end", "<Project name=\"x\"/>\xD0", nullptr, "UTF-8"},
        {"high bytes declared ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><Project name=\"\xE9\"/>",
         nullptr, "ASCII"},
        {"an encoding not known", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><Project/>", nullptr, "KOI8-R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(tmp.file("p.cvp"), c.bytes);
        CXmlDocument doc;
        const bool loaded = doc.Load(tmp.file("p.cvp"));
        if (c.name) {
            ASSERT_TRUE(loaded) << doc.lastError();
            EXPECT_EQ(value(doc, "name"), c.name);
            // Saved again, the file is UTF-8 and says so.
            ASSERT_TRUE(doc.Save(tmp.file("again.cvp")));
            const std::string saved = readFile(tmp.file("again.cvp"));
            EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos) << saved;
            EXPECT_NE(saved.find(c.name), std::string::npos) << saved;
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_NE(doc.lastError().find(c.reason), std::string::npos) << doc.lastError();
            EXPECT_NE(doc.lastError().find(tmp.file("p.cvp")), std::string::npos) << doc.lastError();
        }
    }
}

TEST(XmlText, FilesThatAreNoFileOrTooBigAreRefusedAtOnce) {
    TempFolder tmp;
    ASSERT_EQ(::mkfifo(tmp.file("fifo.cvp").c_str(), 0600), 0);
    writeFile(tmp.file("big.cvp"), "<Project/>");
    std::filesystem::resize_file(tmp.file("big.cvp"), kMaxXmlFileBytes + 1);
    writeFile(tmp.file("small.cvp"), "<Project a=\"1\"/>");
    for (const std::string& path : {tmp.file("fifo.cvp"), std::string("/dev/zero"), tmp.file("big.cvp"), tmp.path().string()}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        CXmlDocument doc;
        EXPECT_FALSE(doc.Load(path));
        EXPECT_NE(doc.lastError().find(path), std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // Each kind of file has its own bound.
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(tmp.file("small.cvp"), 10));
    EXPECT_NE(doc.lastError().find("10 байт"), std::string::npos) << doc.lastError();
    EXPECT_TRUE(doc.Load(tmp.file("small.cvp"), 16));
}

TEST(XmlText, ForbiddenCharactersAreNeverSaved) {
    TempFolder tmp;
    // Read as character references and raw bytes...
    writeFile(tmp.file("refs.cvp"),
              "<Project a=\"x&#1;y\" b=\"&#xFFFE;\" c=\"&#9;&#10;&#13;\" d=\"&#xD800;\" e=\"\x02\"><Page>t&#8;</Page></Project>");
    CXmlDocument doc;
    ASSERT_TRUE(doc.Load(tmp.file("refs.cvp"))) << doc.lastError();
    EXPECT_EQ(value(doc, "a"), "x\uFFFDy");
    EXPECT_EQ(value(doc, "b"), "\uFFFD");
    EXPECT_EQ(value(doc, "c"), "\t\n\r");  // allowed, and kept
    EXPECT_EQ(value(doc, "d"), "\uFFFD\uFFFD\uFFFD");  // each byte of the encoded surrogate
    EXPECT_EQ(value(doc, "e"), "\uFFFD");
    // ... and set by a caller: control characters and bytes that are not UTF-8.
    XmlNode root = doc.GetRoot();
    ASSERT_TRUE(doc.SetAttribute(root, "f", std::string("\x01\x1F\x7F ok", 6)));
    ASSERT_TRUE(doc.SetAttribute(root, "g", Variant(std::string("caf\xE9 \xEF\xBF\xBF", 8))));
    ASSERT_TRUE(doc.AppendAttribute(root, "h", std::string("\0z", 2)));
    EXPECT_FALSE(doc.SetAttribute(root, "na\xFFme", "v"));  // a name that is not UTF-8
    ASSERT_TRUE(doc.Save(tmp.file("out.cvp")));
    const std::string saved = readFile(tmp.file("out.cvp"));
    EXPECT_FALSE(persistence::FindInvalidUtf8(saved)) << saved;
    for (const char* forbidden : {"&#1;", "&#01;", "&#2;", "&#02;", "&#8;", "&#08;", "&#31;", "&#0;", "&#00;"})
        EXPECT_EQ(saved.find(forbidden), std::string::npos) << forbidden << "\n" << saved;
    for (unsigned char c = 0; c < 0x20; ++c) {
        if (c != '\t' && c != '\n' && c != '\r') {
            EXPECT_EQ(saved.find(char(c)), std::string::npos) << int(c);
        }
    }
    CXmlDocument again;
    ASSERT_TRUE(again.Load(tmp.file("out.cvp"))) << again.lastError();
    EXPECT_EQ(value(again, "f"), "\uFFFD\uFFFD\x7F ok");
    EXPECT_EQ(value(again, "g"), "caf\uFFFD \uFFFD");
    EXPECT_EQ(value(again, "c"), "\t\n\r");
}

TEST(XmlText, CleanTextLeavesSoundTextAlone) {
    for (const char* sound : {"", "plain", "Стенд №1 — ok", "\t\n\r", "\U0001F600", "\x7F"})
        EXPECT_FALSE(persistence::CleanXmlText(sound)) << sound;
    EXPECT_EQ(persistence::CleanXmlText(std::string("a\0b", 3)), "a\uFFFDb");
    EXPECT_EQ(persistence::FindInvalidUtf8("ok\xF4\x90\x80\x80"), 2u);  // beyond U+10FFFF
}

}  // namespace
