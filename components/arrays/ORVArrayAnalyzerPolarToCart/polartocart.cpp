// Polar to Cartesian: magnitudes and phases in radians to real parts (pin 3)
// and imaginary parts (pin 4), over the shorter of the two arrays.
#include <algorithm>
#include <cmath>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Ampl{ Y })", .comment = "Массив модулей массива комплексных чисел", .x = 0.0f, .y = 1.0f / 3,
     .direction = PIN_INPUT, .type = IN_PARRAY, .value = VALUE_FLOAT_ARRAY},
    {.id = 2, .name = "Phase{ Y }", .comment = "Массив фаз массива комплексных чисел", .x = 0.0f, .y = 2.0f / 3,
     .direction = PIN_INPUT, .type = IN_PARRAY, .value = VALUE_FLOAT_ARRAY},
    arrays::ArrayOutput(3, "Re(F{ Y }", "Действительные части массива комплексных чисел", 1.0f / 3),
    arrays::ArrayOutput(4, "Im(F{ Y })", "Мнимые части массива комплексных чисел", 2.0f / 3)};
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Преобр. координат в декартовы", false, false, kPins, 0x10000), .buffers = 2};
}  // namespace

class CORVArrayAnalyzerPolarToCartCtrl : public arrays::CArrayPairAnalyzer {
public:
    CORVArrayAnalyzerPolarToCartCtrl() : CArrayPairAnalyzer(kSpec) {}
    void Pair(const float* magnitude, int m, const float* phase, int k) override {
        const int n = std::min(m, k);
        float* re = Out(0);
        float* im = Out(1);
        for (int i = 0; i < n; ++i) {
            re[i] = magnitude[i] * std::cos(phase[i]);
            im[i] = magnitude[i] * std::sin(phase[i]);
        }
        Send(3, re, n);
        Send(4, im, n);
    }
};

ORV_COMPONENT_CLASS(CORVArrayAnalyzerPolarToCartCtrl)
