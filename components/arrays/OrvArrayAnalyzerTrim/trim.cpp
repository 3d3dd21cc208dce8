// Trimming: CutSize elements dropped from the end ("Справа") or the start
// ("Слева"); the result points into the input, nothing is copied to send it.
#include <algorithm>

#include "components/arrays/common/analyzer.h"
#include "framework/glue/module.h"

namespace {
// Shortens an array by sending a pointer into the input together with a smaller count. Since no
// output buffer is filled, the spec asks for none, and the input must stay valid while receivers
// read the result. Both setters ask for a recompute.
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Сокращение массива", true, true, arrays::kInOutPins),
                                     .buffers = 0,
                                     .recomputes = true};
constexpr const char* kSides[] = {"Справа", "Слева"};
}  // namespace

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // Cutting exactly n elements passes and sends a count of 0; cutting more sends nothing.
        if (cutSize_ < 0 || cutSize_ > n) return;
        // For {1, 2, 3, 4, 5} and a cut of 2, type 0 sends 1, 2, 3 and any other type sends 3, 4,
        // 5.
        Send(arrays::kArrayOut, cutType_ == 0 ? x : x + cutSize_, n - cutSize_);
    }
    std::string GetCutType() { return arrays::OptionText(kSides, cutType_); }
    void SetCutType(const std::string& v) {
        cutType_ = v == kSides[0] ? 0 : 1;
        SetModifiedFlag();
        Recompute();
    }
    std::int32_t GetCutSize() { return cutSize_; }
    void SetCutSize(std::int32_t v) {
        // Negative sizes become 0. There is no upper limit here, as the array length is known only
        // in Process.
        cutSize_ = std::max(v, 0);
        SetModifiedFlag();
        Recompute();
    }

    std::int32_t cutType_ = 0;
    std::int32_t cutSize_ = 0;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_DISP_PROPERTY_EX(1, "CutType", GetCutType, SetCutType)
ORV_DISP_PROPERTY_EX(2, "CutSize", GetCutSize, SetCutSize)
ORV_KEPT(cutSize_, "Количество обрезаемых элементов")
ORV_KEPT(cutType_, "Тип обрезания")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
