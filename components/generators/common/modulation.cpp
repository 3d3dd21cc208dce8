/*
 * Stores the four numbers of a modulation record in one call, with SignalAllowed() asked before
 * the writes and SignalSet() called after them.
 */
#include "components/generators/common/modulation.h"

ORV_BEGIN_MEMBERS(CModulationGenerator, CWaveGenerator)
ORV_END_MEMBERS()

void CModulationGenerator::SetSignal(float carrier, float modulation, float level, float depth) {
    if (!SignalAllowed()) return;
    m_float[orv::gen::kModCarrier] = carrier;
    m_float[orv::gen::kModFrequency] = modulation;
    m_float[orv::gen::kModLevel] = level;
    m_float[orv::gen::kModDepth] = depth;
    SignalSet();
}
