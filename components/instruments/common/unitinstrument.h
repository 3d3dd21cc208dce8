#pragma once
// CUnitInstrument: a bench instrument served by a program of the component's
// own Unit control. The component hands its settings to the program as
// numbered parameters and puts the program's results on its outputs; the
// command set of the instrument lives in the program.
//
// What the members share:
//   - the run switch: the run start creates the Unit control when needed and
//     starts the program; when that succeeds the member's start sequence runs
//     (OnProgramStarted); the edit switch stops the program, and a failed
//     start or a stop tells the member (OnProgramLeft), which marks its
//     settings to be sent again at the next start;
//   - the parameter set: the member sends its fields in SendFields, in its
//     index order; SendParams does nothing until the control exists;
//   - results: the control's event 1 fetches the program's newest block of
//     at most resultFloats floats and hands the member the floats the program
//     gave (never more than the block holds) in OnResult.
//
// Everything runs on the component's window thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/unit.h"

class CUnitInstrument : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    // queue 0 leaves the component's place in the run order as the framework has it.
    CUnitInstrument(const orv::kit::Shape& shape, std::string program, std::int32_t queue, std::size_t resultFloats);
    ~CUnitInstrument() override;

    int OnCreateBlock() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void AboutBox();

    // The control and program the component drives.
    CsetParamS& Unit() { return m_unit; }

    // A setting that arrived on a pin, or nothing when it is no number: a
    // NaN, an infinity, the integer that stands for no value (INT_MIN) or a
    // text that does not begin with a number.
    static std::optional<float> SettingOf(float decoded, const orv::kit::Arrival& a);

protected:
    // The member's fields in its index order (Param for each); called only
    // while the control exists.
    virtual void SendFields() {}
    // After a successful program start: by default the whole set, then run mode 0.
    virtual void OnProgramStarted();
    // The program was stopped, or did not start.
    virtual void OnProgramLeft() {}
    // The floats of one result, at most the block's size.
    virtual void OnResult(std::span<const float> values) = 0;
    // A window timer of the member's own.
    virtual void OnOwnTimer(std::uintptr_t) {}

    void Param(std::int32_t index, double value) { m_unit.Param(index, value); }
    void SendParams() { m_unit.SendParams(); }
    void SetOwnTimer(std::uintptr_t id, unsigned ms);
    void KillOwnTimer(std::uintptr_t id);

private:

    ORV_DECLARE_MESSAGE_MAP()
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    void FetchResult();

    CParamSet m_unit;
    std::int32_t m_queue;
    std::vector<float> m_block;
};
