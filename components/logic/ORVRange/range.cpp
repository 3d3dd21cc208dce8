// The range block: 1 when the value lies in the closed interval
// [start, end], sent on every arrival.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVRangeCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            value_ = AsFloat(value, valueType, text);
            SendInt(2, InRange());
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30002);
        if (px->GetVersion() >= 0x30002) {
            px->Exchange("Начало диапазона", start_, 0.0f);
            px->Exchange("Конец диапазона", end_, 0.0f);
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

    float GetStart() { return start_; }
    void SetStart(float v) { SetBound(start_, v); }
    float GetEnd() { return end_; }
    void SetEnd(float v) { SetBound(end_, v); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Попадание в диапазон", true, true, false, true, 180, 45) == -1) return -1;
        AddContactPin(1, "Значение", "Значение на проверку попадания в диапазон", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL,
                      VALUE_FLOAT, false, false);
        AddContactPin(2, "Результат", "Результат проверки на попадание в диапазон", 1.0f, 0.5f, PIN_OUTPUT, OUT_BOOL,
                      VALUE_INT, true, true);
        AddPropertyManagerPin();
        return 0;
    }
    std::int32_t InRange() const { return start_ <= value_ && value_ <= end_ ? 1 : 0; }
    void SetBound(float& bound, float v) {
        bound = v;
        if (Running()) SendInt(2, InRange());
        SetModifiedFlag();
    }

    float start_ = 0;
    float end_ = 0;
    float value_ = 0;  // the last value received
};

ORV_BEGIN_MESSAGE_MAP(CORVRangeCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVRangeCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVRangeCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "fRangeStart", GetStart, SetStart)
ORV_DISP_PROPERTY_EX(2, "fRangeEnd", GetEnd, SetEnd)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVRangeCtrl)
