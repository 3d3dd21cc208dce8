#pragma once
// What the two PID regulators share: the gains, output limits and memory of
// one controller and its step. The step has no time in it: the integral is a
// plain sum of the errors and the derivative a plain difference, one per
// measurement, so the gains are tuned to the measurement rate.

#include <cmath>
#include <cstdint>
#include <string>

#include "components/logic/common/block.h"

struct PidController {
    float kp = 1.0f;
    float ki = 0.0f;
    float kd = 0.0f;
    float maximum = 0.0f;  // the limits apply when either is not 0
    float minimum = 0.0f;
    float previousError = 0.0f;
    double integral = 0.0;

    void Clear() {
        integral = 0.0;
        previousError = 0.0f;
    }

    // One step against the set point. The integral sum is kept strictly
    // inside ±windupLimit: a sum that reached the limit on either side (or is
    // not a number) starts again from 0.
    float Step(float setPoint, float measured, double windupLimit) {
        const float e = setPoint - measured;
        const float p = kp * e;
        if (integral < windupLimit && integral > -windupLimit)
            integral += e;
        else
            integral = 0.0;
        const double i = static_cast<double>(ki) * integral;
        const float d = kd * (e - previousError);
        previousError = e;
        return Limit(static_cast<float>(i + p + d));
    }

    // With a maximum below the minimum the minimum wins.
    float Limit(float u) const {
        if (maximum == 0.0f && minimum == 0.0f) return u;
        if (u > maximum) u = maximum;
        if (u < minimum) u = minimum;
        return u;
    }

    // The run state a start pulse gives: the low 16 bits of its value.
    static std::int16_t RunState(std::int32_t pulse) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(pulse) & 0xFFFFu));
    }
};

// CPidBlock: the part of a PID regulator block around its controller — the
// start, measurement and reset inputs, the gains, limits and Enabled
// properties, and the four pins every regulator has. A member says where its
// pins are, how it starts and how it steps.
class CPidBlock : public CLogicBlock {
public:
    // The pins every regulator has, each where the member puts it (its
    // handlers: OnStartPulse, OnMeasured, OnResetPulse).
    static constexpr orv::kit::In<std::int32_t> StartPin(int id) {
        return orv::kit::In<std::int32_t>{{.id = id, .name = "Импульс", .comment = "На вход подается импульс", .multiLink = true}};
    }
    static constexpr orv::kit::In<float> MeasuredPin(int id) {
        return orv::kit::In<float>{{.id = id, .name = "Контроль", .comment = "Контроль значения", .multiLink = true}};
    }
    static constexpr orv::kit::Out<float> OutputPin(int id) {
        return orv::kit::Out<float>{{.id = id,
                                     .name = "ПИД сигнал",
                                     .comment = "На выходе отрегулированное значение",
                                     .multiLink = true,
                                     .hostMark = true}};
    }
    static constexpr orv::kit::In<std::int32_t> ResetPin(int id) {
        return orv::kit::In<std::int32_t>{
            {.id = id, .name = "Сброс", .comment = "Сброс интегральной составляющей", .multiLink = true}};
    }

    orv::com::VariantBool GetRegEnabled() { return orv::com::toVariantBool(enabled_); }
    void SetRegEnabled(orv::com::VariantBool v);
    float GetPropKoef() { return pid_.kp; }
    void SetPropKoef(float v) { Store(pid_.kp, v); }
    float GetIntegrKoef() { return pid_.ki; }
    void SetIntegrKoef(float v) { Store(pid_.ki, v); }
    float GetDiffKoef() { return pid_.kd; }
    void SetDiffKoef(float v) { Store(pid_.kd, v); }
    float GetMaxCurrentValue() { return pid_.maximum; }
    void SetMaxCurrentValue(float v) { Store(pid_.maximum, v); }
    float GetMinCurrentValue() { return pid_.minimum; }
    void SetMinCurrentValue(float v) { Store(pid_.minimum, v); }
    // Answers dispatch id 240 in place of the channel push.
    void ResetIntegr(std::int32_t v) {
        if (v == 1) pid_.integral = 0.0;
    }

protected:
    // markUnchanged: a put of the value a property already holds still marks
    // the block modified. A regulator persists none of its settings.
    CPidBlock(const orv::kit::Shape& shape, bool markUnchanged) : CLogicBlock(shape), markUnchanged_(markUnchanged) {}

    // While enabled: a start pulse clears the memory, its low 16 bits become
    // the run state; each measured value is one step; a nonzero reset pulse
    // clears the integral.
    void OnStartPulse(std::int32_t v);
    void OnMeasured(float v);
    void OnResetPulse(std::int32_t v);

    // After a start pulse has cleared the memory and set the run state.
    virtual void OnStart() { Step(); }
    // After a measured value arrived.
    virtual void Step() = 0;
    // After Enabled changed.
    virtual void OnEnabledChanged() {}

    template <class T>
    void Store(T& member, T v) {
        if (member == v && !markUnchanged_) return;
        member = v;
        SetModifiedFlag();
    }

    bool enabled_ = true;
    float measured_ = 0.0f;
    std::int16_t runState_ = 0;
    PidController pid_;

private:
    const bool markUnchanged_;
};
