// The size of a string array: its count, whatever the address (0 for an empty one).
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {{.id = 1, .name = "{ Y }", .comment = "Входной массив", .x = 0.0f, .y = 0.5f,
                                        .direction = PIN_INPUT, .type = IN_PARRAY_STRING, .value = ValueType(104),
                                        .multiLink = true},
                                       arrays::NumberOutput(2)};
constexpr orv::kit::Shape kShape{.displayName = "Размер массива (строковый)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x10000,
                                 .pins = kPins,
                                 .managerPin = false};
constexpr arrays::AnalyzerSpec kSpec = arrays::ReducerSpec(kShape);
}  // namespace

class CORVArrayAnalyzerStrSizeCtrl : public arrays::CArrayAnalyzer {
public:
    CORVArrayAnalyzerStrSizeCtrl() : CArrayAnalyzer(kSpec) {}
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr,
                              std::int32_t count, std::int32_t) override {
        if (pinId == 1) SendFloat(2, count > 0 ? static_cast<float>(count) : 0.0f);
        return 0;
    }
    void Process(const float*, int) override {}
};

ORV_COMPONENT_CLASS(CORVArrayAnalyzerStrSizeCtrl)
