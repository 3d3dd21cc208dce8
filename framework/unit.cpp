#include "framework/unit.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "framework/modulestate.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using orv::com::Variant;

namespace {

constexpr orv::com::DispId kStopProgram = 1;
constexpr orv::com::DispId kGetResult = 5;
constexpr orv::com::DispId kStartProgram = 7;
constexpr orv::com::DispId kSetParameter = 8;
constexpr orv::com::DispId kSetRunMode = 12;
constexpr orv::com::DispId kSetParameterBuffer = 23;
constexpr orv::com::DispId kSetParameterText = 28;
constexpr int kFirstControlId = 1001;
constexpr std::int64_t kBufferWaitMs = 150;

// Unit controls made so far, per component library (by its module state).
std::mutex g_countMutex;
std::map<const ModuleState*, int>& unitCounts() {
    static auto* m = new std::map<const ModuleState*, int>;
    return *m;
}

std::mutex g_waitMutex;
CUnit::WaitHook& waitHook() {
    static auto* h = new CUnit::WaitHook;
    return *h;
}

void waitMs(std::int64_t ms) {
    CUnit::WaitHook hook;
    {
        std::lock_guard lock(g_waitMutex);
        hook = waitHook();
    }
    if (hook) {
        hook(ms);
        return;
    }
    const std::int64_t until = orv::win::Clock::nowMs() + ms;
    while (!orv::win::Clock::isManual()) {
        const std::int64_t left = until - orv::win::Clock::nowMs();
        if (left <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
}

std::int32_t resultOf(const Variant& v) { return v.to<std::int32_t>().value_or(0); }

}  // namespace

// The sink of the control's events: event 1 arrives as method 1 with the control id first.
class CUnit::Events : public orv::com::Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    explicit Events(CUnit* owner) : m_owner(owner) {}
    void ResultReady(std::int32_t controlId, std::int32_t) {
        if (m_owner && m_owner->m_resultHandler) m_owner->m_resultHandler(controlId);
    }
    CUnit* m_owner;
};

ORV_BEGIN_DISPATCH_MAP(CUnit::Events, orv::com::Dispatch)
ORV_DISP_METHOD(1, "ResultReady", ResultReady)
ORV_END_DISPATCH_MAP()

CUnit::CUnit() : m_events(new Events(this)) {}

CUnit::~CUnit() {
    m_events->m_owner = nullptr;
    if (m_pUnitControl) {
        if (orv::win::isUiThread()) m_pUnitControl->Close();
        m_pUnitControl->unadvise();
        m_pUnitControl.reset();
    }
}

void CUnit::SetWaitHook(WaitHook hook) {
    std::lock_guard lock(g_waitMutex);
    waitHook() = std::move(hook);
}

bool CUnit::ControlWindowExists() const {
    return m_pUnitControl && m_pUnitControl->handle() && orv::win::IsWindow(m_pUnitControl->handle());
}

bool CUnit::CreateUnitControl() {
    if (ControlWindowExists()) return true;
    auto clsid = orv::com::Guid::parse(kUnitControlClsid);
    if (!clsid) return false;
    m_clsid = *clsid;

    // The id comes from the count of the library that made the parent.
    const ModuleState* module = &frameworkModuleState();
    if (auto* control = dynamic_cast<COleControl*>(m_pParent); control && control->moduleStatePointer())
        module = control->moduleStatePointer();
    int count = 0;
    {
        std::lock_guard lock(g_countMutex);
        count = unitCounts()[module]++;
    }
    m_controlId = kFirstControlId + count;

    if (m_pUnitControl) {  // a control whose window has gone: let it go
        m_pUnitControl->Close();
        m_pUnitControl.reset();
    }
    if (!m_pParent || !m_pParent->handle()) return false;
    auto control = createControl(kUnitControlClsid);
    if (!control) return false;
    control->SetClientSite(m_events.get(), m_controlId);
    if (!control->CreateControlWindow(m_pParent->handle(), {0, 0, 0, 0}, m_controlId)) {
        control->unadvise();
        return false;
    }
    control->showWindow(true);
    control->SetEnabled(true);
    m_pUnitControl = control;
    return true;
}

bool CUnit::StartProgram() {
    if (!CreateUnitControl()) return false;
    if (m_pUnitControl) {
        if (ControlWindowExists()) {
            Variant result;
            m_pUnitControl->callMethod(kStartProgram, &result, m_programName);
        }
        return true;
    }
    return false;
}

bool CUnit::StopProgram() {
    if (ControlWindowExists()) {
        Variant result;
        m_pUnitControl->callMethod(kStopProgram, &result);
    }
    return false;
}

bool CUnit::StartStopProgram(int runFlag) {
    if (runFlag == 1) return StartProgram();
    if (runFlag == 0) return StopProgram();
    return false;
}

std::int32_t CUnit::SetParameter(std::int32_t index, double value) {
    if (!ControlWindowExists()) return 0;
    Variant result;
    m_pUnitControl->callMethod(kSetParameter, &result, index, value);
    return resultOf(result);
}

std::int32_t CUnit::SetParameterText(std::int32_t index, const std::string& text, double value) {
    if (!ControlWindowExists()) return 0;
    Variant result;
    m_pUnitControl->callMethod(kSetParameterText, &result, index, text, value);
    return resultOf(result);
}

std::int32_t CUnit::SetParameterBuffer(std::int32_t index, const char* buffer) {
    std::int32_t rc = 0;
    if (ControlWindowExists()) {
        Variant result;
        m_pUnitControl->callMethod(kSetParameterBuffer, &result, index, std::string(buffer ? buffer : ""));
        rc = resultOf(result);
    }
    waitMs(kBufferWaitMs);
    return rc;
}

std::int32_t CUnit::SetRunMode(std::int16_t mode) {
    if (!ControlWindowExists()) return 0;
    Variant result;
    m_pUnitControl->callMethod(kSetRunMode, &result, mode);
    return resultOf(result);
}

std::int32_t CUnit::GetResult(std::int32_t* code, float* value, std::int32_t* index, std::int32_t capacity) {
    if (index) *index = -1;
    if (!ControlWindowExists() || !code || !value || !index) return 0;
    Variant result;
    m_pUnitControl->callMethod(kGetResult, &result, code, orv::com::toIntPtr(value), index, capacity);
    return resultOf(result);
}

// ---- CsetParamS -------------------------------------------------------------------------------------

void CsetParamS::SendParams() {
    if (!HasControl()) return;
    SendFields();
}

void CsetParamS::Send(std::int32_t index, double value) {
    if (ControlWindowExists()) SetParameter(index, value);
}

void CsetParamS::SendOutput(double channel, bool outputOn, const std::function<void()>& sendParameters) {
    Send(UNIT_PARAM_OUTPUT_CHANNEL, channel);
    if (outputOn) {
        if (sendParameters) sendParameters();
        Send(UNIT_PARAM_APPLY, 0);
        Send(UNIT_PARAM_START, 0);
    } else {
        Send(UNIT_PARAM_DELETE, 0);
        Send(UNIT_PARAM_STOP, 0);
    }
}
