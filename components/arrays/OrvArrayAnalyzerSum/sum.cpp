// The sum of the elements; an empty array sums to 0.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входной массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Сумма элементов массива", false, false, kPins));
}  // namespace

class COrvArrayAnalyzerSumCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerSumCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override { SendFloat(2, arrays::Sum(x, n)); }
    void SendEmpty() override { SendFloat(2, 0.0f); }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSumCtrl)
