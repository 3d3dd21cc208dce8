// String array to number array: each string read as the number it starts
// with (0 when none), sent from the host's shared float buffer.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "{ Y }", .comment = "Текстовая информация", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_PARRAY_STRING, .value = VALUE_STRING_ARRAY, .multiLink = true},
    {.id = 2, .name = "{ Y }", .comment = "Число", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_PARRAY,
     .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (стр мас - числ мас)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .pins = kPins,
                                 .managerPin = false};

class COrvStrArrToFloatArrCtrl : public CLogicBlock {
public:
    COrvStrArrToFloatArrCtrl() : CLogicBlock(kShape) {}
    int OnCreateBlock() override {
        buffer_.Acquire(*this);
        return 0;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId != 1 || valueType != VALUE_STRING_ARRAY) return 0;
        const std::string* strings = orv::com::fromIntPtr<const std::string>(data);
        const std::int32_t n = strings ? std::clamp(count, 0, kMaxArrayCount) : 0;
        float* out = buffer_.Data();
        for (std::int32_t i = 0; i < n; ++i) out[i] = textconv::ScanFloat(strings[i]);
        SendArrayToLinks(2, sHelpString, out, n, VALUE_FLOAT_ARRAY);
        return 0;
    }

private:
    SharedFloats buffer_;
};

ORV_COMPONENT_CLASS(COrvStrArrToFloatArrCtrl)
