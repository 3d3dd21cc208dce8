/*
 * Ties a line instrument's port and run cycle to the block's life in the program. The constructor
 * sets the line's framing, a switch of the run mode starts or stops the cycle, and closing shuts
 * it down. During a run the cycle's own threads do the writing, so commands are only queued here.
 */
#include "components/instruments/common/linedriver.h"

#include "framework/eventlog.h"

CLineDriver::CLineDriver(const orv::kit::Shape& shape, LineRunCycle::Texts texts, const char* terminator,
                         std::int32_t baudRate)
    : COrvBasicOle(shape), m_cycle(m_line, std::move(texts)), m_baudRate(baudRate) {
    m_line.terminator = terminator;
    short actual = 0;
    m_line.SetParity(0, actual);
    m_line.SetCharacterSize(8, actual);
    m_line.SetStopBits(0, actual);
    m_line.SetBaudRate(m_baudRate, m_baudRate);
    m_cycle.OnLineGone = [this](std::error_code ec) { ReportLineGone(ec); };
}

void CLineDriver::SetPortNumber(std::int32_t n) {
    // 0 becomes 1 and 250 becomes 100.
    m_portNumber = n < 1 ? 1 : (n > kMaxPort ? kMaxPort : n);
    if (m_line.IsOpen()) {
        m_line.Close();
        m_line.portNumber = m_portNumber;
        m_line.Open();
    }
    SetModifiedFlag();
}

void CLineDriver::SetBaudRate(std::int32_t rate) {
    m_line.SetBaudRate(rate, m_baudRate);
    SetModifiedFlag();
}

void CLineDriver::OnClose(std::uint32_t saveOption) {
    m_cycle.Shutdown();
    COrvBasicOle::OnClose(saveOption);
}

auto CLineDriver::OnRunModeChanged(WPARAM wParam, LPARAM lParam) -> LRESULT {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    // A switch to run with m_run clear neither starts nor stops the cycle.
    if (wParam && m_run)
        m_cycle.Start(m_portNumber, StartLine());
    else if (!wParam)
        m_cycle.Stop();
    return 0;
}

void CLineDriver::Queue(std::uint32_t kinds, std::string command) {
    // The run can end just after this check; the cycle checks again under its mutex and then drops
    // the command.
    if (m_cycle.Running()) m_cycle.Queue(kinds, std::move(command));
}

// Runs on the port's thread, at most once a run: the cycle's gone flag stops repeats.
void CLineDriver::ReportLineGone(std::error_code ec) {
    orv::eventlog::Event e;
    e.source = orv::eventlog::kSourceOrv;
    e.type = orv::eventlog::EVENTLOG_WARNING_TYPE;
    e.eventId = orv::eventlog::kEventIdOrv;
    e.strings = {std::string(shape()->displayName) + ": порт COM" + std::to_string(m_portNumber) +
                 " пропал во время работы (" + ec.message() + ")"};
    orv::eventlog::reportEvent(e);
}
