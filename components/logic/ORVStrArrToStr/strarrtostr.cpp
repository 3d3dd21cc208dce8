// String array to string: the strings joined in order, without separators.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "{ Y }", .comment = "Строковый массив", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_PARRAY_STRING, .value = VALUE_FLOAT_ARRAY},
    {.id = 2, .name = "Текст", .comment = "Конвертированная строка", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_STRING, .value = VALUE_TEXT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (стр мас - строка)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .pins = kPins};

struct CORVStrArrToStrCtrl : CLogicBlock {
    CORVStrArrToStrCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId != 1 || valueType != VALUE_STRING_ARRAY) return 0;
        const std::string* strings = orv::com::fromIntPtr<const std::string>(data);
        const std::int32_t n = strings ? std::clamp(count, 0, kMaxArrayCount) : 0;
        std::string joined;
        for (std::int32_t i = 0; i < n; ++i) joined += strings[i];
        SendValueToLinks(2, joined + sHelpString, 0, VALUE_TEXT);
        return 0;
    }
};

ORV_COMPONENT_CLASS(CORVStrArrToStrCtrl)
