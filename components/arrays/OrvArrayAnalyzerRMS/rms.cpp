// The RMS value of the oscillating part of two elements or more.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входнй массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Среднеквадратичное значение", false, false, kPins), 2);
}  // namespace

class COrvArrayAnalyzerRMSCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerRMSCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override { SendFloat(2, arrays::OscillatingRms(x, n, work_)); }

private:
    std::vector<float> work_;
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerRMSCtrl)
