#pragma once
// The VBScript texts through which the report drives Word and Excel: each is
// one function, each line ends in "\n". Paths and placeholders stand between
// double quotes with every double quote of theirs doubled, so a quote in a
// path can neither break the script nor add to it.

#include <optional>
#include <string>
#include <string_view>

namespace orv::office {

// The text as a VBScript string literal: between double quotes, each " doubled.
std::string vbQuoted(std::string_view text);

// The placeholder of a report variable: "&" + name + "/&".
std::string placeholderOf(std::string_view name);

// The RTF beside a Word template: the path up to its first ".doc", then ".rtf";
// nullopt when the path holds no ".doc".
std::optional<std::string> rtfPathOf(std::string_view templatePath);

// "MakeRTFFile": Word opens the template and saves it as RTF (format 6).
std::string conversionScript(std::string_view templatePath, std::string_view rtfPath);
// "MakeRTFFile": Word opens the filled RTF, pastes the clipboard at the
// placeholder and saves the document in Word format (0) under outputPath.
std::string finalScript(std::string_view rtfPath, std::string_view placeholder, std::string_view outputPath);
// "PasteFromBufferWord": the clipboard at the placeholder of the last Word report.
std::string wordPasteScript(std::string_view reportPath, std::string_view placeholder, bool show);
// "ShowReportWord": the last Word report opened for the user.
std::string wordShowScript(std::string_view reportPath);
// "PasteFromBufferExcel": the clipboard at the placeholder of the last workbook.
std::string excelPasteScript(std::string_view reportPath, std::string_view placeholder, bool show);

}  // namespace orv::office
