#pragma once
// What the three components of the Excel chain share (document, worksheet,
// cell): the texts their hand-overs carry. A failed Excel call is said in the
// event log (ReportFileTrouble of filecheck.h). Header only, no Qt.

namespace orv::io::excelchain {

// The names the objects travel under along the chain's links (RefreshData4).
inline constexpr const char* kWorkbookText = "WorkBook";
inline constexpr const char* kWorksheetText = "WorkSheet";

}  // namespace orv::io::excelchain
