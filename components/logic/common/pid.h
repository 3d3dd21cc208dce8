#pragma once
// What the two PID regulators share: the gains, output limits and memory of
// one controller and its step. The step has no time in it: the integral is a
// plain sum of the errors and the derivative a plain difference, one per
// measurement, so the gains are tuned to the measurement rate.

#include <cmath>
#include <cstdint>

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
