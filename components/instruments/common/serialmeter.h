#pragma once
// What the drivers that poll their instrument for readings share (the
// multimeter, the nanovoltmeter, the PPE-3323, B5-85/1 and MCA 750-3000
// supplies): the port "COM n" (1 to 100) and its rate for their dispatch
// properties, the serial blocks that reach the window, and the run cycle
// started with the driver's own start steps at the switch to run and ended
// with its stop command at the switch to edit or at close; each reading goes
// out on the driver's reading pin, or where the driver's own handlers of the
// cycle's replies put it.

#include <cstdint>
#include <string>

#include "components/instruments/common/serialportlayer.h"
#include "components/instruments/common/serialruncycle.h"
#include "framework/orvbasicole.h"

class CSerialMeter : public COrvBasicOle {
public:
    std::int32_t GetPortNumber() { return portNumber_; }
    // Held within 1 to 100.
    void SetPortNumber(std::int32_t v);
    std::int32_t GetBaudRate() { return baudRate_; }
    // A rate the port does not take leaves the one it has.
    void SetBaudRate(std::int32_t v);
    // A block the port posted to the window (WM_ORV_SERIAL_DATA).
    LRESULT OnSerialData(WPARAM count, LPARAM block);

protected:
    CSerialMeter(const orv::kit::Shape& shape, const orv::kit::Out<float>& reading, std::string stopCommand);
    // A driver that takes the cycle's replies itself (onReading, onReply), at
    // the rate its instrument runs at.
    CSerialMeter(const orv::kit::Shape& shape, std::string stopCommand, orv::instruments::CycleOptions options,
                 std::int32_t baudRate);

    int OnCreateBlock() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void OnClose(std::uint32_t saveOption) override;

    // What sets the instrument as the driver's settings say, at the start of a run.
    virtual orv::instruments::Steps StartSteps() const = 0;

    std::int32_t portNumber_ = 1;
    std::int32_t baudRate_ = 9600;
    SerialPort port_;
    orv::instruments::SerialRunCycle cycle_;

private:
    const std::string stopCommand_;
};
