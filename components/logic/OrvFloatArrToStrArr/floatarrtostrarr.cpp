// Number array to string array: each number as text with at most Precision
// decimals, or as the character of its code; sent from the host's shared
// string array. It neither pulls its input nor answers pulls; an address
// without elements is no array.
#include <cmath>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Численная информация", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Strings> kOut{
    {.id = 2, .name = "{ Y }", .comment = "Строковый массив", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (числ мас - стр мас)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .layout = kPins};

class COrvFloatArrToStrArrCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvFloatArrToStrArrCtrl() : CLogicBlock(kShape) {}
    int OnCreateBlock() override {
        strings_.Acquire(*this);
        return 0;
    }
    void PostRunFromScada(std::int32_t) override {}
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override { return 0; }

    std::int32_t GetPrecision() { return precision_; }
    void SetPrecision(std::int32_t v) {
        precision_ = v < 1 ? 0 : v > 6 ? 6 : v;
        SetModifiedFlag();
    }
    std::string GetType() { return kTypes[symbolic_ ? 1 : 0]; }
    // A text that names no type is refused: the type stays as it was.
    void SetType(const std::string& v) {
        const int type = OptionIndex(kTypes, v);
        if (type < 0) RejectValue("\"" + v + "\" is not a conversion type");
        symbolic_ = type == 1;
        SetModifiedFlag();
    }

private:
    static constexpr const char* kTypes[2] = {"Текстовый", "Символьный"};

    // An empty array counts as one value, 0.
    void OnArray(orv::kit::Floats values) {
        std::vector<std::string> texts(std::max<std::size_t>(values.size(), 1));
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Convert(i < values.size() ? values[i] : 0.0f);
        const std::string* out = strings_.Assign(std::move(texts));
        Send(kOut, orv::kit::Strings(out, std::max<std::size_t>(values.size(), 1)));
    }

    std::string Convert(float v) const {
        if (!symbolic_) {
            if (!std::isfinite(v)) return v != v ? "nan" : v > 0 ? "inf" : "-inf";
            return textconv::FormatTrimmed(v, precision_);
        }
        return textconv::AnsiCharToUtf8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(TruncToInt(v)) & 0xFF));
    }

    std::int32_t precision_ = 0;
    bool symbolic_ = false;
    SharedStrings strings_;
};

ORV_BEGIN_MEMBERS(COrvFloatArrToStrArrCtrl, CLogicBlock)
ORV_ON(kIn, OnArray)
ORV_DISP_PROPERTY_EX(1, "Precision", GetPrecision, SetPrecision)
ORV_DISP_PROPERTY_EX(2, "Type", GetType, SetType)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFloatArrToStrArrCtrl)
