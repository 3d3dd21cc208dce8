#include "components/logic/common/pid.h"

using namespace orv::proto;

std::int32_t CPidBlock::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                    std::int32_t value, std::int32_t valueType) {
    if (enabled_) {
        if (pinId == inputs_.start) {
            pid_.Clear();
            runState_ = PidController::RunState(AsInt(value, valueType, text));
            OnStart();
        } else if (pinId == inputs_.measured) {
            measured_ = AsFloat(value, valueType, text);
            Step();
        } else if (pinId == inputs_.reset) {
            if (AsInt(value, valueType, text) != 0) pid_.integral = 0.0;
        }
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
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
