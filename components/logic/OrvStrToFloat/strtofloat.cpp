// String to number: the number a text starts with ("12.5abc" is 12.5, with a
// point whatever the locale), 0 when there is none.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// Turns each text arriving on kText into one float on kNumber. The member map routes the arrival
// to OnText, which parses and sends in the same call. The struct adds no fields of its own, so no
// result depends on an earlier text.
constexpr orv::kit::In<std::string> kText{
    {.id = 1, .name = "Строка", .comment = "Текстовая информация", .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<float> kNumber{{.id = 2, .name = "Число", .comment = "Число", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kText, &kNumber};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (строка - число)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .managerPin = false,
                                 .layout = kPins};

struct COrvStrToFloatCtrl : CLogicBlock {
    ORV_DECLARE_MEMBERS()
    COrvStrToFloatCtrl() : CLogicBlock(kShape) {}
    // A text with no leading number still produces a send, of 0, so a receiver cannot tell "abc"
    // from "0".
    void OnText(const std::string& text) { Send(kNumber, textconv::ScanFloat(text)); }
};

ORV_BEGIN_MEMBERS(COrvStrToFloatCtrl, CLogicBlock)
ORV_ON(kText, OnText)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStrToFloatCtrl)
