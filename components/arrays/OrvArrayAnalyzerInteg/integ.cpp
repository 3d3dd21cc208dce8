// Integration: the running trapezoid integral with the step dTime, optionally
// with its mean removed. Its settings are not saved.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::Out<orv::kit::Floats> kOut{
    {.id = 2, .name = "A{ Y }", .comment = "Выходной массив", .y = 1.0f / 3, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&arrays::kArrayIn, &kOut};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Интегрирование массива", false, false, kPins)};
}  // namespace

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        float* y = Out();
        arrays::Integrate(x, n, dTime_, y);
        // The mean is that of the integral, not of the input, so it can be taken only after
        // Integrate has filled y. It is computed in full before AddInPlace changes the elements:
        // an integral of {0, 1, 2} has mean 1 and becomes {-1, 0, 1}.
        if (meanSubtraction_) arrays::AddInPlace(y, n, -arrays::Mean(y, n));
        Send(kOut, y, n);
    }
    float GetdTime() { return dTime_; }
    void SetdTime(float v) {
        // A step of zero or below is replaced by 0.000002, so setting -1 reads back as 0.000002.
        // The setter does not recompute; the new step counts from the next call of Process.
        dTime_ = v <= 0.0f ? 0.000002f : v;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetMeanSubstruction() { return orv::com::toVariantBool(meanSubtraction_); }
    void SetMeanSubstruction(orv::com::VariantBool v) {
        meanSubtraction_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }

private:
    // With the default step of 1 the integral is expressed in sample intervals.
    float dTime_ = 1.0f;
    bool meanSubtraction_ = false;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_DISP_PROPERTY_EX(1, "dTime", GetdTime, SetdTime)
ORV_DISP_PROPERTY_EX(2, "MeanSubstruction", GetMeanSubstruction, SetMeanSubstruction)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
