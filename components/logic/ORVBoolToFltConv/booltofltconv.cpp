// The logic-to-number converter: while running, a logical input of exactly 1
// sends the number for true, anything else the number for false; with
// repeats off, an input equal to the last one sends nothing.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVBoolToFltConvCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t kNoInput = 2;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && Running()) {
            const std::int32_t v = AsInt(value, valueType, text);
            if (repeat_ || v != last_) {
                last_ = v;
                SendFloat(2, v == 1 ? trueValue_ : falseValue_);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Число, соответствующее Истине", trueValue_, 1.0f);
            px->Exchange("Число, соответствующее Лжи", falseValue_, 0.0f);
        }
        if (px->GetVersion() > 0x10000) px->Exchange("Реакция на повторные данные", repeat_, true);
        m_basePersist = false;
        SetModifiedFlag();
    }

    float GetTrue() { return trueValue_; }
    void SetTrue(float v) {
        trueValue_ = v;
        SetModifiedFlag();
    }
    float GetFalse() { return falseValue_; }
    void SetFalse(float v) {
        falseValue_ = v;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetRepeat() { return orv::com::toVariantBool(repeat_); }
    void SetRepeat(orv::com::VariantBool v) {
        last_ = kNoInput;
        repeat_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (логика - число)", true, true, false, true, 180, 45) == -1) return -1;
        AddContactPin(1, "Bool", "Истина или ложь", 0.0f, 0.5f, PIN_INPUT, IN_BOOL, VALUE_INT, false, false);
        AddContactPin(2, "Float", "Соответствующее входному значению число", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, false);
        AddPropertyManagerPin();
        return 0;
    }

    float trueValue_ = 1.0f;
    float falseValue_ = 0.0f;
    bool repeat_ = true;
    std::int32_t last_ = kNoInput;  // the last input; kNoInput before the first
};

ORV_BEGIN_MESSAGE_MAP(CORVBoolToFltConvCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVBoolToFltConvCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVBoolToFltConvCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "TrueConvertion", GetTrue, SetTrue)
ORV_DISP_PROPERTY_EX(2, "FalseConvertion", GetFalse, SetFalse)
ORV_DISP_PROPERTY_EX(3, "RepeatData", GetRepeat, SetRepeat)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVBoolToFltConvCtrl)
