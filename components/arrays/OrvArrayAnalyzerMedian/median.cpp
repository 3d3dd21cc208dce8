// Median filter over WindowLength elements (needs fewer than the count).
#include <algorithm>

#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Smooths an array with a median filter and sends a result of the same length. The base calls
// Process, which filters from the input into the buffer given by Out(), and a change of the window
// length asks for the work to be done again.
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Медианный фильтр", true, true, arrays::kInOutPins),
                                     .recomputes = true};
}

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The window must be shorter than the array, else nothing is sent: with the default 3,
        // three elements give no output and four do.
        if (window_ >= n) return;
        filter_.Run(x, n, window_, Out());
        Send(arrays::kArrayOut, Out(), n);
    }
    void Changed() { Recompute(); }

    std::int32_t window_ = 3;
    arrays::MedianFilter filter_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
// A set length and a stored one are held to 0..500000.
ORV_PROP_NOTIFY(1, "WindowLength", window_, "Размер окна медианного фильтра", Changed, .min = 0,
                .max = orv::proto::kMaxArrayCount)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
