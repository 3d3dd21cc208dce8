// Number to string: a number as decimal text, an integral one in octal,
// decimal or hexadecimal; with repeats off a number equal to the last one
// (within 1e-7) is dropped.
#include <cmath>
#include <optional>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

class COrvFloatToStrCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const float v = AsFloat(value, valueType, text);
            // The first number always passes, whatever it is.
            if (!repeat_ && last_ && std::fabs(v - *last_) <= 1e-7f) return 0;
            last_ = v;
            SendValueToLinks(2, Format(v) + sHelpString, FloatBits(v), VALUE_TEXT);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        constexpr std::uint32_t kVersion = 0x30002;
        ExchangeBaseProperties(px, kVersion);
        if (textconv::VersionReaches(kVersion, px, 0x30001)) px->Exchange("Тип преобразования", type_, 1);
        if (textconv::VersionReaches(kVersion, px, 0x30002)) px->Exchange("Реакция на повторные данные", repeat_, true);
        m_basePersist = false;
        SetModifiedFlag();
    }

    std::string GetType() { return type_ >= 0 && type_ <= 2 ? kTypes[type_] : kTypes[2]; }
    void SetType(const std::string& v) {
        type_ = v == kTypes[0] ? 0 : v == kTypes[1] ? 1 : 2;
        SetModifiedFlag();
    }
    VariantBool GetRepeat() { return orv::com::toVariantBool(repeat_); }
    void SetRepeat(VariantBool v) {
        repeat_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }

private:
    static constexpr const char* kTypes[3] = {"Восьмеричный", "Десятичный", "Шестнадцатеричный"};

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (число - строка)", true, true, false, true, 180, 45) == -1) return -1;
        AddContactPin(1, "Число", "Числовая информация", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        AddContactPin(2, "Строка", "Текстовая информация", 1.0f, 0.5f, PIN_OUTPUT, OUT_STRING, VALUE_FLOAT, true,
                      true);
        AddPropertyManagerPin();
        return 0;
    }

    std::string Format(float v) const {
        if (!std::isfinite(v)) return v != v ? "nan" : v > 0 ? "inf" : "-inf";
        std::string text = textconv::FormatTrimmed(v, 6);
        if (text.find('.') != std::string::npos) return text;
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

ORV_BEGIN_MESSAGE_MAP(COrvFloatToStrCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvFloatToStrCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvFloatToStrCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Type", GetType, SetType)
ORV_DISP_PROPERTY_EX(2, "RepeatData", GetRepeat, SetRepeat)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvFloatToStrCtrl)
