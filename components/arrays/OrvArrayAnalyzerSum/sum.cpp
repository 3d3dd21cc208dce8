// The sum of the elements; an empty array sums to 0.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Adds up the elements of an incoming array and sends one number. Arrays with elements are summed
// in Process, while an empty one is answered by SendEmpty, so a receiver gets a number in both
// cases.
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Сумма элементов массива", false, false, kPins));
}  // namespace

class COrvArrayAnalyzerSumCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerSumCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override { Send(arrays::kNumberOut, arrays::Sum(x, n)); }
    // Without this override an empty array would be left to the base's own handling.
    void SendEmpty() override { Send(arrays::kNumberOut, 0.0f); }
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerSumCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSumCtrl)
