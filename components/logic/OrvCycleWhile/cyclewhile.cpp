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
    float GetDelay() { return delay_; }
    void SetDelay(float v) {
        delay_ = NonNegativeDelay(v);
        SetModifiedFlag();
    }
    std::string GetStop() { return mode_ != 0 ? kStopBelow : kStopAbove; }
    void SetStop(const std::string& text) {
        mode_ = text == kStopAbove ? 0 : 1;
        SetModifiedFlag();
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (Running()) {
            if (pinId == 1 && valueType == VALUE_INT && value == 1 && !running_) {
                running_ = true;
                waiting_ = true;
                SendInt(kBodyPin, 1);
            } else if (pinId == 2 && waiting_) {
                value_ = AsFloat(value, valueType, text);
                waiting_ = false;
                // Mode 0 goes on below the threshold, any other mode above it;
                // a NaN never goes on.
                const bool goOn = mode_ == 0 ? value_ < threshold_ : value_ > threshold_;
                if (goOn) {
                    waiting_ = true;
                    ScheduleStep(delay_);
                } else {
                    running_ = false;
                    SendInt(kEndPin, 1);
                }
            } else if (pinId == kBreakPin && value != 0) {
                StopLoop();
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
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
    void Step() override {
        if (running_ && waiting_) SendInt(kBodyPin, 1);
    }
    void ResetLoop() override {
        value_ = 0.0f;
        running_ = false;
        waiting_ = false;
    }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateLoop(lParam, "Цикл WHILE") == -1) return -1;
        AddContactPin(1, "Импульс", "Импульс начала цикла", 0.0f, 0.25f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(2, "Значение", "Выходное значение переменной цикла", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL,
                      VALUE_FLOAT, true, false);
        AddContactPin(3, "Импульс", "Импульс прерывания цикла", 0.0f, 0.75f, PIN_INPUT, IN_BOOL, VALUE_INT, true,
                      false);
        AddContactPin(4, "Импульс", "Импульс начала следующего такта цикла", 1.0f, 1.0f / 3, PIN_OUTPUT, OUT_BOOL,
                      VALUE_INT, true, true);
        AddContactPin(5, "Импульс", "Импульс об окончании цикла", 1.0f, 2.0f / 3, PIN_OUTPUT, OUT_BOOL, VALUE_INT,
                      true, true);
        AddPropertyManagerPin();
        return 0;
    }

    float threshold_ = 0.0f;
    float delay_ = 0.0f;
    std::int32_t mode_ = 0;  // 0: ends at or above the threshold; otherwise at or below it
    float value_ = 0.0f;     // the last value the body returned
    bool running_ = false;
    bool waiting_ = false;  // for the body's value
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
