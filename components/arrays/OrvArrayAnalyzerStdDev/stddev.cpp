// The sample standard deviation (divisor n - 1) of two elements or more.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Reduces an incoming array to its sample standard deviation and sends that one number; the input
// pin is bound to the inherited OnArray handler.
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Входнй массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Среднеквадратическое отклонение", false, false, kPins), 2);
}  // namespace

class COrvArrayAnalyzerStdDevCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerStdDevCtrl() : CArrayAnalyzer(kSpec) {}
    // The divisor n - 1 would be zero for one element, hence the 2 in the spec. For {1, 3} the
    // squares add up to 2, giving about 1.414.
    void Process(const float* x, int n) override { Send(arrays::kNumberOut, arrays::StdDev(x, n)); }
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerStdDevCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerStdDevCtrl)
