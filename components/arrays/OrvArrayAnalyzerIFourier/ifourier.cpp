// The inverse Fourier transform: N coefficients (real parts on pin 1,
// imaginary parts on pin 2; N the largest power of two within both counts, at
// most 131072 so that the samples fit a buffer) of a real signal give its 2N
// samples on pin 3.
#include <algorithm>

#include "components/arrays/common/fft/fft.h"
#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

namespace {
constexpr int kMaxCoefficients = 131072;
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Re(F{ Y })", .comment = "Действительные коэффициенты преобразования Фурье", .x = 0.0f,
     .y = 1.0f / 3, .direction = orv::proto::PIN_INPUT, .type = orv::proto::IN_PARRAY,
     .value = orv::proto::VALUE_FLOAT_ARRAY},
    {.id = 2, .name = "Im(F{ Y })", .comment = "Мнимые коэффициенты преобразования Фурье", .x = 0.0f, .y = 2.0f / 3,
     .direction = orv::proto::PIN_INPUT, .type = orv::proto::IN_PARRAY, .value = orv::proto::VALUE_FLOAT_ARRAY},
    arrays::ArrayOutput(3, "{ Y }", "Выходной массив")};
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Обратное преобразование Фурье", false, true, kPins, 0x10000)};
}  // namespace

class COrvArrayAnalyzerIFourierCtrl : public arrays::CArrayPairAnalyzer {
public:
    COrvArrayAnalyzerIFourierCtrl() : CArrayPairAnalyzer(kSpec) {}
    void Pair(const float* re, int m, const float* im, int k) override {
        const int length = std::min(1 << arrays::Log2Floor(std::min(m, k)), kMaxCoefficients);
        arrays::Fft::Complex* c = fft_.Spectrum(length + 1);
        for (int i = 0; i < length; ++i) c[i] = {re[i], im[i]};
        c[length] = {};
        fft_.InverseReal(2 * length);
        std::copy(fft_.Real(2 * length), fft_.Real(2 * length) + 2 * length, Out());
        Send(3, Out(), 2 * length);
    }

private:
    arrays::Fft fft_;
};

ORV_COMPONENT_CLASS(COrvArrayAnalyzerIFourierCtrl)
