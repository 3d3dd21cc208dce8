/*
 * Gives the indicators their about box and starting size, and turns the type of an arriving value
 * into their active state.
 */
#include "components/indicators/common/indicator.h"

#include "framework/glue/module.h"

ORV_BEGIN_MEMBERS(CIndicator, COrvVisualOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CIndicator::~CIndicator() = default;

void CIndicator::AboutBox() { orv::glue::showAboutBox(); }

int CIndicator::OnCreateBlock() {
    const auto* s = shape();
    SetStandardSize(s->width, s->height, operatorSize_.width(), operatorSize_.height(), true);
    return 0;
}

// Returns v unchanged for every type; the type decides only enable and the repaint, so callers
// still receive bad values.
float CIndicator::TakeValue(bool& enable, float v, const orv::kit::Arrival& a) {
    if (a.valueType == orv::proto::VALUE_FLOAT) {
        enable = true;
        Changed();
    } else if (a.valueType == orv::proto::VALUE_FLOAT_BAD || a.valueType == orv::proto::VALUE_FLOAT_UNCERTAIN) {
        enable = false;
        Changed();
    }
    return v;
}
