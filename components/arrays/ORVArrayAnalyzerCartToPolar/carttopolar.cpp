// Cartesian to polar: real and imaginary parts to magnitudes and phases in
// radians, over the shorter of the two arrays.
#include <algorithm>
#include <cmath>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// Turns pairs of real and imaginary parts into magnitudes and phases. The two input pins feed
// OnFirst and OnSecond of the pair base, and Pair computes both results into the control's own
// buffers before sending magnitudes and then phases.
constexpr orv::kit::In<orv::kit::Floats> kRe{
    {.id = 1, .name = "Re(F{ Y })", .comment = "Действительные части массива комплексных чисел"}};
constexpr orv::kit::In<orv::kit::Floats> kIm{
    {.id = 2, .name = "Im(F{ Y })", .comment = "Мнимые части массива комплексных чисел"}};
constexpr orv::kit::Out<orv::kit::Floats> kMagnitudes{{.id = 3,
                                                       .name = "Ampl{ Y }",
                                                       .comment = "Выходной массив модулей массива комплексных чисел",
                                                       .multiLink = true,
                                                       .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kPhases{{.id = 4,
                                                   .name = "Phase{ Y }",
                                                   .comment = "Выходной массив фаз массива комплексных чисел",
                                                   .multiLink = true,
                                                   .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kRe, &kIm, &kMagnitudes, &kPhases};
// Two buffers, because both results are complete before the first is sent.
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Преобр. координат в полярные", false, false, kPins, 0x10000), .buffers = 2};
}  // namespace

class CORVArrayAnalyzerCartToPolarCtrl : public arrays::CArrayPairAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    CORVArrayAnalyzerCartToPolarCtrl() : CArrayPairAnalyzer(kSpec) {}
    void Pair(const float* re, int m, const float* im, int k) override {
        // Extra elements of the longer array have no partner and are dropped: 5 real and 3
        // imaginary parts give 3 results.
        const int n = std::min(m, k);
        float* magnitude = Out(0);
        float* phase = Out(1);
        for (int i = 0; i < n; ++i) {
            // hypot avoids the overflow that squaring large parts could cause; 3 and 4 give 5.
            magnitude[i] = std::hypot(re[i], im[i]);
            // The imaginary part goes first. Using both signs keeps the quadrant: re = -1, im = 1
            // gives 3π/4, about 2.356, where a plain arctangent of the ratio would give -π/4.
            phase[i] = std::atan2(im[i], re[i]);
        }
        Send(kMagnitudes, magnitude, n);
        Send(kPhases, phase, n);
    }
};

ORV_BEGIN_MEMBERS(CORVArrayAnalyzerCartToPolarCtrl, arrays::CArrayAnalyzer)
ORV_ON(kRe, OnFirst)
ORV_ON(kIm, OnSecond)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVArrayAnalyzerCartToPolarCtrl)
