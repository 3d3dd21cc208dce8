// The arithmetic mean of the elements.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Среднее арифметическое значение", false, true, kPins));
}  // namespace

class COrvArrayAnalyzerAverageCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    // The spec is built by wrapping the shape in ReducerSpec, unlike controls that send an array.
    COrvArrayAnalyzerAverageCtrl() : CArrayAnalyzer(kSpec) {}
    // The result is a single number, so it goes straight to the number pin without passing through
    // Out(): {1, 2, 6} gives 3.
    void Process(const float* x, int n) override { Send(arrays::kNumberOut, arrays::Mean(x, n)); }
};

// The input pin is declared here, so this map has to tie it to the inherited OnArray.
ORV_BEGIN_MEMBERS(COrvArrayAnalyzerAverageCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerAverageCtrl)
