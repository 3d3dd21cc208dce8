// The rounding block: its input rounded to 0..6 decimals, halves away from zero.
#include <algorithm>
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvRoundCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t kMaxPrecision = 6;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            input_ = static_cast<double>(AsFloat(value, valueType, text));
            const double sign = input_ < 0.0 ? -1.0 : 1.0;
            const double p = std::pow(10.0, static_cast<double>(precision_));
            result_ = std::floor(p * std::fabs(input_) + 0.5) * sign / p;
            SendFloat(2, static_cast<float>(result_));
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x10000);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Колличество знаков после запятой", precision_, 0);
            precision_ = Bounded(precision_);  // stored data outside 0..6 would freeze or overflow the result
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

    std::int32_t GetPrecision() { return precision_; }
    void SetPrecision(std::int32_t v) {
        precision_ = Bounded(v);
        SetModifiedFlag();
    }

private:
    static std::int32_t Bounded(std::int32_t v) { return std::clamp(v, 0, kMaxPrecision); }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Округление", true, true, false, true, 180, 45) == -1) return -1;
        AddContactPin(1, "Вход", "На вход подается операнд", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Выход", "На выходе округленное число", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                      true);
        AddPropertyManagerPin();
        return 0;
    }

    double input_ = 0;
    double result_ = 0;
    std::int32_t precision_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvRoundCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvRoundCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvRoundCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Precision", GetPrecision, SetPrecision)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvRoundCtrl)
