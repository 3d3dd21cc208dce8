/*
 * Builds the text of small VBScript functions that drive Word or Excel; nothing here runs a
 * script. Each builder grows a local string statement by statement through line(), sends paths and
 * placeholders through vbQuoted, and returns the finished text. The two Word scripts that paste
 * share openAndPaste, which leaves the document open so that the builder's own next lines decide
 * how it is saved and closed. No state is kept between calls.
 */
#include "platform/office/word_scripts.h"

namespace orv::office {

namespace {

// The SaveAs arguments behind the file format. VBScript passes arguments by position, so their
// order counts, and the leading comma lets the text follow the format number directly.
constexpr std::string_view kSaveAsTail = ", False, \"\", True, \"\", False, False, False, False, False";

// VBScript ends a statement at the line break, so each statement needs its own call.
void line(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\n');
}

// Lines 2 to 12 of the Word scripts that paste at a placeholder.
void openAndPaste(std::string& out, std::string_view path, std::string_view placeholder) {
    line(out, "Set Word = CreateObject(\"Word.Application\")");
    line(out, "Word.Documents.Open " + vbQuoted(path));
    line(out, "Word.ActiveWindow.Selection.WholeStory");
    line(out, "Word.ActiveWindow.Selection.Find.ClearFormatting");
    line(out, "Word.ActiveWindow.Selection.Find.Text = " + vbQuoted(placeholder));
    // When the placeholder is not found, the deletion and the paste are skipped, but the script
    // goes on and still saves the document.
    line(out, "If Word.ActiveWindow.Selection.Find.Execute = True Then");
    // A successful Execute leaves the found text selected, so this removes the placeholder and the
    // paste lands in its place.
    line(out, "Word.ActiveWindow.Selection.Delete");
    line(out, "Word.ActiveWindow.Selection.EndOf");
    line(out, "Word.ActiveWindow.Selection.Paste");
    line(out, "End If");
    line(out, "Word.ActiveWindow.Selection.EndOf");
}

}  // namespace

// The text a"b becomes "a""b", and an empty text becomes a pair of quotes.
std::string vbQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    out.push_back('"');
    return out;
}

// The name Total gives &Total/&.
std::string placeholderOf(std::string_view name) { return "&" + std::string(name) + "/&"; }

std::optional<std::string> rtfPathOf(std::string_view templatePath) {
    // The match is case-sensitive and everything from it on is dropped, so act.docx gives act.rtf
    // while ACT.DOC gives nullopt.
    const std::size_t at = templatePath.find(".doc");
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(templatePath.substr(0, at)) + ".rtf";
}

std::string conversionScript(std::string_view templatePath, std::string_view rtfPath) {
    std::string out;
    line(out, "Function MakeRTFFile(param)");
    line(out, "Set Word = CreateObject(\"Word.Application\")");
    line(out, "Word.Documents.Open " + vbQuoted(templatePath));
    line(out, "Word.ActiveDocument.SaveAs " + vbQuoted(rtfPath) + ", 6" + std::string(kSaveAsTail));
    line(out, "Word.ActiveDocument.Close True");
    line(out, "Word.Quit True");
    line(out, "Set Word = Nothing");
    line(out, "end Function");
    return out;
}

// Defines the same function name as conversionScript, so the caller runs either script through one
// entry point. The RTF is only read; the result goes to outputPath.
std::string finalScript(std::string_view rtfPath, std::string_view placeholder, std::string_view outputPath) {
    std::string out;
    line(out, "Function MakeRTFFile(param)");
    openAndPaste(out, rtfPath, placeholder);
    line(out, "Word.ActiveDocument.SaveAs " + vbQuoted(outputPath) + ", 0" + std::string(kSaveAsTail));
    line(out, "Word.ActiveWindow.View.Type = 3");
    line(out, "Word.ActiveDocument.Close True");
    line(out, "Word.Quit True");
    line(out, "Set Word = Nothing");
    line(out, "end Function");
    return out;
}

std::string wordPasteScript(std::string_view reportPath, std::string_view placeholder, bool show) {
    std::string out;
    line(out, "Function PasteFromBufferWord(param)");
    openAndPaste(out, reportPath, placeholder);
    line(out, "Word.ActiveDocument.SaveAs " + vbQuoted(reportPath));
    if (show) {
        line(out, "Word.Visible = True");
    } else {
        // Word started by CreateObject stays hidden, so without these lines an invisible Word
        // would keep the report open.
        line(out, "Word.ActiveDocument.Close True");
        line(out, "Word.Quit True");
        line(out, "Set Word = Nothing");
    }
    line(out, "end Function");
    return out;
}

std::string wordShowScript(std::string_view reportPath) {
    std::string out;
    line(out, "Function ShowReportWord(param)");
    line(out, "Set Word = CreateObject(\"Word.Application\")");
    line(out, "Word.Documents.Open " + vbQuoted(reportPath));
    line(out, "Word.Visible = True");
    line(out, "end Function");
    return out;
}

// The found cell is activated and emptied, which makes it the target of the paste. With show,
// Excel is left running for the user; otherwise it is closed as in wordPasteScript.
std::string excelPasteScript(std::string_view reportPath, std::string_view placeholder, bool show) {
    std::string out;
    line(out, "Function PasteFromBufferExcel(param)");
    line(out, "Set Excel = CreateObject(\"Excel.Application\")");
    line(out, "Excel.Workbooks.Open " + vbQuoted(reportPath));
    line(out, "If Excel.Cells.Find (" + vbQuoted(placeholder) + ").Activate = True Then");
    line(out, "Excel.ActiveCell.FormulaR1C1 = \"\"");
    line(out, "Excel.ActiveSheet.Paste");
    line(out, "Excel.Range(\"A1\").Select");
    line(out, "End If");
    line(out, "Excel.ActiveWorkbook.SaveAs " + vbQuoted(reportPath));
    if (show) {
        line(out, "Excel.Visible = True");
    } else {
        line(out, "Excel.Workbooks.Close");
        line(out, "Excel.Quit");
        line(out, "Set Excel = Nothing");
    }
    line(out, "end Function");
    return out;
}

}  // namespace orv::office
