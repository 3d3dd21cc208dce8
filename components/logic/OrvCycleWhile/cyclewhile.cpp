// The while loop: a start pulse (the integer 1) on pin 1 sends the first
// next-turn pulse on pin 4; each value the body returns on pin 2 is compared
// with the threshold, and the loop goes on (optionally after a delay) or ends
// with 1 on pin 5. A break pulse on pin 3 stops it.
#include <string>

#include "components/logic/common/loop.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvCycleWhileCtrl : public CLoopBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr const char* kStopAbove = "По превышению порога";
    static constexpr const char* kStopBelow = "По принижению порога";

    float GetValue() { return threshold_; }
    void SetValue(float v) {
        threshold_ = v;
        SetModifiedFlag();
    }
    std::string GetStop() { return mode_ != 0 ? kStopBelow : kStopAbove; }
    void SetStop(const std::string& text) {
        mode_ = text == kStopAbove ? 0 : 1;
        SetModifiedFlag();
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x30000) {
            px->Exchange("Порог окончания цикла", threshold_, 0.0f);
            px->Exchange("Задержка выполнения следующего такта цикла", delay_, 0.0f);
            px->Exchange("Остановка цикла", mode_, std::int32_t(0));
            if (px->IsLoading()) delay_ = NonNegativeDelay(delay_);
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    bool StartsOn(std::int32_t value, std::int32_t valueType) const override {
        return valueType == VALUE_INT && value == 1;
    }
    void Begin(std::int32_t, std::int32_t, const std::string&) override { SendTurn(); }
    // Mode 0 goes on below the threshold, any other mode above it; a NaN
    // never goes on.
    bool TurnEnded(std::int32_t value, std::int32_t valueType, const std::string& text) override {
        value_ = AsFloat(value, valueType, text);
        return mode_ == 0 ? value_ < threshold_ : value_ > threshold_;
    }
    void SendTurn() override { SendInt(kBodyPin, 1); }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateLoop(lParam, "Цикл WHILE") == -1) return -1;
        AddContactPin(1, "Импульс", "Импульс начала цикла", 0.0f, 0.25f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(2, "Значение", "Выходное значение переменной цикла", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL,
                      VALUE_FLOAT, true, false);
        AddBreakPin();
        AddContactPin(4, "Импульс", "Импульс начала следующего такта цикла", 1.0f, 1.0f / 3, PIN_OUTPUT, OUT_BOOL,
                      VALUE_INT, true, true);
        AddEndPin();
        AddPropertyManagerPin();
        return 0;
    }

    float threshold_ = 0.0f;
    std::int32_t mode_ = 0;  // 0: ends at or above the threshold; otherwise at or below it
};

ORV_BEGIN_MESSAGE_MAP(COrvCycleWhileCtrl, CLoopBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvCycleWhileCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvCycleWhileCtrl, CLoopBlock)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_DISP_PROPERTY_EX(2, "Delay", GetDelay, SetDelay)
ORV_DISP_PROPERTY_EX(3, "Stop", GetStop, SetStop)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvCycleWhileCtrl)
