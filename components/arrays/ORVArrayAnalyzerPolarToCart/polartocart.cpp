// Polar to Cartesian: magnitudes and phases in radians to real parts and
// imaginary parts, over the shorter of the two arrays.
#include <algorithm>
#include <cmath>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// Turns pairs of magnitude and phase into real and imaginary parts. The magnitude pin feeds
// OnFirst and the phase pin OnSecond, and Pair fills one buffer for each result before sending the
// real parts and then the imaginary ones.
constexpr orv::kit::In<orv::kit::Floats> kMagnitudes{
    {.id = 1, .name = "Ampl{ Y })", .comment = "Массив модулей массива комплексных чисел"}};
constexpr orv::kit::In<orv::kit::Floats> kPhases{
    {.id = 2, .name = "Phase{ Y }", .comment = "Массив фаз массива комплексных чисел"}};
constexpr orv::kit::Out<orv::kit::Floats> kRe{{.id = 3,
                                               .name = "Re(F{ Y }",
                                               .comment = "Действительные части массива комплексных чисел",
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kIm{{.id = 4,
                                               .name = "Im(F{ Y })",
                                               .comment = "Мнимые части массива комплексных чисел",
                                               .multiLink = true,
                                               .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kMagnitudes, &kPhases, &kRe, &kIm};
// One buffer per output: index 0 holds the real parts, index 1 the imaginary ones.
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Преобр. координат в декартовы", false, false, kPins, 0x10000), .buffers = 2};
}  // namespace

class CORVArrayAnalyzerPolarToCartCtrl : public arrays::CArrayPairAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    CORVArrayAnalyzerPolarToCartCtrl() : CArrayPairAnalyzer(kSpec) {}
    void Pair(const float* magnitude, int m, const float* phase, int k) override {
        // Stops at the shorter input, so neither array is read past its end: 4 magnitudes with 6
        // phases give 4 points.
        const int n = std::min(m, k);
        float* re = Out(0);
        float* im = Out(1);
        for (int i = 0; i < n; ++i) {
            // Phases are in radians and need no reduction to one turn, as cosine and sine repeat.
            // Magnitude 2 at π/2 gives a real part near 0 and an imaginary part of 2. A negative
            // magnitude is not rejected and lands on the opposite side of the origin.
            re[i] = magnitude[i] * std::cos(phase[i]);
            im[i] = magnitude[i] * std::sin(phase[i]);
        }
        Send(kRe, re, n);
        Send(kIm, im, n);
    }
};

ORV_BEGIN_MEMBERS(CORVArrayAnalyzerPolarToCartCtrl, arrays::CArrayAnalyzer)
ORV_ON(kMagnitudes, OnFirst)
ORV_ON(kPhases, OnSecond)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVArrayAnalyzerPolarToCartCtrl)
