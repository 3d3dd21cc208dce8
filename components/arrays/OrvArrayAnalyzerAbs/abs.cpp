// Absolute value of every element.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// This control declares its own output pin instead of the shared kArrayOut, so Process has to name
// kOut when it sends.
constexpr orv::kit::Out<orv::kit::Floats> kOut{
    {.id = 2, .name = "Модуль{ Y }", .comment = "Выходной массив", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&arrays::kArrayIn, &kOut};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Взятие модуля", true, true, kPins),
                                     .keepsInput = true};
}  // namespace

class COrvArrayAnalyzerAbsCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerAbsCtrl() : CArrayAnalyzer(kSpec) {}
    // Out() is filled first and then sent with the unchanged count n: {-2, 0, 3} goes out as {2,
    // 0, 3}.
    void Process(const float* x, int n) override {
        arrays::Abs(x, n, Out());
        Send(kOut, Out(), n);
    }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerAbsCtrl)
