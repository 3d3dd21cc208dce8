/*
 * Works out how long a sweep lasts from its start, end and speed, and sends that time after the
 * record's fields when it is finite.
 */
#include "components/generators/common/sweep.h"

#include <cmath>

float orv::gen::LinearSweepTime(float start, float end, float speed) { return (end - start) / speed; }

float orv::gen::LogSweepTime(float start, float end, float speed) {
    // From 100 to 800 the ratio is 8, which is 3 octaves; at speed 2 the result is 3 / 2 * 60 =
    // 90.
    const float ratio = end / start;
    const float octaves = std::log10(ratio);
    const float two = std::log10(2.0f);
    return octaves / two / speed * 60.0f;
}

ORV_BEGIN_MEMBERS(CSweepGenerator, CWaveGenerator)
ORV_END_MEMBERS()

float CSweepGenerator::SweepTime() const {
    const float start = m_float[orv::gen::kSweepStart], end = m_float[orv::gen::kSweepEnd];
    const float speed = m_float[orv::gen::kSweepSpeed];
    return m_logarithmic ? orv::gen::LogSweepTime(start, end, speed) : orv::gen::LinearSweepTime(start, end, speed);
}

void CSweepGenerator::SendSet() {
    SendOutputSet([this] {
        // The type code leads because the program refuses other parameters until a kind is chosen.
        Send(0, TypeCode());
        SendFields();
        if (const float time = SweepTime(); std::isfinite(time)) Send(7, time);
    });
}

void CSweepGenerator::SetSignal(float start, float end, float level, float speed, orv::com::VariantBool cyclic) {
    if (!SignalAllowed()) return;
    m_float[orv::gen::kSweepStart] = start;
    m_float[orv::gen::kSweepEnd] = end;
    m_float[orv::gen::kSweepLevel] = level;
    m_float[orv::gen::kSweepSpeed] = speed;
    m_int[orv::gen::kSweepCyclic] = orv::com::fromVariantBool(cyclic) ? 1 : 0;
    SignalSet();
}
