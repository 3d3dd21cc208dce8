#pragma once
// What the three components of the Excel chain share (document, worksheet,
// cell): the texts their hand-overs carry and the property row whose type
// library names it otherwise than its dispatch map does. A failed Excel call
// is said in the event log (ReportFileTrouble of filecheck.h). Header only, no Qt.

#include "framework/kit.h"
#include "platform/office/excel_automation.h"

namespace orv::io::excelchain {

// The names the objects travel under along the chain's links (RefreshData4).
inline constexpr const char* kWorkbookText = "WorkBook";
inline constexpr const char* kWorksheetText = "WorkSheet";

}  // namespace orv::io::excelchain

// A data member as a property whose type library (and so the project file)
// calls it `library` while scripts reach it by `script` as well; notify is
// nullptr or &ThisClass::Fn, run after every put.
#define ORV_EXCEL_NAMED_PROP(id, script, library, member, persisted, notify, ...)                               \
    ::orv::kit::Member{                                                                                          \
        ::orv::com::detail::libraryNamed(                                                                        \
            ::orv::kit::detail::documented(                                                                      \
                ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, notify>(id, script),                \
                ::orv::kit::Options{__VA_ARGS__}),                                                               \
            library),                                                                                            \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                            \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                      \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            id, true)},
