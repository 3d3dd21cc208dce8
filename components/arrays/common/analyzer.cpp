/*
 * Feeds arrays to the derived class's Process, either straight from the input pin or again from
 * the copy kept of the last one. Both paths meet in Run, which drops an array shorter than the
 * minimum count. The has-input flag and the kept count, not the size of the copy, decide what a
 * replay does.
 */
#include "components/arrays/common/analyzer.h"

#include <algorithm>

#include "framework/glue/module.h"

using namespace orv::proto;

namespace arrays {

ORV_BEGIN_MEMBERS(CArrayAnalyzer, COrvBasicOle)
ORV_ON(kArrayIn, OnArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CArrayAnalyzer::CArrayAnalyzer(const AnalyzerSpec& spec) : COrvBasicOle(spec.shape), spec_(spec) {}

CArrayAnalyzer::~CArrayAnalyzer() = default;

void CArrayAnalyzer::AboutBox() { orv::glue::showAboutBox(); }

int CArrayAnalyzer::OnCreateBlock() {
    for (int i = 0; i < std::min(spec_.buffers, 2); ++i) out_[i].Acquire(*this);
    return 0;
}

void CArrayAnalyzer::OnArray(Floats x) {
    if (x.empty()) {
        // Nothing to read, whatever the address.
        hasInput_ = true;
        // The copy still holds its old elements here; the zero count alone makes RunAgain treat
        // the input as empty.
        keptCount_ = 0;
        if (spec_.emptySends) SendEmpty();
        return;
    }
    const float* data = x.data();
    const int n = static_cast<int>(x.size());
    if (spec_.recomputes) {
        // Process reads the copy even on first delivery, and assign reuses its capacity, so later
        // arrays no longer than it need no allocation.
        kept_.assign(x.begin(), x.end());
        data = kept_.data();
    }
    keptCount_ = n;
    hasInput_ = true;
    Run(data, n);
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
    for (const orv::kit::PinHandle* pin : spec_.shape.layout)
        if (!pin->input() && pin->pin().type == OUT_PARRAY)
            SendArrayToLinks(PinId(*pin), sHelpString, Out(0), 0, VALUE_FLOAT_ARRAY);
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
