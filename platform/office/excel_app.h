#pragma once
// The "Excel.Application" stand-in: the members the Excel chain's components
// and the report's Excel script call (excel_automation.h lists them), over
// workbooks of excel_book.h. It answers at once: a workbook is open when
// Workbooks.Open or Add returns.
//
// Visible shows the active workbook in a table window of its own, one tab a
// sheet: an edit there raises SheetChange (1564) and closing it raises
// WorkbookBeforeClose (1570) for each open workbook, which then closes, as
// Quit and Workbook.Close do; Calculate raises SheetCalculate (1563) for
// every sheet. PrintOut draws the sheet's used cells on the default printer,
// or into a PDF file: the one PrToFileName names with PrintToFile set, or
// else the one the settings name (section "Excel", value "PrintToFile").
// While a workbook is open its file is held as Excel holds it, so
// IsFileUnlocked says false until it closes.
//
// Passwords: a workbook protected by a password cannot be opened (its file
// is encrypted), and a save asked to protect one fails; the passwords given
// are never kept or shown.

#include <memory>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/office/excel_automation.h"

namespace orv::office {

// The settings that send PrintOut into a PDF file.
inline constexpr const char* kExcelSettingsSection = "Excel";
inline constexpr const char* kExcelPrintToFileEntry = "PrintToFile";

struct ExcelState;

// One object of the stand-in (the application, a workbook, a range, …); all
// of one application share its state.
class ExcelObject : public com::Dispatch,
                    public excel::ErrorText,
                    public excel::ConnectionPointContainer,
                    public excel::ConnectionPoint {
public:
    enum class Kind { Application, Workbooks, Workbook, Sheets, Worksheet, Range, Events };
    struct Place;

    ExcelObject(std::shared_ptr<ExcelState> state, Kind kind, std::shared_ptr<const Place> place = nullptr);
    ~ExcelObject() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;
    const com::DispatchTable* dispatchTable() const override;
    void* queryInterface(const com::Iid& iid) noexcept override;

    std::string lastError() const override;
    com::HRESULT findConnectionPoint(const com::Iid& events, com::Ref<com::Dispatch>& point) override;
    com::HRESULT advise(com::Dispatch* sink, std::uint32_t& cookie) override;
    com::HRESULT unadvise(std::uint32_t cookie) override;

    Kind kind() const { return kind_; }

private:
    std::shared_ptr<ExcelState> state_;
    Kind kind_;
    std::shared_ptr<const Place> place_;
};

class ExcelApplication final : public ExcelObject {
public:
    ExcelApplication();
};

}  // namespace orv::office
