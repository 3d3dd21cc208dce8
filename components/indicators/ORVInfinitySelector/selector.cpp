// The endless selector: the knob without end stops, turned by the operator's
// mouse; every change of its value goes out on pin 1.
#include "components/indicators/common/knob.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::PinSpec kPins[] = {{.id = 1, .name = "Значение", .comment = "На выходе управляющий сигнал",
                                        .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_SIGNAL,
                                        .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Селектор №4", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .pins = kPins};

}  // namespace

struct CORVInfinitySelectorCtrl : orv::ind::CKnob {
    CORVInfinitySelectorCtrl() : CKnob(kShape, {}) {}
};

ORV_COMPONENT_CLASS(CORVInfinitySelectorCtrl)
