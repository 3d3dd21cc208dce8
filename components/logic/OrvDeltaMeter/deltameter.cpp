// The difference block: each value minus the one before it; a run or edit
// switch forgets the previous value, so the first value after it passes unchanged.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "Вход", .x = 0, .y = 0.5f, .direction = PIN_INPUT, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Выход", .comment = "Выход", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Разность",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .managerPin = false};

class COrvDeltaMeterCtrl : public CLogicBlock {
public:
    COrvDeltaMeterCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            current_ = AsFloat(value, valueType, text);
            difference_ = current_ - previous_;
            SendFloat(2, difference_);
            previous_ = current_;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        previous_ = current_ = difference_ = 0.0f;
        return 0;
    }

private:
    float previous_ = 0;
    float current_ = 0;
    float difference_ = 0;
};

ORV_COMPONENT_CLASS(COrvDeltaMeterCtrl)
