// Differentiation: the differences of neighbouring elements (no time step).
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Two elements are the least that have a difference; a single one would leave a count of n - 1 =
// 0.
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Дифференцирование массива", true, true, arrays::kInOutPins), .minCount = 2};
}

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        arrays::Difference(x, n, Out());
        // The output is one shorter than the input: 5 elements have 4 neighbouring pairs.
        Send(arrays::kArrayOut, Out(), n - 1);
    }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
