#pragma once
// What the drivers on a line of text commands share (the DS360 generator, the
// PSH-3610 supply): the port "COM n" (1 to 100) and its rate as dispatch
// properties, the run cycle started with the driver's own start line at the
// switch to run and stopped at the switch to edit or at close, and the one
// event-log line when the port's device goes away during a run. A driver gives
// its start line, connects its replies to the line and queues its commands.

#include <cstdint>
#include <string>
#include <system_error>

#include "components/instruments/common/comportdevice.h"
#include "components/instruments/common/lineruncycle.h"
#include "framework/orvbasicole.h"

class CLineDriver : public COrvBasicOle {
public:
    static constexpr std::int32_t kMaxPort = 100;

    std::int32_t GetPortNumber() { return m_portNumber; }
    // Held within 1 to 100; an open port is opened again on the new one.
    void SetPortNumber(std::int32_t n);
    std::int32_t GetBaudRate() { return m_baudRate; }
    // A rate the line does not take leaves the one it has.
    void SetBaudRate(std::int32_t rate);

protected:
    // The line: 8 data bits, no parity, one stop bit, lines ended by
    // terminator, at baudRate.
    CLineDriver(const orv::kit::Shape& shape, LineRunCycle::Texts texts, const char* terminator,
                std::int32_t baudRate);
    // A driver's own destructor shuts the cycle down first, while the members
    // its callbacks reach still live.
    ~CLineDriver() override { m_cycle.Shutdown(); }

    void OnClose(std::uint32_t saveOption) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;

    // The line that sets the instrument as the driver's settings say, at the start of a run.
    virtual std::string StartLine() const = 0;
    // A command for the running instrument (nothing outside a run).
    void Queue(std::uint32_t kinds, std::string command);

    CCOMPortDevice m_line;
    LineRunCycle m_cycle;
    std::int32_t m_portNumber = 1;
    std::int32_t m_baudRate;

private:
    void ReportLineGone(std::error_code ec);
};
