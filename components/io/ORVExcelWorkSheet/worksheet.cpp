// Excel worksheet: takes the workbook an Excel document hands it on pin 1,
// picks the worksheet numbered "SheetNumber" (none when the workbook has
// fewer) and hands it to the cell components linked to pin 3, anew with
// every workbook that comes and every change of the number; a pulse on pin 2
// prints it, "Print_Copies" copies. What fails is said in the event log.
#include "components/io/common/excelchain.h"
#include "components/io/common/filecheck.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/office/excel_automation.h"

using namespace orv::proto;
namespace ex = orv::office::excel;
using orv::com::Variant;

namespace {

constexpr orv::kit::In<orv::kit::Any> kBook{{.id = 1,
                                             .name = "Книга",
                                             .comment = "Указатель на рабочую книгу",
                                             .y = 1.0f / 3,
                                             .type = IN_EXCEL_INTERFACE,
                                             .value = VALUE_OBJECT}};
constexpr orv::kit::In<std::int32_t> kPrint{
    {.id = 2, .name = "Печать", .comment = "Печать документа на принтере по умолчанию", .y = 2.0f / 3}};
constexpr orv::kit::Out<orv::kit::Any> kSheet{{.id = 3,
                                               .name = "Страница",
                                               .comment = "Указатель на страницу Excel",
                                               .y = 0.5f,
                                               .type = OUT_EXCEL_INTERFACE,
                                               .value = VALUE_OBJECT,
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kBook, &kPrint, &kSheet};
constexpr orv::kit::Shape kShape{.displayName = "Страница Excel",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 55,
                                 .version = 0x10000,
                                 .layout = kPins};

}  // namespace

// RefreshData4 stores the workbook, SelectSheet turns it into worksheet_, and SendSheet passes
// that on to the linked cells. connected_ ties the steps together: any failed Excel call clears
// it, and from then on the cells get null until RefreshData4 brings another workbook.
struct CORVExcelWorkSheetCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    CORVExcelWorkSheetCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // The workbook comes through RefreshData4; a scalar on its pin means nothing.
    void OnBookValue(const orv::kit::Arrival&) {}

    void OnPrint(std::int32_t v, const orv::kit::Arrival& a) {
        // Only the integer 1 prints, and only in a run. connected_ is tested besides worksheet_
        // because a null workbook clears the flag alone and leaves the old worksheet reference in
        // place.
        if (a.valueType != VALUE_INT || v != 1 || !m_run || !connected_ || !worksheet_) return;
        try {
            // PrintOut takes its arguments by position: first page, last page, copies. The two
            // empty Variants leave the page range open so that copies_ lands in third place.
            ex::call(worksheet_.get(), ex::kPrintOut, {Variant(), Variant(), Variant(copies_)});
        } catch (const ex::Failure& f) {
            connected_ = false;
            orv::io::ReportFileTrouble(Caption, "лист не напечатан: " + f.why);
            // With connected_ already false this picks no sheet; it sends null, so the linked
            // cells stop using a workbook that no longer answers.
            SelectSheet();
        }
    }

    std::int32_t RefreshData4(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::Dispatch* object,
                              std::int32_t) {
        // The text names the kind of object being handed over; anything but a workbook on this pin
        // is ignored and the current selection stays.
        if (!IsPin(pinId, kBook) || text != orv::io::excelchain::kWorkbookText) return 0;
        if (!object) {
            connected_ = false;
        } else {
            workbook_ = ex::queryObject(object, ex::IID_Workbook);
            connected_ = true;
        }
        // Runs for a null workbook too, so that the cells hear of the loss as well as of a new
        // sheet.
        SelectSheet();
        return 0;
    }

    void SelectSheet() {
        if (!connected_) {
            SendSheet(nullptr);
            return;
        }
        try {
            const auto sheets = ex::objectOf(ex::get(workbook_.get(), ex::kWorksheets));
            // A count that does not convert becomes 0. As sheetNumber_ is at least 1, that ends in
            // the branch without a worksheet.
            const std::int32_t count = ex::get(sheets.get(), ex::kCount).to<std::int32_t>().value_or(0);
            // Worksheets count from 1: with 3 sheets, number 3 is fetched and number 4 clears
            // worksheet_. connected_ stays true here, so lowering the number later finds a sheet
            // without a new workbook.
            if (sheetNumber_ > count) {
                worksheet_.reset();
            } else {
                const auto item = ex::objectOf(ex::get(sheets.get(), ex::kItem, {Variant(sheetNumber_)}));
                worksheet_ = ex::queryObject(item.get(), ex::IID_Worksheet);
            }
        } catch (const ex::Failure& f) {
            connected_ = false;
            // Dropped so that the send below hands out null and not the sheet chosen before the
            // failure.
            worksheet_.reset();
            orv::io::ReportFileTrouble(Caption, "лист " + std::to_string(sheetNumber_) + " не выбран: " + f.why);
        }
        SendSheet(worksheet_.get());
    }

    std::int32_t sheetNumber_ = 1;
    // A copy at least: a print pulse before any setting prints one.
    std::int32_t copies_ = 1;

protected:
    void OnClose(std::uint32_t saveOption) override {
        // The cells keep a reference of their own to the worksheet; null tells them it is gone
        // before the base class closes this block.
        SendSheet(nullptr);
        COrvBasicOle::OnClose(saveOption);
    }

private:
    void SendSheet(orv::com::Dispatch* sheet) {
        // The cell component accepts an object only with this same text, and takes a null object
        // as a lost connection.
        SendDispatchToLinks(PinId(kSheet), orv::io::excelchain::kWorksheetText, sheet, VALUE_OBJECT);
    }

    orv::com::Ref<orv::com::Dispatch> workbook_;
    orv::com::Ref<orv::com::Dispatch> worksheet_;
    // True from the arrival of a workbook until a null one comes or an Excel call fails; only
    // RefreshData4 sets it again.
    bool connected_ = false;
};

ORV_BEGIN_MEMBERS(CORVExcelWorkSheetCtrl, COrvBasicOle)
ORV_ON(kBook, OnBookValue)
ORV_ON(kPrint, OnPrint)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_METHOD(DISPID_RefreshData4, "RefreshData4", RefreshData4)
ORV_PROP_NOTIFY(1, "SheetNumber", sheetNumber_, "SheetNumber", SelectSheet, .min = 1)
ORV_PROP(2, "Print_Copies", copies_, "Print_Copies", .min = 1, .max = 99)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVExcelWorkSheetCtrl)
