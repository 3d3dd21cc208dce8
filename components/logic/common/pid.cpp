#include "components/logic/common/pid.h"

using namespace orv::proto;

void CPidBlock::OnStartPulse(std::int32_t v) {
    if (!enabled_) return;
    pid_.Clear();
    runState_ = PidController::RunState(v);
    OnStart();
}

void CPidBlock::OnMeasured(float v) {
    if (!enabled_) return;
    measured_ = v;
    Step();
}

void CPidBlock::OnResetPulse(std::int32_t v) {
    if (enabled_ && v != 0) pid_.integral = 0.0;
}

void CPidBlock::SetRegEnabled(orv::com::VariantBool v) {
    const bool on = orv::com::fromVariantBool(v);
    if (on != enabled_) {
        enabled_ = on;
        OnEnabledChanged();
    } else if (!markUnchanged_) {
        return;
    }
    SetModifiedFlag();
}
