// Histogram: Quantity bands over (Start, Finish); the counts on pin 2, the
// band centres on pin 3.
#include <algorithm>

#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// These pins are plain specs without typed handles, so Process sends by the numbers 2 and 3.
// Changing an id here means changing the matching Send.
constexpr orv::kit::PinSpec kPins[] = {arrays::ArrayInput(1, "{ Y }", "Массив", 0.5f, true),
                                       arrays::ArrayOutput(2, "{ Y }", "Выходной массив", 1.0f / 3),
                                       arrays::ArrayOutput(3, "{ X }", "Размерность массива", 2.0f / 3)};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Гистограмма", true, true, kPins),
                                     .buffers = 2,
                                     .recomputes = true};
}  // namespace

class COrvArrayAnalyzerHistCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerHistCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The bands fit the host's buffers: at most 500000.
        const int bands = std::min(quantity_, orv::proto::kMaxArrayCount);
        // A range that is not finite, or not rising, has no bands: nothing goes out.
        if (!arrays::Histogram(x, n, start_, finish_, bands, norm_, Out(0), Out(1))) return;
        // The output length is the number of bands, not n: 1000 elements sorted into 10 bands send
        // two arrays of 10.
        Send(2, Out(0), bands);
        Send(3, Out(1), bands);
    }
    void Changed() { Recompute(); }
    orv::com::VariantBool GetNorm() { return orv::com::toVariantBool(norm_); }
    // This property has no Changed notification in the map, so the setter itself marks the project
    // modified and recomputes, after the new value is stored.
    void SetNorm(orv::com::VariantBool v) {
        norm_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
        Recompute();
    }

    // The defaults split 0 to 10 into 10 bands of width 1, with centres 0.5, 1.5 and so on up to
    // 9.5.
    float start_ = 0.0f;
    float finish_ = 10.0f;
    // The upper limit is applied in Process to a local copy, so this field keeps the number that
    // was set.
    std::int32_t quantity_ = 10;
    bool norm_ = false;
};

// The defaults given here repeat the field initialisers, and the two must be changed together.
ORV_BEGIN_MEMBERS(COrvArrayAnalyzerHistCtrl, arrays::CArrayAnalyzer)
ORV_PROPERTY_NOTIFY(1, "Start", start_, "Начало расчета гистограммы", 0.0f, Changed, .since = 0x10000)
ORV_PROPERTY_NOTIFY(2, "Finish", finish_, "Конец расчета гистограммы", 10.0f, Changed, .since = 0x10000)
ORV_PROPERTY_NOTIFY(3, "Quantity", quantity_, "Количество полос", 10, Changed, .since = 0x10000)
ORV_PROPERTY_EX(4, "Norm", GetNorm, SetNorm, norm_, "Разрешение нормировки", false, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerHistCtrl)
