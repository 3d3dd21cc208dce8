// The horizontal process bar: the bar grows to the right, in five styles.
#include "components/indicators/common/processbar.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Индикатор процесса", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .queOnRun = 3,
                                 .layout = orv::ind::kBarPins};

}  // namespace

struct CORVProcessIndCtrl : orv::ind::CProcessBar {
    CORVProcessIndCtrl() : CProcessBar(kShape, {100, 40}, false) {}
};

ORV_COMPONENT_CLASS(CORVProcessIndCtrl)
