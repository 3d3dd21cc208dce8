// The for loop: runs a fixed number of turns. A start value on pin 1 goes into
// the body on pin 4; every turn-end pulse from the body on pin 2 adds the
// increment and starts the next turn (optionally after a delay) until the
// turns are done, then pin 5 receives 1. A break pulse on pin 3 stops it.
#include <string>

#include "components/logic/common/loop.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvCycleForCtrl : public CLoopBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t GetQuantity() { return quantity_; }
    void SetQuantity(std::int32_t n) {
        quantity_ = n > 0 ? n : 1;
        SetModifiedFlag();
    }
    float GetIncrement() { return increment_; }
    void SetIncrement(float v) {
        increment_ = v;
        SetModifiedFlag();
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x30000) {
            px->Exchange("Колличество циклов", quantity_, std::int32_t(1));
            px->Exchange("Инкремент входного значения", increment_, 0.0f);
            px->Exchange("Задержка выполнения следующего такта цикла", delay_, 0.0f);
            if (px->IsLoading()) {
                if (quantity_ < 1) quantity_ = 1;
                delay_ = NonNegativeDelay(delay_);
            }
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    void Begin(std::int32_t value, std::int32_t valueType, const std::string& text) override {
        value_ = AsFloat(value, valueType, text);
        counter_ = 0;
        // "Running" goes out before the value: a body that answers at once may
        // end the loop inside the send of the value, and the end must be the
        // last word on pin 5.
        SendInt(kEndPin, 0);
        SendTurn();
    }
    bool TurnEnded(std::int32_t, std::int32_t, const std::string&) override {
        ++counter_;
        value_ += increment_;
        return counter_ < quantity_;
    }
    void SendTurn() override { SendFloat(kBodyPin, value_); }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateLoop(lParam, "Цикл FOR") == -1) return -1;
        AddContactPin(1, "Значение", "Начальное значение переменной цикла", 0.0f, 0.25f, PIN_INPUT, IN_SIGNAL,
                      VALUE_FLOAT, true, false);
        AddContactPin(2, "Импульс", "Импульс окончания такта цикла", 0.0f, 0.5f, PIN_INPUT, IN_ALL, VALUE_INT, true,
                      false);
        AddBreakPin();
        AddContactPin(4, "Выход", "Выходная переменная в тело цикла", 1.0f, 1.0f / 3, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, true);
        AddEndPin();
        AddPropertyManagerPin();
        return 0;
    }

    std::int32_t quantity_ = 1;
    float increment_ = 0.0f;
    std::int32_t counter_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvCycleForCtrl, CLoopBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvCycleForCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvCycleForCtrl, CLoopBlock)
ORV_DISP_PROPERTY_EX(1, "Quantity", GetQuantity, SetQuantity)
ORV_DISP_PROPERTY_EX(2, "Increment", GetIncrement, SetIncrement)
ORV_DISP_PROPERTY_EX(3, "Delay", GetDelay, SetDelay)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvCycleForCtrl)
