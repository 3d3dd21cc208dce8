// The RMS value of the oscillating part of two elements or more.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Reduces an incoming array to the RMS of its oscillating part and sends that one number. The
// input pin is bound to the inherited OnArray handler, and Process hands the data to the shared
// vector routine.
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Входнй массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Среднеквадратичное значение", false, false, kPins), 2);
}  // namespace

class COrvArrayAnalyzerRMSCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerRMSCtrl() : CArrayAnalyzer(kSpec) {}
    // There is no count test here: the 2 in the spec stands for the least length.
    void Process(const float* x, int n) override { Send(arrays::kNumberOut, arrays::OscillatingRms(x, n, work_)); }

private:
    // Scratch space, kept as a member so its storage can serve later arrays.
    std::vector<float> work_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerRMSCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerRMSCtrl)
