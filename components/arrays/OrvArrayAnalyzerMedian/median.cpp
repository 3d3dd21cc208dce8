// Median filter over WindowLength elements (needs fewer than the count).
#include <algorithm>

#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Медианный фильтр", true, true, arrays::kInOutPins),
                                     .recomputes = true};
}

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        if (window_ >= n) return;
        filter_.Run(x, n, window_, Out());
        Send(2, Out(), n);
    }
    std::int32_t GetWindowLength() { return window_; }
    void SetWindowLength(std::int32_t v) {
        window_ = std::clamp(v, 0, orv::proto::kMaxArrayCount);
        SetModifiedFlag();
        Recompute();
    }
    // A stored length is held to the same range as a set one.
    void ExchangeOwn(CPropExchange*) override { window_ = std::clamp(window_, 0, orv::proto::kMaxArrayCount); }

    std::int32_t window_ = 3;
    arrays::MedianFilter filter_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_PROPERTY_EX(1, "WindowLength", GetWindowLength, SetWindowLength, window_, "Размер окна медианного фильтра", 3)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
