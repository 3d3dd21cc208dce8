// The link to the BRT unit: the front-end of the Unit program "PKIN_BRT",
// which sends the lines of a file to the unit. The component hands the
// program the number of the line to send whenever it changes.
#include "components/network/common/datalinks.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kLinePin{{.id = 1, .name = "Номер", .comment = "Управление посылками", .x = 0,
                                        .y = 0.5f, .type = IN_SIGNAL, .value = VALUE_INT}};
constexpr const orv::kit::PinHandle* kPins[] = {&kLinePin};
constexpr orv::kit::Shape kShape{.displayName = "Передача данных в БРТ", .sides = {.left = true, .bottom = true},
                                 .width = 55, .height = 45, .version = 0x10000, .layout = kPins};

}  // namespace

class COrvDataLink_BRTCtrl : public CLineLink {
    ORV_DECLARE_MEMBERS()

public:
    COrvDataLink_BRTCtrl() : CLineLink(kShape, "PKIN_BRT") {}
};

ORV_BEGIN_MEMBERS(COrvDataLink_BRTCtrl, CLineLink)
ORV_ON(kLinePin, OnLine)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDataLink_BRTCtrl)
