// The horizontal process bar: the bar grows to the right, in five styles.
#include "components/indicators/common/processbar.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::PinSpec kPins[] = {{.id = 1, .name = "Число", .comment = "Данные для отображения", .x = 0,
                                        .y = 0.5f, .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT}};
constexpr orv::kit::Shape kShape{.displayName = "Индикатор процесса", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .pins = kPins, .queOnRun = 3};

}  // namespace

struct CORVProcessIndCtrl : orv::ind::CProcessBar {
    CORVProcessIndCtrl() : CProcessBar(kShape, {100, 40}, false) {}
};

ORV_COMPONENT_CLASS(CORVProcessIndCtrl)
