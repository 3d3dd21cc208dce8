#pragma once
// CSelfTestTelemetry: the telemetry of a unit that tests itself (BRT, PKiN).
// Its program takes the port, the working mode, the parameter under test and
// the mode (indices 0 to 3) and reports by selector: 0 the control of the
// parameter under test (value 0: within tolerance while above -1), 1 the six
// memory tests. A member gives its pins and may add settings (from index 4)
// and what other selectors mean.

#include <cstdint>
#include <span>
#include <string>

#include "components/network/common/unitfrontend.h"

class CSelfTestTelemetry : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::size_t kMemoryTests = 6;
    struct Outputs {
        const orv::kit::Out<float>* memory[kMemoryTests];  // values 0 to 5 of selector 1
        const orv::kit::Out<std::int32_t>* control;        // selector 0
    };

    CSelfTestTelemetry(const orv::kit::Shape& shape, const char* program, const Outputs& outputs);

    std::string GetMode() { return kModes.Text(m_mode); }
    void SetMode(const std::string& text);

    std::int32_t m_port = 1;
    std::int32_t m_workingMode = 0;
    std::int32_t m_control = 0;
    std::int32_t m_mode = 0;  // 0 normal, 1 test

protected:
    void SendFields() override;
    std::size_t FloatsNeeded(std::int32_t selector) const override;
    void OnResult(std::int32_t code, std::int32_t selector, std::span<const float> block) override;
    // A selector other than 0 and 1 (by default the memory tests again).
    virtual void OnOtherSelector(std::span<const float> block) { SendMemoryTests(block); }
    virtual std::size_t FloatsOfOtherSelector() const { return kMemoryTests; }
    void SendMemoryTests(std::span<const float> block);

    void OnPortChanged() { SendParams(); }
    void OnControlChanged() { ParamWhileRunning(2, m_control); }
    // The inputs carry no behaviour of their own.
    void OnInput(float) {}
    void OnSwitch(std::int32_t) {}

private:
    Outputs m_outputs;
};
