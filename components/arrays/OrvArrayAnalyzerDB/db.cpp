// Level in decibels: factor * log10(max(x, Referense) / Referense). A
// reference of 0 or below gives no level: nothing is sent.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Расчет уровня в дБ", true, true, arrays::kInOutPins),
                                     .recomputes = true};
}

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The negated comparison also refuses a NaN reference, which a test for reference_ <= 0
        // would let through to the division and the logarithm.
        if (!(reference_ > 0.0f)) return;
        arrays::Decibels(x, n, reference_, factor_, Out());
        Send(arrays::kArrayOut, Out(), n);
    }
    void Changed() { Recompute(); }

    // With the defaults an element of 1.0 gives 20 * log10(1 / 0.001) = 60 dB, and elements at or
    // below 0.001 give 0 dB. A factor of 20 suits amplitudes, 10 suits powers.
    float reference_ = 0.001f;
    float factor_ = 20.0f;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_PROP_NOTIFY(1, "Referense", reference_, "Значение для расчета уровня в дБ", Changed)
ORV_PROP_NOTIFY(2, "factor", factor_, "Множитель для расчета в дБ", Changed)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
