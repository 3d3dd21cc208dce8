// The spread of the elements: largest less smallest.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входнй массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Разброс значений массива", false, false, kPins));
}  // namespace

class COrvArrayAnalyzerSweepCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerSweepCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override { SendFloat(2, arrays::Spread(x, n)); }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSweepCtrl)
