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

public:
    // The step message: wParam is the loop's own window, lParam the step's number.
    static constexpr orv::win::UINT WM_LOOP_STEP = orv::win::WM_USER + 1;
    // The window timer that waits out a delay.
    static constexpr std::uintptr_t kDelayTimerId = 1;

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void OnClose(std::uint32_t saveOption) override;
    // While the project runs: a start on pin 1 of an idle loop, the body's
    // answer on pin 2 while the loop waits for it, a break pulse on pin 3.
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;

    float GetDelay() { return delay_; }
    void SetDelay(float v) {
        delay_ = NonNegativeDelay(v);
        SetModifiedFlag();
    }

    // Pins shared by both loops.
    static constexpr int kBreakPin = 3;
    static constexpr int kBodyPin = 4;
    static constexpr int kEndPin = 5;
    static constexpr orv::kit::PinSpec kBreak{.id = kBreakPin, .name = "Импульс",
                                              .comment = "Импульс прерывания цикла", .x = 0, .y = 0.75f,
                                              .direction = orv::proto::PIN_INPUT, .type = orv::proto::IN_BOOL,
                                              .value = orv::proto::VALUE_INT, .multiLink = true};
    static constexpr orv::kit::PinSpec kEnd{.id = kEndPin, .name = "Импульс",
                                            .comment = "Импульс об окончании цикла", .x = 1, .y = 2.0f / 3,
                                            .direction = orv::proto::PIN_OUTPUT, .type = orv::proto::OUT_BOOL,
                                            .value = orv::proto::VALUE_INT, .multiLink = true, .hostMark = true};
    // The shape of both loops with the loop's name and pins.
    static constexpr orv::kit::Shape LoopShape(std::string_view name, std::span<const orv::kit::PinSpec> pins) {
        return {.displayName = name,
                .sides = {.left = true, .right = true, .bottom = true},
                .width = 180,
                .height = 68,
                .version = 0x30000,
                .pins = pins};
    }

protected:
    explicit CLoopBlock(const orv::kit::Shape& shape) : CLogicBlock(shape) {}

    // Starts the next turn after delaySeconds (at once for 0, a negative or a
    // NaN delay): Step() runs then, unless the step was cancelled meanwhile.
    void ScheduleStep(float delaySeconds);
    // Drops a pending step so that it never runs.
    void CancelStep();
    // Whether a value on pin 1 starts the loop.
    virtual bool StartsOn(std::int32_t, std::int32_t) const { return true; }
    // The loop has started on that value: the first turn goes into the body.
    virtual void Begin(std::int32_t value, std::int32_t valueType, const std::string& text) = 0;
    // The body answered a turn with that value: whether the loop goes on.
    virtual bool TurnEnded(std::int32_t value, std::int32_t valueType, const std::string& text) = 0;
    // Sends a turn into the body.
    virtual void SendTurn() = 0;

    // Stops the loop: its state is cleared, a pending step is cancelled and
    // the end pulse goes out.
    void StopLoop();

    static float NonNegativeDelay(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }

    float delay_ = 0.0f;    // seconds before each further turn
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
