// The endless selector: the knob without end stops, turned by the operator's
// mouse; every change of its value goes out on its pin.
#include "components/widgets/common/knob.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Селектор №4", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000,
                                 .layout = orv::ind::kKnobPins};

}  // namespace

struct CORVInfinitySelectorCtrl : orv::ind::CKnob {
    CORVInfinitySelectorCtrl() : CKnob(kShape, {}) {}
};

ORV_COMPONENT_CLASS(CORVInfinitySelectorCtrl)
