// The arithmetic mean of the elements.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входной массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Среднее арифметическое значение", false, true, kPins));
}  // namespace

class COrvArrayAnalyzerAverageCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerAverageCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override { SendFloat(2, arrays::Mean(x, n)); }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerAverageCtrl)
