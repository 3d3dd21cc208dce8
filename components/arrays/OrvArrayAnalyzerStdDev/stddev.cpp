// The sample standard deviation (divisor n - 1) of two elements or more.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входнй массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Среднеквадратическое отклонение", false, false, kPins), 2);
}  // namespace

class COrvArrayAnalyzerStdDevCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerStdDevCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override { SendFloat(2, arrays::StdDev(x, n)); }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerStdDevCtrl)
