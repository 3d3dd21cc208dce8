#include "components/arrays/common/analyzer.h"

#include <algorithm>

#include "framework/glue/module.h"

using namespace orv::proto;

namespace arrays {

ORV_BEGIN_MEMBERS(CArrayAnalyzer, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CArrayAnalyzer::CArrayAnalyzer(const AnalyzerSpec& spec) : COrvBasicOle(spec.shape), spec_(spec) {}

CArrayAnalyzer::~CArrayAnalyzer() = default;

void CArrayAnalyzer::AboutBox() { orv::glue::showAboutBox(); }

int CArrayAnalyzer::OnCreateBlock() {
    for (int i = 0; i < std::min(spec_.buffers, 2); ++i) out_[i].Acquire(*this);
    return 0;
}

std::int32_t CArrayAnalyzer::RefreshData2(std::int32_t, std::int32_t pinId, const std::string&,
                                          orv::com::IntPtr data, std::int32_t count, std::int32_t) {
    if (pinId != 1) return 0;
    const float* x = orv::com::fromIntPtr<const float>(data);
    if (count <= 0) {
        // Nothing to read, whatever the address.
        hasInput_ = true;
        keptCount_ = 0;
        if (spec_.emptySends) SendEmpty();
        return 0;
    }
    if (!x) {
        hasInput_ = false;
        keptCount_ = 0;
        return 0;
    }
    const int n = std::min(count, kMaxArrayCount);
    if (spec_.recomputes) {
        kept_.assign(x, x + n);
        x = kept_.data();
    }
    keptCount_ = n;
    hasInput_ = true;
    Run(x, n);
    return 0;
}

void CArrayAnalyzer::Run(const float* x, int n) {
    if (n >= spec_.minCount) Process(x, n);
}

void CArrayAnalyzer::Recompute() {
    if (Running()) RunAgain();
}

void CArrayAnalyzer::RunAgain() {
    if (!hasInput_ || !spec_.recomputes) return;
    if (keptCount_ == 0) {
        if (spec_.emptySends) SendEmpty();
        return;
    }
    Run(kept_.data(), keptCount_);
}

void CArrayAnalyzer::SendEmpty() {
    for (const auto& pin : spec_.shape.pins)
        if (pin.type == OUT_PARRAY) Send(pin.id, Out(0), 0);
}

void CArrayAnalyzer::Send(int pinId, const float* data, int count) {
    SendArrayToLinks(pinId, sHelpString, data, count, VALUE_FLOAT_ARRAY);
}

COrvBasicOle::LRESULT CArrayAnalyzer::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    if (!spec_.keepsInput) {
        hasInput_ = false;
        keptCount_ = 0;
    }
    return 0;
}

}  // namespace arrays
