/*
 * Starts and stops a Unit program with the run switch and brings its results back to the
 * component. OnCreateBlock ties the control's event to FetchResult, which reads into m_incoming
 * and copies to m_block only what passes the checks. OnResult therefore sees accepted data only.
 */
#include "components/network/common/unitfrontend.h"

#include <algorithm>
#include <utility>

#include "framework/glue/module.h"

ORV_BEGIN_MEMBERS(CUnitFrontEnd, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CUnitFrontEnd::CUnitFrontEnd(const orv::kit::Shape& shape, const Program& program)
    : COrvBasicOle(shape),
      m_unit([this] { SendFields(); }),
      m_program(program),
      m_block(program.resultFloats),
      m_incoming(program.resultFloats) {
    m_unit.m_programName = program.name;
}

CUnitFrontEnd::~CUnitFrontEnd() = default;

void CUnitFrontEnd::AboutBox() { orv::glue::showAboutBox(); }

int CUnitFrontEnd::OnCreateBlock() {
    m_unit.m_pParent = this;
    // A result is fetched whichever control id the control was given.
    if (!m_block.empty()) m_unit.SetResultHandler([this](int) { FetchResult(); });
    Setqueue(m_program.queue);
    return 0;
}

CUnitFrontEnd::LRESULT CUnitFrontEnd::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    if (wParam) {
        if (m_unit.StartProgram()) {
            SendParams();
            m_unit.SetRunMode(m_program.runMode);
        }
    } else {
        m_unit.StopProgram();
    }
    return 0;
}

std::size_t CUnitFrontEnd::FloatsNeeded(std::int32_t) const { return m_block.size(); }

void CUnitFrontEnd::OnResult(std::int32_t, std::int32_t, std::span<const float>) {}

void CUnitFrontEnd::FetchResult() {
    if (!m_unit.ControlWindowExists()) {
        if (m_taken) OnResult(m_code, m_selector, m_block);
        return;
    }
    // The selector starts at -1 so that a call which sets none can be told from a result with
    // selector 0.
    std::int32_t code = 0, selector = -1;
    const std::int32_t got =
        m_unit.GetResult(&code, m_incoming.data(), &selector, static_cast<std::int32_t>(m_incoming.size()));
    if (selector < 0) return;  // nothing new
    // A negative count becomes 0, and one above the buffer's size is cut to it.
    const auto count = std::min(static_cast<std::size_t>(std::max(got, 0)), m_incoming.size());
    // In a block of 6 with a selector that needs 1 float, a count of 1 passes and replaces only
    // the first float; the other five keep their older values. A count of 0 is refused.
    if (count < std::min(FloatsNeeded(selector), m_block.size())) return;  // short of what the block needs
    std::copy_n(m_incoming.begin(), count, m_block.begin());
    m_code = code;
    m_selector = selector;
    m_taken = true;
    OnResult(m_code, m_selector, m_block);
}
