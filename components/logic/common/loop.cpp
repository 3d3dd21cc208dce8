#include "components/logic/common/loop.h"

#include <cmath>

#include "platform/win/window.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CLoopBlock, CLogicBlock)
ORV_ON_MESSAGE(CLoopBlock::WM_LOOP_STEP, &CLoopBlock::OnStepMessage)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CLoopBlock::OnTimerMessage)
ORV_END_MESSAGE_MAP()

void CLoopBlock::ScheduleStep(float delaySeconds) {
    CancelStep();
    stepPending_ = true;
    const double ms = std::isnan(delaySeconds) ? 0.0 : std::trunc(static_cast<double>(delaySeconds) * 1000.0);
    if (ms >= 1.0) {
        const double bounded = ms > 2147483647.0 ? 2147483647.0 : ms;
        orv::win::SetTimer(handle(), kDelayTimerId, static_cast<orv::win::UINT>(bounded));
    } else {
        orv::win::PostMessage(handle(), WM_LOOP_STEP, static_cast<WPARAM>(handle()), static_cast<LPARAM>(step_));
    }
}

void CLoopBlock::CancelStep() {
    if (stepPending_) orv::win::KillTimer(handle(), kDelayTimerId);
    stepPending_ = false;
    ++step_;  // a step message already posted no longer matches
}

void CLoopBlock::RunStep(std::uint32_t step) {
    if (!stepPending_ || step != step_) return;
    stepPending_ = false;
    Step();
}

orv::win::LRESULT CLoopBlock::OnStepMessage(WPARAM wParam, LPARAM lParam) {
    if (static_cast<HWND>(wParam) == handle()) RunStep(static_cast<std::uint32_t>(lParam));
    return 0;
}

orv::win::LRESULT CLoopBlock::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id != kDelayTimerId) return OnTimer(id, lParam);
    orv::win::KillTimer(handle(), kDelayTimerId);
    RunStep(step_);
    return 0;
}

std::int32_t CLoopBlock::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                     std::int32_t value, std::int32_t valueType) {
    if (Running()) {
        if (pinId == 1 && !running_) {
            if (StartsOn(value, valueType)) {
                running_ = true;
                waiting_ = true;
                Begin(value, valueType, text);
            }
        } else if (pinId == 2 && waiting_) {
            waiting_ = false;
            if (TurnEnded(value, valueType, text)) {
                waiting_ = true;
                ScheduleStep(delay_);
            } else {
                running_ = false;
                SendInt(kEndPin, 1);
            }
        } else if (pinId == kBreakPin && value != 0) {
            StopLoop();
        }
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

void CLoopBlock::StopLoop() {
    value_ = 0.0f;
    running_ = false;
    waiting_ = false;
    CancelStep();
    SendInt(kEndPin, 1);
}

orv::win::LRESULT CLoopBlock::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    StopLoop();
    return 0;
}

void CLoopBlock::OnClose(std::uint32_t saveOption) {
    CancelStep();
    COrvBasicOle::OnClose(saveOption);
}
