#include "components/logic/common/loop.h"

#include <cmath>

#include "platform/win/window.h"

using namespace orv::proto;

ORV_BEGIN_MEMBERS(CLoopBlock, CLogicBlock)
ORV_ON(kBreak, OnBreak)
ORV_END_MEMBERS()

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

void CLoopBlock::OnStart(const orv::kit::Arrival& a) {
    if (!Running() || a.array || running_ || !StartsOn(a)) return;
    running_ = true;
    waiting_ = true;
    Begin(a);
}

void CLoopBlock::OnTurnEnded(const orv::kit::Arrival& a) {
    if (!Running() || a.array || !waiting_) return;
    waiting_ = false;
    if (TurnEnded(a)) {
        waiting_ = true;
        ScheduleStep(delay_);
    } else {
        running_ = false;
        Send(kEnd, 1);
    }
}

void CLoopBlock::OnBreak(const orv::kit::Arrival& a) {
    if (Running() && !a.array && a.value != 0) StopLoop();
}

void CLoopBlock::StopLoop() {
    value_ = 0.0f;
    running_ = false;
    waiting_ = false;
    CancelStep();
    Send(kEnd, 1);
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
