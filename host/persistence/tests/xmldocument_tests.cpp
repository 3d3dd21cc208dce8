// The XML wrapper: the declaration and the root, attributes as text and as
// typed numbers, the pretty-printed UTF-8 save, leaf text left out, loads that
// fail, and a save that cannot finish leaving the old file as it was.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <fstream>
#include <sstream>

#include "germanlocale.h"
#include "platform/xml/atomicfile.h"
#include "platform/xml/xmldocument.h"
#include "tempfolder.h"

using orv::com::Variant;
using namespace persistencetest;

namespace {

std::string attr(const CXmlDocument& doc, const XmlNode& n, const char* name) {
    Variant v;
    if (!doc.GetAttribute(n, name, v)) return "<missing>";
    return v.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs body with the process's file size limit set to bytes; a write past it
// fails (EFBIG) instead of killing the process.
template <class F>
auto withFileSizeLimit(rlim_t bytes, F body) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = old;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    auto result = body();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    return result;
}

// A document of n elements with a few attributes each.
void fill(CXmlDocument& doc, int n) {
    ASSERT_TRUE(doc.Create("Project"));
    for (int i = 0; i < n; ++i) {
        XmlNode c = doc.CreateChild(doc.GetRoot(), "Component");
        doc.SetAttribute(c, "GUID", "{00000000-0000-0000-0000-000000000000}");
        doc.SetAttribute(c, "Index", Variant(std::int32_t(i)));
    }
}

TEST(XmlDocument, CreateGivesTheRootAfterTheDeclaration) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.GetRoot());
    ASSERT_TRUE(doc.Create("Project"));
    XmlNode root = doc.GetRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(doc.GetNodeName(root), "Project");
    EXPECT_FALSE(doc.GetNextSibling(root));
    EXPECT_FALSE(doc.GetFirstChild(root));

    XmlNode a = doc.CreateChild(root, "Page");
    XmlNode b = doc.CreateChild(root, "ConnectionLink");
    EXPECT_EQ(doc.GetFirstChild(root), a);
    EXPECT_EQ(doc.GetNextSibling(a), b);
    EXPECT_FALSE(doc.GetNextSibling(b));
    EXPECT_EQ(doc.GetNodeName(b), "ConnectionLink");
    EXPECT_EQ(doc.GetNodeName(XmlNode()), "");
}

TEST(XmlDocument, AttributesMissingEmptyAndReplaced) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Create("Project"));
    XmlNode root = doc.GetRoot();

    Variant v("stale");
    EXPECT_FALSE(doc.GetAttribute(root, "name", v));
    EXPECT_TRUE(v.isEmpty());

    ASSERT_TRUE(doc.SetAttribute(root, "name", ""));
    EXPECT_TRUE(doc.GetAttribute(root, "name", v));
    EXPECT_EQ(v.type(), orv::com::VT_BSTR);
    EXPECT_EQ(v.str(), "");

    ASSERT_TRUE(doc.SetAttribute(root, "name", "Насос"));
    ASSERT_TRUE(doc.SetAttribute(root, "name", Variant(std::int32_t(7))));
    EXPECT_EQ(attr(doc, root, "name"), "7");
    std::string text;
    ASSERT_TRUE(doc.SaveToString(text));
    EXPECT_NE(text.find("<Project name=\"7\" />"), std::string::npos) << text;

    // Names are case-sensitive.
    EXPECT_EQ(attr(doc, root, "Name"), "<missing>");
}

TEST(XmlDocument, RefusesWhatWouldMakeTheFileUnreadable) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.Create("two words"));
    ASSERT_TRUE(doc.Create("Project"));
    XmlNode root = doc.GetRoot();
    for (const char* bad : {"", "1st", "a b", "a\"b", "<x>", "a=b"}) {
        EXPECT_FALSE(doc.SetAttribute(root, bad, "v")) << bad;
        EXPECT_FALSE(doc.CreateChild(root, bad)) << bad;
    }
    // Values that have no text form.
    EXPECT_FALSE(doc.SetAttribute(root, "x", Variant()));
    EXPECT_FALSE(doc.SetAttribute(root, "x", Variant(orv::com::FloatArray{1.0f})));
    // Nothing that is not an element takes attributes.
    EXPECT_FALSE(doc.SetAttribute(XmlNode(), "x", "v"));
    Variant v;
    EXPECT_FALSE(doc.GetAttribute(XmlNode(), "x", v));
    EXPECT_FALSE(doc.CreateChild(XmlNode(), "x"));
}

// The typed values of the wrapper and their text, the same under any locale.
struct TypedCase {
    Variant value;
    const char* text;
};

void expectTypedTexts() {
    const TypedCase cases[] = {
        {Variant(std::int16_t(-32768)), "-32768"},
        {Variant(std::int32_t(0)), "0"},
        {Variant(std::int32_t(-2147483647 - 1)), "-2147483648"},
        {Variant(std::int32_t(16777215)), "16777215"},
        {Variant(std::uint32_t(4294967295u)), "4294967295"},
        {Variant::ofType(orv::com::VT_INT, -12), "-12"},
        {Variant(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {Variant(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
        {Variant(0.1f), "0.1"},
        {Variant(-2.5f), "-2.5"},
        {Variant(1234567.0f), "1234567"},
        {Variant(3.4028235e38f), "3.4028235e+38"},
        {Variant(1e-30f), "1e-30"},
        {Variant(0.1), "0.1"},
        {Variant(1.0 / 3.0), "0.3333333333333333"},
        {Variant(-1e300), "-1e+300"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("1,5"), "1,5"},
    };
    CXmlDocument doc;
    ASSERT_TRUE(doc.Create("Project"));
    XmlNode root = doc.GetRoot();
    for (const TypedCase& c : cases) {
        ASSERT_TRUE(doc.SetAttribute(root, "v", c.value)) << c.text;
        EXPECT_EQ(attr(doc, root, "v"), c.text);
    }
}

TEST(XmlDocument, TypedValuesAsText) { expectTypedTexts(); }

TEST(XmlDocument, TypedValuesAsTextUnderAGermanLocale) {
    GermanLocale german;
    if (!german.active()) GTEST_SKIP() << "no German locale can be had on this machine";
    expectTypedTexts();
}

TEST(XmlDocument, SavesPrettyPrintedUtf8OneElementPerLine) {
    TempFolder tmp;
    CXmlDocument doc;
    ASSERT_TRUE(doc.Create("Project"));
    XmlNode root = doc.GetRoot();
    XmlNode page = doc.CreateChild(root, "Page");
    doc.SetAttribute(page, "name", "Стенд \"А\" <1> & 2\n\tконец");
    doc.CreateChild(page, "Component");
    doc.CreateChild(page, "Component");
    doc.CreateChild(root, "ConnectionLink");
    const std::string path = tmp.file("p.cvp");
    ASSERT_TRUE(doc.Save(path));

    const std::string text = readFile(path);
    const auto l = lines(text);
    ASSERT_EQ(l.size(), 8u) << text;
    EXPECT_EQ(l[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(l[1], "<Project>");
    EXPECT_EQ(l[2].rfind("  <Page name=", 0), 0u);
    EXPECT_EQ(l[3], "    <Component />");
    EXPECT_EQ(l[4], "    <Component />");
    EXPECT_EQ(l[5], "  </Page>");
    EXPECT_EQ(l[6], "  <ConnectionLink />");
    EXPECT_EQ(l[7], "</Project>");
    // UTF-8 without a byte-order mark; the Cyrillic text as its UTF-8 bytes.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find("Стенд"), std::string::npos);

    CXmlDocument back;
    ASSERT_TRUE(back.Load(path));
    XmlNode p = back.GetFirstChild(back.GetRoot());
    EXPECT_EQ(attr(back, p, "name"), "Стенд \"А\" <1> & 2\n\tконец");
}

// The stream writer gives the bytes the document's save gives for the same
// tree, whatever the attributes hold.
TEST(XmlDocument, TheStreamWriterWritesWhatTheSaveWritesForTheSameTree) {
    std::string every;  // every byte but NUL
    for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"plain", "Датчик 1"},  {"escaped", "a&b<c>d\"e'f"}, {"controls", "tab\there\nnew\rline\x01\x1f"},
        {"bytes", every},       {"empty", ""},               {"broken", std::string("x\xC3(\xFF") + "y"},
        {"1bad", "left out"},   {"ok_2", "\xEF\xBF\xBE"},
        // Characters of three and four bytes, a surrogate, an overlong form and
        // a character cut off, past runs of plain text.
        {"wide", "abcdefgh\xE2\x82\xAC abcdefgh\xF0\x9D\x84\x9E&abcdefgh\xED\xA0\x80 abcdefgh\xC0\xAF abc\xD0"},
        // Longer than the writer's buffer: a byte to replace only near the end.
        {"long", std::string(70000, 'a') + "&\"<Ж" + std::string(100000, 'b') + "\x01" + std::string(9, 'c')}};
    CXmlDocument doc;
    ASSERT_TRUE(doc.Create("Project"));
    const XmlNode root = doc.GetRoot();
    for (const auto& [name, text] : attributes) doc.SetAttribute(root, name, text);
    const XmlNode empty = doc.CreateChild(root, "Params");
    doc.SetAttribute(empty, "a", "1");
    const XmlNode page = doc.CreateChild(root, "Page");
    for (int i = 0; i < 2; ++i) {
        const XmlNode c = doc.CreateChild(page, "Component");
        for (const auto& [name, text] : attributes) doc.AppendAttribute(c, name, text);
    }
    doc.CreateChild(root, "Link");
    std::string expected;
    ASSERT_TRUE(doc.SaveToString(expected));

    TempFolder dir;
    const auto file = dir.path() / "streamed.xml";
    ASSERT_TRUE(persistence::ReplaceFile(file, [&](persistence::FileSink& sink) {
        XmlStreamWriter xml(sink);
        xml.Declaration();
        xml.Open("Project");
        for (const auto& [name, text] : attributes) xml.Attribute(name, text);
        xml.Open("Params");
        xml.Attribute("a", "1");
        xml.Close();
        xml.Open("Page");
        for (int i = 0; i < 2; ++i) {
            xml.Open("Component");
            for (const auto& [name, text] : attributes) xml.Attribute(name, text);
            xml.Close();
        }
        xml.Close();
        xml.Open("Link");
        xml.Close();
        xml.Close();
        return true;
    }));
    std::ifstream in(file, std::ios::binary);
    const std::string streamed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(streamed, expected);
}

TEST(XmlDocument, LeafTextIsNotSaved) {
    TempFolder tmp;
    const std::string path = tmp.file("in.xml");
    writeFile(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Project a=\"1\"><Page>text<C/>tail</Page>"
                    "<Component>dropped<!-- and this --></Component></Project>");
    CXmlDocument doc;
    ASSERT_TRUE(doc.Load(path));
    XmlNode root = doc.GetRoot();
    XmlNode component = doc.GetNextSibling(doc.GetFirstChild(root));
    XmlNode leafText = doc.GetFirstChild(component);
    ASSERT_EQ(doc.GetNodeName(leafText), "#text");

    const std::string out = tmp.file("out.xml");
    ASSERT_TRUE(doc.Save(out));
    const std::string text = readFile(out);
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
    EXPECT_EQ(text.find("and this"), std::string::npos) << text;
    // An element with element children keeps its text; the file names UTF-8.
    EXPECT_NE(text.find("text"), std::string::npos) << text;
    EXPECT_EQ(lines(text)[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The held document is the saved form now; the handle taken before stays usable.
    XmlNode savedComponent = doc.GetNextSibling(doc.GetFirstChild(doc.GetRoot()));
    EXPECT_FALSE(doc.GetFirstChild(savedComponent));
    EXPECT_EQ(doc.GetNodeName(leafText), "#text");
    EXPECT_EQ(attr(doc, doc.GetRoot(), "a"), "1");
}

TEST(XmlDocument, FailedLoadsHoldNoDocument) {
    TempFolder tmp;
    writeFile(tmp.file("bad.xml"), "<Project><Page></Project>");
    writeFile(tmp.file("empty.xml"), "");
    writeFile(tmp.file("decl.xml"), "<?xml version=\"1.0\"?>");
    for (const char* name : {"missing.xml", "bad.xml", "empty.xml", "decl.xml"}) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.Create("Project"));
        XmlNode old = doc.GetRoot();
        EXPECT_FALSE(doc.Load(tmp.file(name))) << name;
        EXPECT_FALSE(doc.lastError().empty()) << name;
        EXPECT_FALSE(doc.GetRoot()) << name;
        EXPECT_FALSE(doc.GetFirstChild(old)) << name;
        EXPECT_EQ(doc.GetNodeName(old), "") << name;
        std::string text;
        EXPECT_FALSE(doc.SaveToString(text)) << name;
        EXPECT_FALSE(doc.Save(tmp.file("never.xml"))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.file("never.xml")));
}

TEST(XmlDocument, NodesOutliveTheDocumentTheyCameFrom) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Create("First"));
    XmlNode first = doc.GetRoot();
    doc.SetAttribute(first, "k", "v");
    ASSERT_TRUE(doc.Create("Second"));
    EXPECT_EQ(doc.GetNodeName(first), "First");
    EXPECT_EQ(attr(doc, first, "k"), "v");
    EXPECT_EQ(doc.GetNodeName(doc.GetRoot()), "Second");
}

// A file nested far deeper than any of the host's: no recursion to exhaust
// the stack, and no indentation that grows the file with the square of the depth.
TEST(XmlDocument, DeepNestingSaves) {
    TempFolder tmp;
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "leaf";
    for (int i = 0; i < depth; ++i) text += "</a>";
    writeFile(tmp.file("deep.xml"), text);
    CXmlDocument doc;
    ASSERT_TRUE(doc.Load(tmp.file("deep.xml")));
    ASSERT_TRUE(doc.Save(tmp.file("deep-out.xml")));
    const std::string out = readFile(tmp.file("deep-out.xml"));
    EXPECT_EQ(out.find("leaf"), std::string::npos);
    EXPECT_LT(out.size(), std::size_t(depth) * 16);
    EXPECT_EQ(lines(out).size(), std::size_t(2 * depth));  // the declaration, then one line per tag
}

TEST(XmlDocument, AFailedSaveLeavesTheOldFileAsItWas) {
    TempFolder tmp;
    const std::string path = tmp.file("p.cvp");
    CXmlDocument small;
    fill(small, 1);
    ASSERT_TRUE(small.Save(path));
    const std::string before = readFile(path);

    CXmlDocument big;
    fill(big, 5000);
    EXPECT_FALSE(withFileSizeLimit(before.size() + 100, [&] { return big.Save(path); }));
    EXPECT_NE(big.lastError().find("cannot"), std::string::npos) << big.lastError();
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{"p.cvp"});

    // A folder that does not exist, and a folder in place of the file.
    EXPECT_FALSE(big.Save(tmp.file("no/such/folder/p.cvp")));
    std::filesystem::create_directory(tmp.file("dir.cvp"));
    EXPECT_FALSE(big.Save(tmp.file("dir.cvp")));

    // With room again, the file is replaced in full.
    ASSERT_TRUE(big.Save(path));
    std::string expected;
    ASSERT_TRUE(big.SaveToString(expected));
    EXPECT_EQ(readFile(path), expected);
}

TEST(XmlDocument, AWriterKilledHalfwayLeavesTheOldFileAsItWas) {
    TempFolder tmp;
    const std::string path = tmp.file("p.cvp");
    CXmlDocument small;
    fill(small, 1);
    ASSERT_TRUE(small.Save(path));
    const std::string before = readFile(path);
    CXmlDocument big;
    fill(big, 5000);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The size limit kills the writer in the middle of its write.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limited{};
        getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limited);
        big.Save(path);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was expected to be killed";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile(path), before);
}

}  // namespace
