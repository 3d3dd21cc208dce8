/*
 * Packs a caller's text or value arrays into Variant arguments and sends them to the control by
 * dispatch id. Arrays travel as bare addresses without a length, and the data calls return the
 * control's integer answer.
 */
#include "components/plots/common/xyz/vectrixctrl.h"

using orv::com::Variant;

void CVectrixctrl1::callText(orv::com::DispId id, const std::string& text) {
    const Variant args[1] = {Variant(text)};
    call(id, args);
}

std::int32_t CVectrixctrl1::callData(orv::com::DispId id, const float* values) {
    const Variant args[1] = {Variant::ref(const_cast<float*>(values))};
    return call(id, args);
}

std::int32_t CVectrixctrl1::SetXYZData(const float* x, const float* y, const float* z) {
    const Variant args[3] = {Variant::ref(const_cast<float*>(x)), Variant::ref(const_cast<float*>(y)),
                             Variant::ref(const_cast<float*>(z))};
    return call(orv::charts::vectrix::SetXYZData, args);
}
