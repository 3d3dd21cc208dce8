// The flask: an upright glass body with elliptic rims, the liquid's surface
// an ellipse at the level of the value on its pin. Every value on the pin
// moves the level over one second, however near; a put moves it at once.
#include "components/indicators/common/vessel.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Колба", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000,
                                 .layout = orv::ind::kVesselPins};

}  // namespace

struct CORVColbaCtrl : orv::ind::CVessel {
    ORV_DECLARE_MEMBERS()
    CORVColbaCtrl() : CVessel(kShape, {150, 250}, {.flask = true, .liquidUp = 0xFFF400, .liquidDown = 0xFF7F00}) {}
};

ORV_BEGIN_MEMBERS(CORVColbaCtrl, orv::ind::CVessel)
ORV_DISP_PROPERTY_EX(16, "AnimationEnabled", GetAnimation, SetAnimation)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVColbaCtrl)
