// The integrator block: a running sum of every value that arrives on its
// input, sent at each arrival; "Сброс" with 1 starts the sum again.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "На вход подается значение", .x = 0, .y = 1.0f / 3, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Сброс", .comment = "Сброс", .x = 0, .y = 2.0f / 3, .direction = PIN_INPUT, .type = IN_BOOL,
     .value = VALUE_INT, .multiLink = true},
    {.id = 3, .name = "Выход", .comment = "На выходе результат интегрирования", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
constexpr orv::kit::Shape kShape{.displayName = "Интегратор",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 52,
                                 .pins = kPins,
                                 .managerPin = false,
                                 .exchangeBookkeeping = false};

class COrvIntegratorCtrl : public CLogicBlock {
public:
    COrvIntegratorCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            total_ += AsFloat(value, valueType, text);
            SendFloat(3, total_);
        } else if (pinId == 2) {
            if (AsInt(value, valueType, text) == 1) total_ = 0.0f;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        total_ = 0.0f;
        return 0;
    }

private:
    float total_ = 0.0f;
};

ORV_COMPONENT_CLASS(COrvIntegratorCtrl)
