// The integrator block: a running sum of every value that arrives on its
// input, sent at each arrival; "Сброс" with 1 starts the sum again.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Вход", .comment = "На вход подается значение", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 2, .name = "Сброс", .comment = "Сброс", .multiLink = true}};
constexpr orv::kit::Out<float> kOut{{.id = 3, .name = "Выход", .comment = "На выходе результат интегрирования", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kReset, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Интегратор",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 52,
                                 .managerPin = false,
                                 .exchangeBookkeeping = false,
                                 .layout = kPins};

class COrvIntegratorCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvIntegratorCtrl() : CLogicBlock(kShape) {}

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        total_ = 0.0f;
        return 0;
    }

private:
    void OnValue(float v) {
        total_ += v;
        Send(kOut, total_);
    }
    void OnReset(std::int32_t v) {
        if (v == 1) total_ = 0.0f;
    }

    float total_ = 0.0f;
};

ORV_BEGIN_MEMBERS(COrvIntegratorCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_ON(kReset, OnReset)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvIntegratorCtrl)
