/*
 * Connects a polled instrument's serial port to its block window and run cycle. The port posts
 * received blocks to the window, OnSerialData passes them to the cycle, and readings come back
 * through the cycle's callbacks. Port number and rate are kept here as well, because each start
 * hands them to the cycle.
 */
#include "components/instruments/common/serialmeter.h"

CSerialMeter::CSerialMeter(const orv::kit::Shape& shape, const orv::kit::Out<float>& reading,
                           std::string stopCommand)
    : COrvBasicOle(shape), cycle_(port_, std::string(shape.displayName)), stopCommand_(std::move(stopCommand)) {
    int actual = baudRate_;
    port_.SetBaudRate(baudRate_, actual);
    // The pin is captured by reference, so it must live as long as the cycle can call this.
    cycle_.onReading = [this, &reading](float v, std::size_t) { Send(reading, v); };
}

CSerialMeter::CSerialMeter(const orv::kit::Shape& shape, std::string stopCommand,
                           orv::instruments::CycleOptions options, std::int32_t baudRate)
    : COrvBasicOle(shape), baudRate_(baudRate), cycle_(port_, std::string(shape.displayName), std::move(options)),
      stopCommand_(std::move(stopCommand)) {
    int actual = baudRate_;
    port_.SetBaudRate(baudRate_, actual);
}

void CSerialMeter::SetPortNumber(std::int32_t v) {
    portNumber_ = v < 1 ? 1 : v > 100 ? 100 : v;
    port_.SetPortNumber(portNumber_);
    SetModifiedFlag();
}

void CSerialMeter::SetBaudRate(std::int32_t v) {
    int actual = baudRate_;
    // An unsupported rate comes back as the port's present one: asked for 12345 while at 9600, the
    // block stores 9600 again.
    port_.SetBaudRate(v, actual);
    baudRate_ = actual;
    SetModifiedFlag();
}

auto CSerialMeter::OnSerialData(WPARAM count, LPARAM block) -> LRESULT {
    cycle_.OnSerialData(count, block);
    return 0;
}

int CSerialMeter::OnCreateBlock() {
    // Received blocks are posted to this window, so the port needs its handle before any reading
    // starts.
    port_.SetOwner(handle());
    return 0;
}

auto CSerialMeter::OnRunModeChanged(WPARAM wParam, LPARAM lParam) -> LRESULT {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    if (wParam != 0)
        cycle_.Start(portNumber_, baudRate_, StartSteps());
    else
        cycle_.Stop(stopCommand_);
    return 0;
}

void CSerialMeter::OnClose(std::uint32_t saveOption) {
    // A close can come in the middle of a run, so the stop command is handed over here too, before
    // the base class closes.
    cycle_.Stop(stopCommand_);
    COrvBasicOle::OnClose(saveOption);
}
