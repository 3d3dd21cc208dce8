// The generated VBScript texts line for line, a quote inside a path, and the
// test for a file that another holder keeps open.

#include <gtest/gtest.h>

#include "platform/office/file_lock.h"
#include "platform/office/word_scripts.h"
#include "platform/office/tests/office_test.h"

namespace {

using namespace orv::office;

// Compares whole scripts, so a changed argument, line order or line end shows up. The shared
// middle parts are kept in paste and excel, and each expectation adds only the header and the
// ending that differ.
TEST(WordScripts, OrdinaryPathsGiveTheLinesOfTheTables) {
    EXPECT_EQ(conversionScript("/r/template.doc", "/r/template.rtf"),
              "Function MakeRTFFile(param)\n"
              "Set Word = CreateObject(\"Word.Application\")\n"
              "Word.Documents.Open \"/r/template.doc\"\n"
              "Word.ActiveDocument.SaveAs \"/r/template.rtf\", 6, False, \"\", True, \"\", False, False, False, False, False\n"
              "Word.ActiveDocument.Close True\n"
              "Word.Quit True\n"
              "Set Word = Nothing\n"
              "end Function\n");
    // The steps common to finalScript and both forms of wordPasteScript: open, select everything,
    // search, and replace the match by the clipboard. Delete and Paste sit inside the If, so a
    // document without the placeholder is saved without a paste.
    const std::string paste =
        "Set Word = CreateObject(\"Word.Application\")\n"
        "Word.Documents.Open \"/r/report.rtf\"\n"
        "Word.ActiveWindow.Selection.WholeStory\n"
        "Word.ActiveWindow.Selection.Find.ClearFormatting\n"
        "Word.ActiveWindow.Selection.Find.Text = \"&Buf/&\"\n"
        "If Word.ActiveWindow.Selection.Find.Execute = True Then\n"
        "Word.ActiveWindow.Selection.Delete\n"
        "Word.ActiveWindow.Selection.EndOf\n"
        "Word.ActiveWindow.Selection.Paste\n"
        "End If\n"
        "Word.ActiveWindow.Selection.EndOf\n";
    // The second argument of SaveAs follows the target: 0 here for the .doc, 6 in the conversion
    // script for the .rtf.
    EXPECT_EQ(finalScript("/r/report.rtf", "&Buf/&", "/r/report(2).doc"),
              "Function MakeRTFFile(param)\n" + paste +
                  "Word.ActiveDocument.SaveAs \"/r/report(2).doc\", 0, False, \"\", True, \"\", False, False, False, "
                  "False, False\n"
                  "Word.ActiveWindow.View.Type = 3\n"
                  "Word.ActiveDocument.Close True\n"
                  "Word.Quit True\n"
                  "Set Word = Nothing\n"
                  "end Function\n");
    // With true the script ends by showing Word and leaves the document open; with false it closes
    // the document, quits and drops the object.
    EXPECT_EQ(wordPasteScript("/r/report.rtf", "&Buf/&", true),
              "Function PasteFromBufferWord(param)\n" + paste +
                  "Word.ActiveDocument.SaveAs \"/r/report.rtf\"\nWord.Visible = True\nend Function\n");
    EXPECT_EQ(wordPasteScript("/r/report.rtf", "&Buf/&", false),
              "Function PasteFromBufferWord(param)\n" + paste +
                  "Word.ActiveDocument.SaveAs \"/r/report.rtf\"\nWord.ActiveDocument.Close True\nWord.Quit True\n"
                  "Set Word = Nothing\nend Function\n");
    EXPECT_EQ(wordShowScript("/r/a.doc"),
              "Function ShowReportWord(param)\nSet Word = CreateObject(\"Word.Application\")\n"
              "Word.Documents.Open \"/r/a.doc\"\nWord.Visible = True\nend Function\n");
    const std::string excel =
        "Function PasteFromBufferExcel(param)\n"
        "Set Excel = CreateObject(\"Excel.Application\")\n"
        "Excel.Workbooks.Open \"/r/a.xls\"\n"
        "If Excel.Cells.Find (\"&B/&\").Activate = True Then\n"
        "Excel.ActiveCell.FormulaR1C1 = \"\"\n"
        "Excel.ActiveSheet.Paste\n"
        "Excel.Range(\"A1\").Select\n"
        "End If\n"
        "Excel.ActiveWorkbook.SaveAs \"/r/a.xls\"\n";
    // The flag works as in the Word form: true leaves Excel visible, false closes the workbooks
    // and quits.
    EXPECT_EQ(excelPasteScript("/r/a.xls", "&B/&", true), excel + "Excel.Visible = True\nend Function\n");
    EXPECT_EQ(excelPasteScript("/r/a.xls", "&B/&", false),
              excel + "Excel.Workbooks.Close\nExcel.Quit\nSet Excel = Nothing\nend Function\n");
}

// VBScript writes a quote inside a string literal as two quotes. The doubling happens when the
// script is built, so rtfPathOf and placeholderOf work with the plain text.
TEST(WordScripts, AQuoteInAPathOrPlaceholderIsDoubled) {
    const std::string script = conversionScript("C:\\a\"b.doc", rtfPathOf("C:\\a\"b.doc").value());
    EXPECT_NE(script.find("Word.Documents.Open \"C:\\a\"\"b.doc\"\n"), std::string::npos) << script;
    EXPECT_NE(script.find("Word.ActiveDocument.SaveAs \"C:\\a\"\"b.rtf\", 6,"), std::string::npos) << script;
    const std::string paste = finalScript("x.rtf", placeholderOf("a\"b"), "\"");
    EXPECT_NE(paste.find("Find.Text = \"&a\"\"b/&\"\n"), std::string::npos) << paste;
    // A path of a single quote gives four in a row: the outer two delimit the literal and the
    // inner two stand for the one character.
    EXPECT_NE(paste.find("SaveAs \"\"\"\", 0,"), std::string::npos) << paste;
}

// Everything from the first ".doc" on is replaced, not just the extension. "/r/t.docx" therefore
// loses its x, and "/r/a.doc/t.doc" is cut inside the folder name and becomes "/r/a.rtf". A path
// without ".doc" gives no value, so a caller has to check before using it.
TEST(WordScripts, TheRtfBesideATemplateEndsAtItsFirstDoc) {
    EXPECT_EQ(rtfPathOf("/r/t.doc"), "/r/t.rtf");
    EXPECT_EQ(rtfPathOf("/r/t.docx"), "/r/t.rtf");
    EXPECT_EQ(rtfPathOf("/r/a.doc/t.doc"), "/r/a.rtf");
    EXPECT_EQ(rtfPathOf("/r/t.txt"), std::nullopt);
}

// The hold and the question come from the same process here, so IsFileUnlocked must also notice a
// hold taken by its own process.
TEST(FileLock, AFileIsLockedWhileAnotherHolderKeepsIt) {
    officetest::TempFolder tmp;
    const auto file = tmp / "report.doc";
    officetest::spit(file, "x");
    EXPECT_TRUE(IsFileUnlocked(file));
    {
        FileHold hold(file);
        ASSERT_TRUE(hold.held());
        EXPECT_FALSE(IsFileUnlocked(file));
        // Moving hands the lock over without a gap: the file stays locked through the new object,
        // and is free once both have gone out of scope.
        FileHold moved = std::move(hold);
        EXPECT_FALSE(IsFileUnlocked(file));
    }
    EXPECT_TRUE(IsFileUnlocked(file));
    // Any other failure to open counts as unlocked: the caller meets it itself.
    EXPECT_TRUE(IsFileUnlocked(tmp / "missing.doc"));
    EXPECT_TRUE(IsFileUnlocked(tmp.path()));
    // A hold on a file that does not exist is not an exception; held() has to be asked before
    // relying on it.
    EXPECT_FALSE(FileHold(tmp / "missing.doc").held());
}

}  // namespace
