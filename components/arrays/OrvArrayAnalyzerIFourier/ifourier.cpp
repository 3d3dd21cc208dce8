// The inverse Fourier transform: N coefficients (real parts on the first
// input, imaginary parts on the second; N the largest power of two within
// both counts, at most 131072 so that the samples fit a buffer) of a real
// signal give its 2N samples.
#include <algorithm>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"
#include "platform/dsp/fft.h"

namespace {
constexpr int kMaxCoefficients = 131072;
constexpr orv::kit::In<orv::kit::Floats> kRe{
    {.id = 1, .name = "Re(F{ Y })", .comment = "Действительные коэффициенты преобразования Фурье"}};
constexpr orv::kit::In<orv::kit::Floats> kIm{
    {.id = 2, .name = "Im(F{ Y })", .comment = "Мнимые коэффициенты преобразования Фурье"}};
constexpr orv::kit::Out<orv::kit::Floats> kOut{{.id = 3,
                                                .name = "{ Y }",
                                                .comment = "Выходной массив",
                                                .multiLink = true,
                                                .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kRe, &kIm, &kOut};
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Обратное преобразование Фурье", false, true, kPins, 0x10000)};
}  // namespace

class COrvArrayAnalyzerIFourierCtrl : public arrays::CArrayPairAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerIFourierCtrl() : CArrayPairAnalyzer(kSpec) {}
    void Pair(const float* re, int m, const float* im, int k) override {
        const int length = std::min(1 << corvane::dsp::Log2Floor(std::min(m, k)), kMaxCoefficients);
        corvane::dsp::FftWorkspace<float>::Complex* c = fft_.Spectrum(length + 1);
        for (int i = 0; i < length; ++i) c[i] = {re[i], im[i]};
        c[length] = {};
        fft_.InverseReal(2 * length);
        std::copy(fft_.Real(2 * length), fft_.Real(2 * length) + 2 * length, Out());
        Send(kOut, Out(), 2 * length);
    }

private:
    corvane::dsp::FftWorkspace<float> fft_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerIFourierCtrl, arrays::CArrayAnalyzer)
ORV_ON(kRe, OnFirst)
ORV_ON(kIm, OnSecond)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerIFourierCtrl)
