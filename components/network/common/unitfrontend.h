#pragma once
// CUnitFrontEnd: a component that fronts a program of its own Unit control
// (the telemetry of the installation's units and the data links). It holds a
// few settings, hands them to its program as numbered parameters and, where
// the program reports, spreads the program's results over its outputs.
//
// What the members share:
//   - the run switch: the run start creates the Unit control when needed and
//     starts the program; when that succeeds the whole parameter set goes
//     (SendFields) and then the member's run mode; the edit switch stops the
//     program (the control stays, so settings still reach it);
//   - the parameter set: SendParams sends it once the control exists,
//     running or not; Param sends one index (only while the control's window
//     exists);
//   - the result block (a member with a block size): the control's event 1
//     fetches the program's newest result into a block of that many floats,
//     never more; a result with fewer floats than the member reads for its
//     selector (FloatsNeeded) is refused and the block stays as it was; the
//     member then spreads the block (OnResult). Without the control's window
//     the block last taken is spread again.
//
// Values go out with the component's identifier as their accompanying text
// (the kit's Send). Everything runs on the component's window thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/unit.h"

// An output of a front-end: it takes many links and the host keeps its mark
// (flags A and B), on the right edge at y.
constexpr orv::kit::Pin MarkedOutput(int id, std::string_view name, std::string_view comment, float y) {
    return {.id = id, .name = name, .comment = comment, .x = 1, .y = y, .multiLink = true, .hostMark = true};
}

class CUnitFrontEnd : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    struct Program {
        const char* name;           // the Unit program
        std::int32_t queue;         // the component's place in the run order
        std::int16_t runMode;       // sent after the parameters at the run start
        std::size_t resultFloats;   // the result block; 0: the program's results are not fetched
    };

    CUnitFrontEnd(const orv::kit::Shape& shape, const Program& program);
    ~CUnitFrontEnd() override;

    int OnCreateBlock() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void AboutBox();

    // The control and the program the component drives.
    CsetParamS& Unit() { return m_unit; }

    // The two texts of a setting with two choices: the first text stands for
    // 0 (and only that exact text sets it), any other text sets 1.
    struct Choices {
        std::string_view zero;
        std::string_view other;
        std::string Text(std::int32_t v) const { return std::string(v != 0 ? other : zero); }
        std::int32_t Value(const std::string& text) const { return text == zero ? 0 : 1; }
    };
    // The mode of a unit or a link: "Обычный" (0) or "Проверка" (1).
    static constexpr Choices kModes{"Обычный", "Проверка"};

protected:
    // The member's parameters in its index order (Param for each).
    virtual void SendFields() {}
    // How many floats of the block the member reads for that selector: a
    // result with fewer is refused. By default the whole block.
    virtual std::size_t FloatsNeeded(std::int32_t selector) const;
    // The block of a result taken (its first resultFloats floats) and the
    // result's code and selector.
    virtual void OnResult(std::int32_t code, std::int32_t selector, std::span<const float> block);

    // One parameter, while the control's window exists.
    void Param(std::int32_t index, double value) { m_unit.Param(index, value); }
    // The whole set, once the control exists (running or not).
    void SendParams() { m_unit.SendParams(); }
    // The same, only while the project runs.
    void ParamWhileRunning(std::int32_t index, double value) {
        if (Running()) Param(index, value);
    }
    void SendParamsWhileRunning() {
        if (Running()) SendParams();
    }

private:

    void FetchResult();

    CParamSet m_unit;
    Program m_program;
    std::vector<float> m_block;     // the block last taken
    std::vector<float> m_incoming;  // where a result lands before it is taken
    std::int32_t m_code = 0;
    std::int32_t m_selector = 0;
    bool m_taken = false;           // a block was taken since the component was made
};
