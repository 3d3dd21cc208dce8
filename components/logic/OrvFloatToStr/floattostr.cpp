// Number to string: a number as decimal text, an integral one in octal,
// decimal or hexadecimal; with repeats off a number equal to the last one
// (within 1e-7) is dropped.
#include <cmath>
#include <optional>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<float> kNumber{{.id = 1, .name = "Число", .comment = "Числовая информация", .multiLink = true}};
// The text travels with the number's float bits as its value.
constexpr orv::kit::Out<std::string> kText{
    {.id = 2, .name = "Строка", .comment = "Текстовая информация", .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber, &kText};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (число - строка)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30002,
                                 .layout = kPins};

class COrvFloatToStrCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvFloatToStrCtrl() : CLogicBlock(kShape) {}

    std::string GetType() { return type_ >= 0 && type_ <= 2 ? kTypes[type_] : kTypes[2]; }
    // A text that names no type is refused: the type stays as it was.
    void SetType(const std::string& v) {
        const int type = OptionIndex(kTypes, v);
        if (type < 0) RejectValue("\"" + v + "\" is not a conversion type");
        type_ = type;
        SetModifiedFlag();
    }

private:
    void OnNumber(float v) {
        // The first number always passes, whatever it is.
        if (!repeat_ && last_ && std::fabs(v - *last_) <= 1e-7f) return;
        last_ = v;
        SendAs(kText, 0, Format(v) + sHelpString, FloatBits(v), VALUE_TEXT);
    }

    static constexpr const char* kTypes[3] = {"Восьмеричный", "Десятичный", "Шестнадцатеричный"};

    // An integral value a 32-bit integer holds is printed in the base of the
    // type; any other finite value keeps its decimal text, every digit of it.
    std::string Format(float v) const {
        if (!std::isfinite(v)) return v != v ? "nan" : v > 0 ? "inf" : "-inf";
        std::string text = textconv::FormatTrimmed(v, 6);
        if (text.find('.') != std::string::npos || v < -2147483648.0f || v >= 2147483648.0f) return text;
        const std::int32_t i = TruncToInt(v);
        char buf[16];
        const char* format = type_ == 0 ? "%o" : type_ == 1 ? "%d" : "%x";
        if (type_ == 1)
            std::snprintf(buf, sizeof buf, format, i);
        else
            std::snprintf(buf, sizeof buf, format, static_cast<std::uint32_t>(i));
        return buf;
    }

    std::int32_t type_ = 1;
    bool repeat_ = true;
    std::optional<float> last_;  // the last number sent; none before the first
};

ORV_BEGIN_MEMBERS(COrvFloatToStrCtrl, CLogicBlock)
ORV_ON(kNumber, OnNumber)
ORV_PROP_EX(1, "Type", GetType, SetType, type_, "Тип преобразования", .since = 0x30001)
ORV_PROP(2, "RepeatData", repeat_, "Реакция на повторные данные", .since = 0x30002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFloatToStrCtrl)
