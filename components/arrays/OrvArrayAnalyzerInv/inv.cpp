// Inversion: the elements in reverse order.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Инверсия массива", false, false, arrays::kInOutPins)};
}

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The reversed copy is written to Out() and the input stays as it was: {1, 2, 3} goes out
        // as {3, 2, 1}, with the count unchanged.
        arrays::Reverse(x, n, Out());
        Send(arrays::kArrayOut, Out(), n);
    }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
