/*
 * Ties a control to a program running in a unit: the switch to run starts the program, and the
 * results it announces are fetched and passed to OnResult. OnCreateBlock sets up the handler that
 * leads to FetchResult. The hooks OnProgramStarted and OnProgramLeft follow the program's state,
 * the latter after a failed start as well as after a stop.
 */
#include "components/instruments/common/unitinstrument.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/glue/module.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CUnitInstrument, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CUnitInstrument::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CUnitInstrument, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CUnitInstrument::CUnitInstrument(const orv::kit::Shape& shape, std::string program, std::int32_t queue,
                                 std::size_t resultFloats)
    : COrvBasicOle(shape), m_unit([this] { SendFields(); }), m_queue(queue), m_block(resultFloats) {
    m_unit.m_programName = std::move(program);
}

CUnitInstrument::~CUnitInstrument() = default;

void CUnitInstrument::AboutBox() { orv::glue::showAboutBox(); }

int CUnitInstrument::OnCreateBlock() {
    m_unit.m_pParent = this;
    // A result is fetched whichever control id the control was given.
    m_unit.SetResultHandler([this](int) { FetchResult(); });
    if (m_queue) Setqueue(m_queue);
    return 0;
}

CUnitInstrument::LRESULT CUnitInstrument::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    if (wParam) {
        if (m_unit.StartProgram())
            OnProgramStarted();
        else
            OnProgramLeft();
    } else {
        m_unit.StopProgram();
        OnProgramLeft();
    }
    return 0;
}

void CUnitInstrument::OnProgramStarted() {
    SendParams();
    m_unit.SetRunMode(0);
}

// An integer INT_MIN, text that does not parse as a number and a decoded value that is not finite
// all give nothing, so the text "abc" cannot pass as a setting whatever decoded holds.
std::optional<float> CUnitInstrument::SettingOf(float decoded, const orv::kit::Arrival& a) {
    if (a.valueType == VALUE_INT && a.value == INT_MIN) return std::nullopt;
    if (isTextValueType(a.valueType) && !ParseFloat(a.text())) return std::nullopt;
    if (!std::isfinite(decoded)) return std::nullopt;
    return decoded;
}

void CUnitInstrument::SetOwnTimer(std::uintptr_t id, unsigned ms) { orv::win::SetTimer(handle(), id, ms); }

void CUnitInstrument::KillOwnTimer(std::uintptr_t id) { orv::win::KillTimer(handle(), id); }

CUnitInstrument::LRESULT CUnitInstrument::OnTimerMessage(WPARAM id, LPARAM lParam) {
    // The channel timer is kept from OnOwnTimer, but every timer goes on to the base class.
    if (id != kChannelTimerId) OnOwnTimer(id);
    return COrvBasicOle::OnTimer(id, lParam);
}

void CUnitInstrument::FetchResult() {
    if (!m_unit.ControlWindowExists() || m_block.empty()) return;
    std::int32_t code = 0, selector = -1;
    const std::int32_t got =
        m_unit.GetResult(&code, m_block.data(), &selector, static_cast<std::int32_t>(m_block.size()));
    if (got <= 0) return;
    // The count is cut to the buffer: 40 reported for a block of 16 gives a span of 16. The span
    // points into m_block, which the next fetch uses again.
    const auto n = std::min(static_cast<std::size_t>(got), m_block.size());
    OnResult(std::span<const float>(m_block.data(), n));
}
