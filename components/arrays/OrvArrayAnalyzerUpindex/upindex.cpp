// The exceed index: the first k where x[k] and x[k+1] are both at or above
// ReperLevel, -1 when there is none.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Входнй массив", 0.5f, true),
                                       arrays::NumberOutput(2)};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Индекс превышения массива", true, true, kPins), 1, true);
}  // namespace

class COrvArrayAnalyzerUpindexCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerUpindexCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        SendFloat(2, static_cast<float>(arrays::ExceedIndex(x, n, level_)));
    }
    void Changed() { Recompute(); }

    float level_ = 0.0f;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerUpindexCtrl, arrays::CArrayAnalyzer)
ORV_PROPERTY_NOTIFY(1, "ReperLevel", level_, "Уровень реперной линии", 0.0f, Changed, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerUpindexCtrl)
