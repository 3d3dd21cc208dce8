// The spread of the elements: largest less smallest.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Reduces an incoming array to the distance between its extremes and sends that one number; the
// input pin is bound to the inherited OnArray handler.
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Входнй массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Разброс значений массива", false, false, kPins));
}  // namespace

class COrvArrayAnalyzerSweepCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerSweepCtrl() : CArrayAnalyzer(kSpec) {}
    // For {4, -1, 2} the result is 5; equal elements, or a single one, give 0. SendEmpty is not
    // overridden, unlike in the sum component.
    void Process(const float* x, int n) override { Send(arrays::kNumberOut, arrays::Spread(x, n)); }
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerSweepCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSweepCtrl)
