// The envelope of more than ten samples: the magnitude of the analytic signal
// of the array zero-padded to the power of two above its count.
#include "components/arrays/common/analyzer.h"
#include "framework/glue/module.h"
#include "platform/dsp/fft.h"

namespace {
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Массив", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kOut{
    {.id = 2, .name = "{ Y }", .comment = "Выходной массив", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Огибающая", false, true, kPins),
                                     .minCount = 11};
}  // namespace

class COrvArrayAnalyzerEnvelopeCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerEnvelopeCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        corvane::dsp::Envelope(fft_, x, n, 1 << (corvane::dsp::Log2Floor(n) + 1), Out());
        Send(kOut, Out(), n);
    }

private:
    corvane::dsp::FftWorkspace<float> fft_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerEnvelopeCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerEnvelopeCtrl)
