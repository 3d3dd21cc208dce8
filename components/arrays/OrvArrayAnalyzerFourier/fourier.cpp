// The Fourier transform of the largest power-of-two head of an array: the
// real parts of coefficients 0 .. N/2-1 on pin 2, their imaginary parts on pin 3.
#include <algorithm>

#include "components/arrays/common/analyzer.h"
#include "framework/glue/module.h"
#include "platform/dsp/fft.h"

namespace {
constexpr orv::kit::Out<orv::kit::Floats> kRe{{.id = 2,
                                               .name = "Re(F{ Y })",
                                               .comment = "Действительные коэффициенты преобразования Фурье",
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kIm{{.id = 3,
                                               .name = "Im(F{ Y })",
                                               .comment = "Мнимые коэффициенты преобразования Фурье",
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&arrays::kArrayIn, &kRe, &kIm};
// Out(0) and Out(1) hold the real and imaginary parts, hence two buffers. A single element would
// give length 1 and length / 2 = 0 coefficients.
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Преобразование Фурье", false, true, kPins),
                                     .minCount = 2,
                                     .buffers = 2};
}  // namespace

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // Log2Floor rounds the count down to a power of two: 1000 elements give 1 << 9 = 512, and
        // elements 512 to 999 are not used.
        const int length = 1 << corvane::dsp::Log2Floor(n);
        // The workspace is used in a fixed order: samples go into Real, ForwardReal transforms
        // them, and Spectrum then gives the coefficients.
        std::copy(x, x + length, fft_.Real(length));
        fft_.ForwardReal(length);
        // A real transform of N samples has N/2 + 1 distinct coefficients, 257 for N = 512. The
        // loop below copies the first 256 and leaves out the last, at half the sampling rate.
        const corvane::dsp::FftWorkspace<float>::Complex* c = fft_.Spectrum(length / 2 + 1);
        float* re = Out(0);
        float* im = Out(1);
        for (int k = 0; k < length / 2; ++k) {
            re[k] = c[k].real();
            im[k] = c[k].imag();
        }
        Send(kRe, re, length / 2);
        Send(kIm, im, length / 2);
    }

private:
    corvane::dsp::FftWorkspace<float> fft_;
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
