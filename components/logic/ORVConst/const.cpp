// The constant: sends its value on every new link, at every run or edit switch and whenever it is set.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::Out<float> kValue{{.id = 1, .name = "Конст. {Yn}", .comment = "Выход", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue};
constexpr orv::kit::Shape kShape{.displayName = "Константа", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

struct CORVConstCtrl : CLogicBlock {
    ORV_DECLARE_MEMBERS()
    CORVConstCtrl() : CLogicBlock(kShape) {}
    void SendValue() { Send(kValue, value_); }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        SendValue();
        return 0;
    }
    std::int32_t connectionInfo(std::int32_t own, std::int32_t pin, std::int32_t peer, std::int32_t peerPin) override {
        COrvBasicOle::connectionInfo(own, pin, peer, peerPin);
        SendValue();
        return 0;
    }
    float value_ = 0.0f;
};
ORV_BEGIN_MEMBERS(CORVConstCtrl, CLogicBlock)
ORV_PROP_NOTIFY(1, "Value", value_, "Значение константы", SendValue, .since = 0x10000)
ORV_END_MEMBERS()
ORV_COMPONENT_CLASS(CORVConstCtrl)
