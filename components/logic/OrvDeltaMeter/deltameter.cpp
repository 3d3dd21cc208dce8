// The difference block: each value minus the one before it; a run or edit
// switch forgets the previous value, so the first value after it passes unchanged.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Вход", .comment = "Вход", .multiLink = true}};
constexpr orv::kit::Out<float> kOut{{.id = 2, .name = "Выход", .comment = "Выход", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Разность",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .layout = kPins};

class COrvDeltaMeterCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvDeltaMeterCtrl() : CLogicBlock(kShape) {}

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        previous_ = current_ = difference_ = 0.0f;
        return 0;
    }

private:
    void OnValue(float v) {
        current_ = v;
        difference_ = current_ - previous_;
        Send(kOut, difference_);
        previous_ = current_;
    }

    float previous_ = 0;
    float current_ = 0;
    float difference_ = 0;
};

ORV_BEGIN_MEMBERS(COrvDeltaMeterCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDeltaMeterCtrl)
