// The "Word.Application" stand-in driven as the report drives it: the
// generated scripts run by the script control, which creates the stand-in
// through the class registry; the converter's time limit; LibreOffice when
// it is installed.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/com/class_registry.h"
#include "platform/office/converter.h"
#include "platform/office/desktop.h"
#include "platform/office/file_lock.h"
#include "platform/office/rtf.h"
#include "platform/office/word_app.h"
#include "platform/office/word_scripts.h"
#include "platform/office/tests/office_test.h"
#include "platform/script/dispatch_binding.h"
#include "platform/script/script_control.h"

namespace wordapptest {

using namespace orv::office;
using orv::script::ScriptControl;
using orv::script::ScriptError;
using orv::script::Variant;

// A Word template as a word processor saves it under ".doc" in RTF: the name's
// placeholder split over two runs, the clipboard's placeholder on a line of its own.
const std::string kWordTemplate =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
    "\\pard \\f0 \\'d4\\'c8\\'ce: {\\b &Na}{\\i me/&}\\par\r\n"
    "&Buf/&\\par\r\n"
    "}";

class WordStandIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::shared_ptr<orv::com::ComponentLibrary> library;
        std::string why;
        ASSERT_TRUE(orv::com::succeeded(orv::com::ComponentLibrary::open(WORD_LIBRARY, library, &why))) << why;
        ASSERT_TRUE(orv::com::succeeded(library->registerServer()));
    }
    // The opener and the clipboard are set through free functions and outlive a test object, so
    // TearDown has to take them out again. The test keeps its own pointer to the opener to read
    // what was recorded.
    void SetUp() override {
        opener = std::make_shared<RecordingDesktopOpener>();
        setDesktopOpener(opener);
        setClipboardText(std::make_shared<FixedClipboardText>("из буфера"));
    }
    void TearDown() override {
        setDesktopOpener(nullptr);
        setClipboardText(nullptr);
    }
    // A script control whose owner allows the stand-in.
    static void allowWord(ScriptControl& sc) {
        sc.allowObjects({kWordProgId}, orv::script::classRegistryObjects());
    }
    // The reset comes first because one control may run several scripts, and both the conversion
    // and the final script define a function named MakeRTFFile. The generated functions take one
    // parameter, which their bodies do not use, hence the empty argument.
    static void runScript(ScriptControl& sc, const std::string& code, const std::string& function) {
        sc.reset();
        sc.addCode(code);
        sc.run(function, {Variant("")});
    }

    officetest::TempFolder tmp;
    std::shared_ptr<RecordingDesktopOpener> opener;
};

// Follows a report from start to end: the template becomes RTF, the name is filled in directly in
// that RTF, and the final script replaces the clipboard's placeholder and saves the document. The
// locks are checked after each script, since the next step opens the same file.
TEST_F(WordStandIn, TheReportsScriptsConvertTheTemplateAndPasteTheClipboard) {
    const std::string templ = (tmp / "template.doc").string();
    officetest::spit(templ, kWordTemplate);
    const std::string rtf = rtfPathOf(templ).value();
    ScriptControl sc;
    allowWord(sc);

    runScript(sc, conversionScript(templ, rtf), "MakeRTFFile");
    RtfDocument doc;
    ASSERT_TRUE(doc.load(rtf)) << doc.error();
    EXPECT_EQ(doc.textUtf8(), "ФИО: &Name/&\n&Buf/&\n");
    EXPECT_TRUE(IsFileUnlocked(templ));  // closed and quit
    EXPECT_TRUE(IsFileUnlocked(rtf));

    // The report fills the RTF, then the final script pastes and saves the document.
    const std::size_t at = doc.find(std::string("&Name/&"));
    // 7 is the length of "&Name/&", a placeholder that the template splits over a bold and an
    // italic run.
    ASSERT_TRUE(doc.replace(at, 7, std::string("Иванов")));
    ASSERT_TRUE(doc.save(rtf));
    const std::string report = (tmp / "report.doc").string();
    // This script searches for "&Buf/&", deletes the match and pastes, so the fixed clipboard text
    // takes the placeholder's line in the result.
    runScript(sc, finalScript(rtf, placeholderOf("Buf"), report), "MakeRTFFile");

    RtfDocument result;
    ASSERT_TRUE(result.load(report)) << result.error();  // without LibreOffice: RTF under the ".doc" name
    EXPECT_EQ(result.textUtf8(), "ФИО: Иванов\nиз буфера\n");
    EXPECT_TRUE(IsFileUnlocked(report));
    // Neither script sets Visible, so nothing may have reached the desktop.
    EXPECT_TRUE(opener->opened.empty());
}

// The path holds two quotes with statements between them. The conversion succeeding at exactly
// this path shows that the name reached Open and SaveAs as plain text.
TEST_F(WordStandIn, AQuoteInThePathNeitherBreaksNorExtendsTheScript) {
    // Unescaped, this path would end the string and run the rest as code.
    const std::string templ = (tmp / "a\" : Word.Quit : x = \"b.doc").string();
    officetest::spit(templ, kWordTemplate);
    const std::string rtf = rtfPathOf(templ).value();
    ScriptControl sc;
    allowWord(sc);
    runScript(sc, conversionScript(templ, rtf), "MakeRTFFile");
    RtfDocument doc;
    ASSERT_TRUE(doc.load(rtf)) << doc.error();
    EXPECT_EQ(doc.textUtf8(), "ФИО: &Name/&\n&Buf/&\n");
}

TEST_F(WordStandIn, CreateObjectStaysRefusedForEverythingElse) {
    const std::string code = "Function Make(p)\nSet o = CreateObject(p)\nend Function\n";
    ScriptControl allowing;
    allowWord(allowing);
    allowing.addCode(code);
    EXPECT_THROW(allowing.run("Make", {Variant("Scripting.FileSystemObject")}), ScriptError);
    EXPECT_EQ(allowing.error().number, 70);
    EXPECT_NO_THROW(allowing.run("Make", {Variant("word.application")}));

    ScriptControl other;  // its owner allowed nothing
    other.addCode(code);
    EXPECT_THROW(other.run("Make", {Variant("Word.Application")}), ScriptError);
    EXPECT_EQ(other.error().number, 70);
}

TEST_F(WordStandIn, TheStandInHoldsItsDocumentUntilQuitAndShowsItOnTheDesktop) {
    const std::string report = (tmp / "report.doc").string();
    officetest::spit(report, kWordTemplate);
    ScriptControl sc;
    allowWord(sc);
    // Dim at script level makes Word shared by both functions; otherwise it would be local to Show
    // and Leave would have no object to quit. The generated script's own first line, "Function
    // ShowReportWord(param)", is cut off at its newline and replaced by "Function Show(p)".
    sc.addCode("Dim Word\n"
               "Function Show(p)\n" +
               wordShowScript(report).substr(wordShowScript(report).find('\n') + 1) +
               "Function Leave(p)\nWord.Quit\nend Function\n");
    sc.run("Show", {Variant("")});
    EXPECT_EQ(opener->opened, std::vector<std::string>{report});
    EXPECT_FALSE(IsFileUnlocked(report));
    sc.run("Leave", {Variant("")});
    EXPECT_TRUE(IsFileUnlocked(report));

    // With no desktop to open on, Visible fails in the script instead of doing nothing.
    setDesktopOpener(nullptr);
    EXPECT_THROW(runScript(sc, wordShowScript(report), "ShowReportWord"), ScriptError);
}

TEST_F(WordStandIn, MembersFailInTheScriptOnBadFilesAndWithoutADocument) {
    officetest::spit(tmp / "plain.doc", "just text");
    const struct {
        const char* what;
        std::string code;
    } cases[] = {
        {"missing file", "Set Word = CreateObject(\"Word.Application\")\nWord.Documents.Open " +
                             vbQuoted((tmp / "missing.doc").string()) + "\n"},
        {"not a document", "Set Word = CreateObject(\"Word.Application\")\nWord.Documents.Open " +
                               vbQuoted((tmp / "plain.doc").string()) + "\n"},
        {"no document", "Set Word = CreateObject(\"Word.Application\")\nWord.ActiveDocument.Close True\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptControl sc;
        allowWord(sc);
        EXPECT_THROW(runScript(sc, "Function F(p)\n" + c.code + "end Function\n", "F"), ScriptError);
        EXPECT_EQ(sc.error().line, 3);
    }
}

TEST(DocConverter, AConverterThatHangsIsStoppedAtItsTimeLimit) {
    officetest::TempFolder tmp;
    const auto hang = tmp / "soffice";
    officetest::spit(hang, "#!/bin/sh\nsleep 600 &\nwait\n");  // a child in its group, too
    // A freshly written file has no execute permission, and the converter must be able to start it
    // as a program.
    std::filesystem::permissions(hang, std::filesystem::perms::owner_all);
    const auto fails = tmp / "failing";
    officetest::spit(fails, "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(fails, std::filesystem::perms::owner_all);
    officetest::spit(tmp / "in.rtf", kWordTemplate);

    std::string why;
    const auto start = std::chrono::steady_clock::now();
    // The limit is passed in milliseconds and the reason has to name it, so a user can tell a
    // timeout from another failure. An empty path is the sign of failure.
    EXPECT_EQ(DocConverter(hang, std::chrono::milliseconds(300)).convert(tmp / "in.rtf", tmp.path(), "doc", why),
              std::filesystem::path());
    EXPECT_NE(why.find("300 ms"), std::string::npos) << why;
    // The script would run for 600 seconds. The bound of 60 leaves room for a slow machine yet
    // still fails if the converter waits for the script or its background child.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    // Here the limit is generous, so the failure comes from the exit status 3 and not from the
    // clock.
    EXPECT_EQ(DocConverter(fails, std::chrono::seconds(60)).convert(tmp / "in.rtf", tmp.path(), "doc", why),
              std::filesystem::path());
    EXPECT_NE(why.find("failed"), std::string::npos) << why;
    // A converter built without a program fails the same way, with an empty path and a reason.
    EXPECT_EQ(DocConverter().convert(tmp / "in.rtf", tmp.path(), "doc", why), std::filesystem::path());
    EXPECT_NE(why, "");
}

TEST(DocConverter, ARealDocConvertsThereAndBackWithLibreOffice) {
    const DocConverter office = DocConverter::installed();
    if (!office.available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed: the .doc round trip is not tried";
    officetest::TempFolder tmp;
    officetest::spit(tmp / "t.rtf", kWordTemplate);
    std::string why;
    const auto doc = office.convert(tmp / "t.rtf", tmp.path(), "doc:MS Word 97", why);
    ASSERT_FALSE(doc.empty()) << why;
    // The way back gets its own folder so that its RTF cannot land on the source t.rtf and be
    // mistaken for it.
    std::filesystem::create_directory(tmp / "back");
    const auto rtf = office.convert(doc, tmp / "back", "rtf", why);
    ASSERT_FALSE(rtf.empty()) << why;
    RtfDocument back;
    ASSERT_TRUE(back.load(rtf)) << back.error();
    // Only a placeholder is looked for, because LibreOffice writes its own markup and the bytes
    // cannot be compared.
    EXPECT_NE(back.find(std::string("&Buf/&")), RtfDocument::npos) << back.textUtf8();
}

}  // namespace wordapptest
