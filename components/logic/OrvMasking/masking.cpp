// The mask block: number AND mask, both inputs truncated to integers; a
// logical output (non-zero or not) and the masked value as a float.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvMaskingCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            (pinId == 1 ? number_ : mask_) = AsInt(value, valueType, text);
            const std::int32_t masked = number_ & mask_;
            logical_ = masked != 0 ? 1 : 0;
            masked_ = static_cast<float>(masked);
            if ((pinId == 1 ? firstReaction_ : secondReaction_) != 0) {
                SendInt(3, logical_);
                SendFloat(4, masked_);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x10000);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Реакция на изменение первого операнда", firstReaction_, 1);
            px->Exchange("Реакция на изменение второго операнда", secondReaction_, 1);
            px->Exchange("Первый операнд", number_, 0);
            px->Exchange("Второй операнд", mask_, 0);
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) { Store(firstReaction_, orv::com::fromVariantBool(v) ? 1 : 0); }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) { Store(secondReaction_, orv::com::fromVariantBool(v) ? 1 : 0); }
    std::int32_t GetValue() { return number_; }
    void SetValue(std::int32_t v) { Store(number_, v); }
    std::int32_t GetMask() { return mask_; }
    void SetMask(std::int32_t v) { Store(mask_, v); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Наложение маски", true, true, false, true, 180, 52) == -1) return -1;
        AddContactPin(1, "Число", "На вход подается маскируемое число", 0.0f, 1.0f / 3, PIN_INPUT, IN_SIGNAL,
                      VALUE_FLOAT, true, false);
        AddContactPin(2, "Маска", "На вход подается маска", 0.0f, 2.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true,
                      false);
        AddContactPin(3, "Выход", "На выходе результат маскирования", 1.0f, 1.0f / 3, PIN_OUTPUT, OUT_BOOL, VALUE_INT,
                      true, true);
        AddContactPin(4, "Выход", "На выходе результат маскирования", 1.0f, 2.0f / 3, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, true);
        AddPropertyManagerPin();
        return 0;
    }
    void Store(std::int32_t& field, std::int32_t v) {
        field = v;
        SetModifiedFlag();
    }

    std::int32_t number_ = 0;
    std::int32_t mask_ = 0;
    std::int32_t logical_ = 0;
    float masked_ = 0;
    std::int32_t firstReaction_ = 1;
    std::int32_t secondReaction_ = 1;
};

ORV_BEGIN_MESSAGE_MAP(COrvMaskingCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvMaskingCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvMaskingCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_DISP_PROPERTY_EX(3, "Value", GetValue, SetValue)
ORV_DISP_PROPERTY_EX(4, "Mask", GetMask, SetMask)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvMaskingCtrl)
