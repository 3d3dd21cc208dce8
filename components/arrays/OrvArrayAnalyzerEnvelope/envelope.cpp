// The envelope of more than ten samples: the magnitude of the analytic signal
// of the array zero-padded to the power of two above its count.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/fft/fft.h"
#include "framework/glue/module.h"

namespace {
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Массив", 0.5f, true),
                                       arrays::ArrayOutput(2, "{ Y }", "Выходной массив")};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Огибающая", false, true, kPins),
                                     .minCount = 11};
}  // namespace

class COrvArrayAnalyzerEnvelopeCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerEnvelopeCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        arrays::Envelope(fft_, x, n, 1 << (arrays::Log2Floor(n) + 1), Out());
        Send(2, Out(), n);
    }

private:
    arrays::Fft fft_;
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerEnvelopeCtrl)
