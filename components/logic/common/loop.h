#pragma once
// CLoopBlock: what the for and the while loop share. A loop emits a value or a
// pulse into its body, waits for the body's answer and then starts the next
// turn, at once or after a delay. The next turn is never started inside the
// handling of the body's answer: it is posted to the loop's own window (the
// step message) or falls due on the loop's window timer, so a loop of any
// length runs on a flat stack, one turn per message.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "components/logic/common/block.h"

class CLoopBlock : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // The step message: wParam is the loop's own window, lParam the step's number.
    static constexpr orv::win::UINT WM_LOOP_STEP = orv::win::WM_USER + 1;
    // The window timer that waits out a delay.
    static constexpr std::uintptr_t kDelayTimerId = 1;

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void OnClose(std::uint32_t saveOption) override;

    float GetDelay() { return delay_; }
    void SetDelay(float v) {
        delay_ = v;
        SetModifiedFlag();
    }

    // Pins shared by both loops: the break pulse and the end pulse. Each loop
    // declares its start (pin 1), the body's answer (pin 2) and the turn
    // into the body (pin 4) and hands their values to OnStart and OnTurnEnded.
    static constexpr orv::kit::In<orv::kit::Any> kBreak{{.id = 3,
                                                         .name = "Импульс",
                                                         .comment = "Импульс прерывания цикла",
                                                         .type = orv::proto::IN_BOOL,
                                                         .multiLink = true}};
    static constexpr orv::kit::Out<std::int32_t> kEnd{
        {.id = 5, .name = "Импульс", .comment = "Импульс об окончании цикла", .multiLink = true, .hostMark = true}};
    // The shape of both loops with the loop's name and pins.
    static constexpr orv::kit::Shape LoopShape(std::string_view name,
                                               std::span<const orv::kit::PinHandle* const> pins) {
        return {.displayName = name,
                .sides = {.left = true, .right = true, .bottom = true},
                .width = 180,
                .height = 68,
                .version = 0x30000,
                .layout = pins};
    }

protected:
    explicit CLoopBlock(const orv::kit::Shape& shape) : CLogicBlock(shape) {}

    // Starts the next turn after delaySeconds (at once for 0, a negative or a
    // NaN delay): Step() runs then, unless the step was cancelled meanwhile.
    void ScheduleStep(float delaySeconds);
    // Drops a pending step so that it never runs.
    void CancelStep();
    // While the project runs: a start of an idle loop, the body's answer
    // while the loop waits for it, a break pulse (arrays are no values here).
    void OnStart(const orv::kit::Arrival& a);
    void OnTurnEnded(const orv::kit::Arrival& a);
    void OnBreak(const orv::kit::Arrival& a);

    // Whether a value on the start pin starts the loop.
    virtual bool StartsOn(const orv::kit::Arrival&) const { return true; }
    // The loop has started on that value: the first turn goes into the body.
    virtual void Begin(const orv::kit::Arrival& a) = 0;
    // The body answered a turn with that value: whether the loop goes on.
    virtual bool TurnEnded(const orv::kit::Arrival& a) = 0;
    // Sends a turn into the body.
    virtual void SendTurn() = 0;

    // Stops the loop: its state is cleared, a pending step is cancelled and
    // the end pulse goes out.
    void StopLoop();

    float delay_ = 0.0f;    // seconds before each further turn; never negative (a NaN is 0)
    float value_ = 0.0f;    // the loop value
    bool running_ = false;
    bool waiting_ = false;  // for the body's answer

private:
    // The next turn; runs only while the loop still waits for it.
    void Step() {
        if (running_ && waiting_) SendTurn();
    }

    LRESULT OnStepMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    void RunStep(std::uint32_t step);

    std::uint32_t step_ = 0;      // number of the pending step; a new schedule or a cancel moves it on
    bool stepPending_ = false;
};
