// The size of a number array: its count, whatever the address (0 for an empty one).
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входнй массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Размер массива (числовой)", true, true, kPins));
}  // namespace

class COrvArrayAnalyzerSizeCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerSizeCtrl() : CArrayAnalyzer(kSpec) {}
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr,
                              std::int32_t count, std::int32_t) override {
        if (pinId == 1) SendFloat(2, count > 0 ? static_cast<float>(count) : 0.0f);
        return 0;
    }
    void Process(const float*, int) override {}
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSizeCtrl)
