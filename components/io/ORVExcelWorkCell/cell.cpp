// Excel cell: takes the worksheet an Excel worksheet component hands it on
// pin 1 and reads the cell at "Line" and "Col" onto pins 3 (the text), 4 (the
// integer it starts with) and 5 (the number it starts with) whenever a
// worksheet comes, and whenever the address changes while the project runs;
// every value on pin 2 is written into that cell: an integer, a number or a
// text. Texts and numbers convert the same whatever the process's locale; a
// number's decimals may follow a point or a comma. What fails is said in the
// event log, and the cell then rests until the next worksheet.
#include <climits>
#include <string_view>

#include "components/io/common/excelchain.h"
#include "components/io/common/filecheck.h"
#include "components/io/common/namedrows.h"
#include "components/io/common/text.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/office/excel_automation.h"

using namespace orv::proto;
namespace ex = orv::office::excel;
using orv::com::Variant;

namespace {

constexpr orv::kit::In<orv::kit::Any> kSheet{{.id = 1,
                                              .name = "Страница",
                                              .comment = "Указатель на рабочую книгу",
                                              .y = 1.0f / 3,
                                              .type = IN_EXCEL_INTERFACE,
                                              .value = VALUE_OBJECT}};
constexpr orv::kit::In<orv::kit::Any> kData{
    {.id = 2, .name = "Данные", .comment = "Данные, которые будут записаны в ячейку", .y = 2.0f / 3, .multiLink = true}};
constexpr orv::kit::Out<std::string> kText{{.id = 3,
                                            .name = "Данные",
                                            .comment = "Данные, находящиеся в ячейке (текст)",
                                            .y = 0.25f,
                                            .multiLink = true,
                                            .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kInteger{{.id = 4,
                                                .name = "Данные",
                                                .comment = "Данные, находящиеся в ячейке (bool)",
                                                .y = 0.5f,
                                                .multiLink = true,
                                                .hostMark = true}};
constexpr orv::kit::Out<float> kNumber{{.id = 5,
                                        .name = "Данные",
                                        .comment = "Данные, находящиеся в ячейке (float)",
                                        .y = 0.75f,
                                        .multiLink = true,
                                        .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSheet, &kData, &kText, &kInteger, &kNumber};
constexpr orv::kit::Shape kShape{.displayName = "Ячейка Excel",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x10000,
                                 .layout = kPins};

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The integer a text starts with: blanks skipped, a sign, digits; 0 when
// there is none; held at the 32-bit limits when it is larger.
std::int32_t LeadingInteger(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) n = -n;
    return static_cast<std::int32_t>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

}  // namespace

struct CORVExcelWorkCellCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    CORVExcelWorkCellCtrl() : COrvBasicOle(kShape) {}

    int OnCreateBlock() override {
        sHelpString.clear();  // the outputs go out without the identifier unless the user gives one
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // The worksheet comes through RefreshData4; a scalar on its pin means nothing.
    void OnSheetValue(const orv::kit::Arrival&) {}

    void OnData(const orv::kit::Arrival& a) {
        if (!connected_ || !worksheet_ || a.array) return;
        Variant value;
        switch (a.valueType) {
        case VALUE_INT: value = Variant(a.value); break;
        case VALUE_FLOAT: value = Variant(BitsFloat(a.value)); break;
        case VALUE_TEXT: value = Variant(a.text()); break;
        default: return;
        }
        try {
            const auto cells = ex::objectOf(ex::get(worksheet_.get(), ex::kCells));
            ex::put(cells.get(), ex::kItem, {Variant(line_), Variant(column_), value});
        } catch (const ex::Failure& f) {
            connected_ = false;
            orv::io::ReportFileTrouble(Caption, "ячейка (" + std::to_string(line_) + ", " + std::to_string(column_) +
                                                    ") не записана: " + f.why);
        }
    }

    std::int32_t RefreshData4(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::Dispatch* object,
                              std::int32_t) {
        if (!IsPin(pinId, kSheet) || text != orv::io::excelchain::kWorksheetText) return 0;
        connected_ = object != nullptr;
        worksheet_ = ex::queryObject(object, ex::IID_Worksheet);
        if (worksheet_) ReadCell();
        return 0;
    }

    void OnAddress() {
        if (m_run && worksheet_) ReadCell();
    }

    std::int32_t line_ = 1;
    std::int32_t column_ = 1;

private:
    void ReadCell() {
        std::string text;
        try {
            const auto cells = ex::objectOf(ex::get(worksheet_.get(), ex::kCells));
            Variant value = ex::get(cells.get(), ex::kItem, {Variant(line_), Variant(column_)});
            if (value.type() == orv::com::VT_DISPATCH) value = ex::get(ex::objectOf(value).get(), ex::kValue);
            text = ex::valueText(value);
        } catch (const ex::Failure& f) {
            connected_ = false;
            text.clear();
            orv::io::ReportFileTrouble(Caption, "ячейка (" + std::to_string(line_) + ", " + std::to_string(column_) +
                                                    ") не прочитана: " + f.why);
        }
        Send(kText, text + sHelpString);
        Send(kInteger, LeadingInteger(text));
        Send(kNumber, static_cast<float>(orv::io::ReadLeadingDecimal(text)));
    }

    orv::com::Ref<orv::com::Dispatch> worksheet_;
    bool connected_ = false;
};

ORV_BEGIN_MEMBERS(CORVExcelWorkCellCtrl, COrvBasicOle)
ORV_ON(kSheet, OnSheetValue)
ORV_ON(kData, OnData)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_METHOD(DISPID_RefreshData4, "RefreshData4", RefreshData4)
ORV_PROP_NOTIFY(1, "Line", line_, "Line", OnAddress, .min = 1)
ORV_NAMED_PROP(2, "Row", "Col", column_, "Col", &ThisClass::OnAddress, .min = 1)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVExcelWorkCellCtrl)
