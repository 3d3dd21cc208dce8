// The array frequency filter: a band between fMin and fMax (band pass, or
// band stop when fMax is not above fMin) at the sampling rate `frequency`,
// optionally integrated once or twice. Consecutive arrays are one signal: the
// filter states carry over until a run/edit switch or a set in run mode
// designs them anew. Without a valid rate the filter is not ready and sends
// nothing. Its settings are saved with the project.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/arrays/OrvArrayAnalyzerLPF/integrating.h"
#include "components/arrays/common/analyzer.h"
#include "framework/glue/module.h"

using corvane::dsp::CIirFiltrInternal;
using corvane::dsp::IirHighPass;
using corvane::dsp::IirLowPass;

namespace {
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Входной массив для фильтрации"}};
constexpr orv::kit::Out<orv::kit::Floats> kOut{
    {.id = 2, .name = "F{ Y }", .comment = "Отфильтрованный массив", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
// The settings are saved from this version of the properties on.
constexpr std::uint32_t kSettingsVersion = 0x30003;
constexpr orv::kit::Shape kShape{.displayName = "Фильтрация массива",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = kSettingsVersion,
                                 .layout = kPins};
constexpr arrays::AnalyzerSpec kSpec{.shape = kShape, .recomputes = true};
}  // namespace

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {
        high_.SetAdaptiveOrder(true);
        low_.SetAdaptiveOrder(true);
    }

    int OnCreateBlock() override {
        CArrayAnalyzer::OnCreateBlock();
        chain_.SetFrequency(&frequency_);
        high_.SetFrequency(&frequency_);
        low_.SetFrequency(&frequency_);
        created_ = true;
        SetUpBand();
        SetUpChain();
        return 0;
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        CArrayAnalyzer::OnRunModeChanged(wParam, lParam);
        SetUpBand();
        SetUpChain();
        return 0;
    }

    void Process(const float* x, int n) override {
        if (!bandReady_ || (Integrations() > 0 && !chain_.IsReady())) return;
        float* y = Out();
        if (!FilterBand(x, y, n)) return;
        if (Integrations() > 0 && !chain_.Filter(y, y, n)) return;
        Send(kOut, y, n);
    }

    // A setting designs the filter anew at once (a run switch would too), so
    // that arrays after it are filtered as set; in run mode the kept copy goes
    // through it again.
    void BandChanged() {
        if (!created_) return;
        SetUpBand();
        Recompute();
    }
    void RateChanged() {
        if (!created_) return;
        SetUpBand();
        SetUpChain();
        Recompute();
    }
    void TypeChanged() {
        if (!created_) return;
        SetUpChain();
        Recompute();
    }

    float fMax_ = 100.0f;
    float fMin_ = 10.0f;
    float frequency_ = 25000.0f;
    std::string filterType_ = "линейный";

private:
    int Integrations() const {
        return filterType_ == "интегрирующий 2" ? 2 : filterType_ == "интегрирующий" ? 1 : 0;
    }
    bool RateValid() const { return std::isfinite(frequency_) && frequency_ > 0; }

    void SetUpBand() {
        bandPass_ = fMax_ > fMin_;
        hasHigh_ = fMin_ > 0;
        hasLow_ = fMax_ > 0;
        bandReady_ = RateValid();
        if (bandReady_ && hasHigh_) bandReady_ = high_.Setup(IirHighPass, fMin_);
        if (bandReady_ && hasLow_) bandReady_ = low_.Setup(IirLowPass, fMax_);
    }
    void SetUpChain() {
        chain_.Clear();
        const int integrations = Integrations();
        if (integrations > 0 && RateValid()) chain_.Create(integrations + 1, integrations);
    }
    bool FilterBand(const float* x, float* y, int n) {
        if (hasHigh_ && hasLow_) {
            if (bandPass_) return high_.Filter(x, y, n) && low_.FilterInPlace(y, n);
            scratch_.resize(static_cast<std::size_t>(n));
            if (!low_.Filter(x, scratch_.data(), n) || !high_.Filter(x, y, n)) return false;
            for (int i = 0; i < n; ++i) y[i] += scratch_[static_cast<std::size_t>(i)];
            return true;
        }
        if (hasHigh_) return high_.Filter(x, y, n);
        if (hasLow_) return low_.Filter(x, y, n);
        std::memcpy(y, x, sizeof(float) * static_cast<std::size_t>(n));
        return true;
    }

    CIirFiltrInternal high_, low_;
    CIirFiltrSmartInt chain_;
    std::vector<float> scratch_;
    bool bandPass_ = true, hasHigh_ = false, hasLow_ = false, bandReady_ = false, created_ = false;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_NOTIFY(1, "fMax", fMax_, "Верхняя частота", BandChanged, .since = kSettingsVersion)
ORV_PROP_NOTIFY(2, "fMin", fMin_, "Нижняя частота", BandChanged, .since = kSettingsVersion)
ORV_PROP_NOTIFY(3, "frequency", frequency_, "Частота дискретизации", RateChanged, .since = kSettingsVersion)
ORV_PROP_NOTIFY(4, "filterType", filterType_, "Тип фильтра", TypeChanged, .since = kSettingsVersion)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
