/*
 * Passes a self-testing unit's settings to its program and sorts the results onto output pins by
 * selector. The base asks FloatsNeeded before it calls OnResult, so the two must agree on every
 * selector. A count set too low would let floats of an earlier result go out as new ones.
 */
#include "components/network/common/selftesttelemetry.h"

// Both modes go under one stored name, the working mode first.
ORV_BEGIN_MEMBERS(CSelfTestTelemetry, CUnitFrontEnd)
ORV_PROP_NOTIFY(1, "COMPort", m_port, "Номер порта", OnPortChanged, .since = 0x10000)
ORV_KEPT(m_workingMode, "Режим работы", .since = 0x10000)
ORV_PROP_NOTIFY(2, "Control", m_control, "Проверяемый параметр", OnControlChanged, .since = 0x10000)
ORV_PROP_EX(3, "Mode", GetMode, SetMode, m_mode, "Режим работы", .since = 0x10001)
ORV_END_MEMBERS()

CSelfTestTelemetry::CSelfTestTelemetry(const orv::kit::Shape& shape, const char* program, const Outputs& outputs)
    : CUnitFrontEnd(shape, {.name = program, .queue = 1, .runMode = 1, .resultFloats = kMemoryTests}),
      m_outputs(outputs) {}

// While the project is stopped only the member changes; the next run start sends it through
// SendFields.
void CSelfTestTelemetry::SetMode(const std::string& text) {
    m_mode = kModes.Value(text);
    SetModifiedFlag();
    ParamWhileRunning(3, m_mode);
}

void CSelfTestTelemetry::SendFields() {
    Param(0, m_port);
    Param(1, m_workingMode);
    Param(2, m_control);
    Param(3, m_mode);
}

std::size_t CSelfTestTelemetry::FloatsNeeded(std::int32_t selector) const {
    if (selector == 0) return 1;
    if (selector == 1) return kMemoryTests;
    return FloatsOfOtherSelector();
}

// For selector 0, a value of -0.5 sends 1, while exactly -1 or a NaN sends 0.
void CSelfTestTelemetry::OnResult(std::int32_t, std::int32_t selector, std::span<const float> block) {
    if (selector == 0)
        Send(*m_outputs.control, block[0] > -1.0f ? 1 : 0);
    else if (selector == 1)
        SendMemoryTests(block);
    else
        OnOtherSelector(block);
}

void CSelfTestTelemetry::SendMemoryTests(std::span<const float> block) {
    for (std::size_t i = 0; i < kMemoryTests; ++i) Send(*m_outputs.memory[i], block[i]);
}
