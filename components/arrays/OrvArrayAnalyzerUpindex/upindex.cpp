// The exceed index: the first k where x[k] and x[k+1] are both at or above
// ReperLevel, -1 when there is none.
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Looks for the place where an array reaches a level and stays there for two elements, and sends
// its index. The input pin is bound to the inherited OnArray handler, and a new level asks for a
// recompute.
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Входнй массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Индекс превышения массива", true, true, kPins), 1, true);
}  // namespace

class COrvArrayAnalyzerUpindexCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerUpindexCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // With level 5, {1, 6, 2, 7, 8} gives 3: the lone 6 is passed over. A single element forms
        // no pair, so it gives -1.
        Send(arrays::kNumberOut, static_cast<float>(arrays::ExceedIndex(x, n, level_)));
    }
    void Changed() { Recompute(); }

    float level_ = 0.0f;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerUpindexCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_NOTIFY(1, "ReperLevel", level_, "Уровень реперной линии", Changed, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerUpindexCtrl)
