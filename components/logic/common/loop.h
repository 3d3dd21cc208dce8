#pragma once
// CLoopBlock: what the for and the while loop share. A loop emits a value or a
// pulse into its body, waits for the body's answer and then starts the next
// turn, at once or after a delay. The next turn is never started inside the
// handling of the body's answer: it is posted to the loop's own window (the
// step message) or falls due on the loop's window timer, so a loop of any
// length runs on a flat stack, one turn per message.

#include <cstdint>
#include <string>

#include "components/logic/common/block.h"

class CLoopBlock : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    // The step message: wParam is the loop's own window, lParam the step's number.
    static constexpr orv::win::UINT WM_LOOP_STEP = orv::win::WM_USER + 1;
    // The window timer that waits out a delay.
    static constexpr std::uintptr_t kDelayTimerId = 1;

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void OnClose(std::uint32_t saveOption) override;

protected:
    // The creation both loops make, up to the pins.
    int CreateLoop(LPARAM createParams, const std::string& name);

    // Starts the next turn after delaySeconds (at once for 0, a negative or a
    // NaN delay): Step() runs then, unless the step was cancelled meanwhile.
    void ScheduleStep(float delaySeconds);
    // Drops a pending step so that it never runs.
    void CancelStep();
    // The next turn; runs only while the loop still waits for it.
    virtual void Step() = 0;

    // Stops the loop: the loop's own state is cleared by the caller through
    // ResetLoop, a pending step is cancelled and the end pulse goes out.
    void StopLoop();
    virtual void ResetLoop() = 0;

    static float NonNegativeDelay(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }

    // Pins shared by both loops.
    static constexpr int kBreakPin = 3;
    static constexpr int kBodyPin = 4;
    static constexpr int kEndPin = 5;

private:
    LRESULT OnStepMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    void RunStep(std::uint32_t step);

    std::uint32_t step_ = 0;      // number of the pending step; a new schedule or a cancel moves it on
    bool stepPending_ = false;
};
