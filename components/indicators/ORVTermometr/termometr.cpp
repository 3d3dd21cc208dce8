// The thermometer: a glass tube with a rounded top and a bulb, the liquid
// column rising with the value on its pin, the unit text above the tube.
#include "components/indicators/common/vessel.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Термометр", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000,
                                 .layout = orv::ind::kVesselPins};

}  // namespace

struct CORVTermometrCtrl : orv::ind::CVessel {
    ORV_DECLARE_MEMBERS()
    CORVTermometrCtrl() : CVessel(kShape, {90, 500}, {.flask = false, .liquidUp = 0x0000F4, .liquidDown = 0x00007F}) {
        unit_ = "°C";
    }
    std::string GetMeasuring() { return unit_; }
    void SetMeasuring(const std::string& v) { Keep(unit_, v); }
};

ORV_BEGIN_MEMBERS(CORVTermometrCtrl, orv::ind::CVessel)
ORV_DISP_PROPERTY_EX(16, "Measuring", GetMeasuring, SetMeasuring)
ORV_DISP_PROPERTY_EX(17, "AnimationEnable", GetAnimation, SetAnimation)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTermometrCtrl)
