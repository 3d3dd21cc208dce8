// The vertical process bar: the bar grows upwards, in the first four styles.
#include "components/indicators/common/processbar.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Вертикальный индикатор процесса",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .queOnRun = 3,
                                 .layout = orv::ind::kBarPins};

}  // namespace

struct CORVVertProcessIndCtrl : orv::ind::CProcessBar {
    CORVVertProcessIndCtrl() : CProcessBar(kShape, {40, 100}, true) {}
};

ORV_COMPONENT_CLASS(CORVVertProcessIndCtrl)
