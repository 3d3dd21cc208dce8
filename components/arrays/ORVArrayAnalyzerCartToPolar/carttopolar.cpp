// Cartesian to polar: real and imaginary parts to magnitudes (pin 3) and
// phases in radians (pin 4), over the shorter of the two arrays.
#include <algorithm>
#include <cmath>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Re(F{ Y })", .comment = "Действительные части массива комплексных чисел", .x = 0.0f,
     .y = 1.0f / 3, .direction = PIN_INPUT, .type = IN_PARRAY, .value = VALUE_FLOAT_ARRAY},
    {.id = 2, .name = "Im(F{ Y })", .comment = "Мнимые части массива комплексных чисел", .x = 0.0f, .y = 2.0f / 3,
     .direction = PIN_INPUT, .type = IN_PARRAY, .value = VALUE_FLOAT_ARRAY},
    arrays::ArrayOutput(3, "Ampl{ Y }", "Выходной массив модулей массива комплексных чисел", 1.0f / 3),
    arrays::ArrayOutput(4, "Phase{ Y }", "Выходной массив фаз массива комплексных чисел", 2.0f / 3)};
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Преобр. координат в полярные", false, false, kPins, 0x10000), .buffers = 2};
}  // namespace

class CORVArrayAnalyzerCartToPolarCtrl : public arrays::CArrayPairAnalyzer {
public:
    CORVArrayAnalyzerCartToPolarCtrl() : CArrayPairAnalyzer(kSpec) {}
    void Pair(const float* re, int m, const float* im, int k) override {
        const int n = std::min(m, k);
        float* magnitude = Out(0);
        float* phase = Out(1);
        for (int i = 0; i < n; ++i) {
            magnitude[i] = std::hypot(re[i], im[i]);
            phase[i] = std::atan2(im[i], re[i]);
        }
        Send(3, magnitude, n);
        Send(4, phase, n);
    }
};

ORV_COMPONENT_CLASS(CORVArrayAnalyzerCartToPolarCtrl)
