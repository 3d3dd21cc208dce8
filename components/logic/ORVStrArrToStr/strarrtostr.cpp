// String array to string: the strings joined in order, without separators.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Strings> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Строковый массив", .value = VALUE_FLOAT_ARRAY}};
constexpr orv::kit::Out<std::string> kOut{
    {.id = 2, .name = "Текст", .comment = "Конвертированная строка", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (стр мас - строка)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .layout = kPins};

struct CORVStrArrToStrCtrl : CLogicBlock {
    ORV_DECLARE_MEMBERS()
    CORVStrArrToStrCtrl() : CLogicBlock(kShape) {}

    void OnArray(orv::kit::Strings strings) {
        std::string joined;
        for (const std::string& s : strings) joined += s;
        Send(kOut, joined + sHelpString);
    }
};

ORV_BEGIN_MEMBERS(CORVStrArrToStrCtrl, CLogicBlock)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVStrArrToStrCtrl)
