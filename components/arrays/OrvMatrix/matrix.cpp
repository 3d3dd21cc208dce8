// The matrix: a table of numbers the user types in or loads from a text file;
// a number arriving while the project runs picks the row or column of it that
// goes out as a float array.
#include <algorithm>
#include <vector>

#include "components/arrays/OrvMatrix/matrixtext.h"
#include "components/arrays/OrvMatrix/tableeditor.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::In<float> kNumber{
    {.id = 1, .name = "Номер", .comment = "Номер выдаваемых строки/столбца", .multiLink = true}};
// Declared with the integer value type, as it always was; the arrays travel as floats.
constexpr orv::kit::Out<orv::kit::Floats> kData{
    {.id = 2, .name = "{Данные}", .comment = "Выходной массив данных", .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber, &kData};
constexpr orv::kit::Shape kShape{.displayName = "Матрица",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};
constexpr const char* kRowText = "Выдача строки по номеру";
constexpr const char* kColumnText = "Выдача столбца по номеру";
}  // namespace

class COrvMatrixCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()

public:
    COrvMatrixCtrl() : COrvBasicOle(kShape) {}

    std::string GetOutType() { return kind_ == 1 ? kColumnText : kRowText; }
    void SetOutType(const std::string& v) {
        kind_ = v == kRowText ? 0 : 1;
        SetModifiedFlag();
    }
    std::int32_t GetNumber() { return number_; }
    void SetNumber(std::int32_t v) {
        number_ = std::max(v, 0);
        if (Running()) SendChosen();
        SetModifiedFlag();
    }
    std::string GetVariableList() { return text_; }
    void SetVariableList(const std::string& v) {
        text_ = v;
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // A number that arrives in edit mode is not taken.
    void OnNumber(float v) {
        if (!Running()) return;
        number_ = std::max(TruncToInt(v), 0);
        SendChosen();
    }

    std::string text_ = "0\n";
    std::int32_t kind_ = 0;  // 0 a row, 1 a column
    std::int32_t number_ = 0;

protected:
    int OnCreateBlock() override {
        out_.Acquire(*this);
        return 0;
    }

private:
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        matrix::EditTable(*this, text_);
        SetModifiedFlag();
        return 1;
    }

    // The chosen row or column out on kData. An empty matrix sends the values
    // taken last; a column that some row lacks sends nothing.
    void SendChosen() {
        const auto rows = matrix::Rows(text_);
        if (rows.empty()) {
            number_ = -1;
        } else if (kind_ == 0) {
            number_ = std::min<std::int32_t>(number_, static_cast<std::int32_t>(rows.size()) - 1);
            values_.clear();
            for (std::string_view field : matrix::Fields(rows[static_cast<std::size_t>(number_)]))
                values_.push_back(matrix::ReadNumber(field));
        } else {
            const auto columns = static_cast<std::int32_t>(matrix::Fields(rows.front()).size());
            number_ = std::min(number_, columns - 1);
            values_.clear();
            for (std::string_view row : rows) {
                const auto fields = matrix::Fields(row);
                if (number_ < 0 || static_cast<std::size_t>(number_) >= fields.size()) return;
                values_.push_back(matrix::ReadNumber(fields[static_cast<std::size_t>(number_)]));
            }
        }
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(values_.size(), kMaxArrayCount));
        std::copy_n(values_.begin(), count, out_.Data());
        Send(kData, orv::kit::Floats(out_.Data(), static_cast<std::size_t>(count)));
    }

    std::vector<float> values_;
    SharedFloats out_;
};

ORV_BEGIN_MESSAGE_MAP(COrvMatrixCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvMatrixCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvMatrixCtrl, COrvBasicOle)
ORV_ON(kNumber, OnNumber)
ORV_PROP_EX(3, "VariableList", GetVariableList, SetVariableList, text_, "Матрица значений", .since = 0x10000)
ORV_PROP_EX(1, "OutType", GetOutType, SetOutType, kind_, "Тип выдачи матрицы", .since = 0x10000)
ORV_PROP_EX(2, "Number", GetNumber, SetNumber, number_, "Номер выдаваемых строкиñтолбца", .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMatrixCtrl)
