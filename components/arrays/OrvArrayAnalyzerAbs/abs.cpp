// Absolute value of every element.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входной массив"),
                                       arrays::ArrayOutput(2, "Модуль{ Y }", "Выходной массив")};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Взятие модуля", true, true, kPins),
                                     .keepsInput = true};
}  // namespace

class COrvArrayAnalyzerAbsCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerAbsCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        arrays::Abs(x, n, Out());
        Send(2, Out(), n);
    }
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerAbsCtrl)
