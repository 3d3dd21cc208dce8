#pragma once
// The acoustic modem on a stand device's UART, as its driver library
// (platform/daqlib: DqWriteUART, DqReadFromUART, DqSwitchUART, DqResetAM)
// reaches it. It speaks one-byte commands:
//
//   'R'  read: it answers 'R', then sends twelve bytes one at a time, each
//        after the host sent the one before back to it: clock seconds,
//        minutes, hours, the fourth byte of the last set (1 at first), day,
//        month, year from 2000; surfacing minutes, hours, day, month, year
//        from 2000. A byte sent back wrong ends the exchange and counts as
//        the next command.
//   'S'  set the clock: it answers 'S' and echoes the next seven bytes:
//        minutes, hours, a fourth byte, day, month, year from 2000, 'S';
//        after the last its clock is that time at second 0.
//   'A'  set the surfacing time: 'A', then five bytes echoed: minutes,
//        hours, day, month, year from 2000.
//   'E'  sleep: it answers 'E' and takes nothing more until it is reset.
//   anything else in between is ignored.
//
// A set to a time that is no real day leaves that time as it was. Its clock
// runs with the stand's clock. Opening the device drops an exchange the host
// left half done; a reset (DqResetAM) also wakes it and drops what it had not
// sent. Switched off the UART (DqSwitchUART 0), the modem hears and says
// nothing. Its faults (driverconfig.h) bend what it sends. Not thread-safe:
// the stand's lock guards it.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/dataserver/driverconfig.h"

namespace orv::dataserver {

// Seconds since 1970 of a time (UTC, no leap seconds), and back.
std::int64_t ModemEpochSeconds(const ModemTime& t);
ModemTime ModemTimeAt(std::int64_t epochSeconds);

class AcousticModem {
public:
    // wallStart: seconds since 1970 at the stand's second 0, the clock's
    // time there when the configuration gives none.
    AcousticModem(const ModemConfig& config, std::int64_t wallStart);

    void Opened();
    void Restart();
    void Connect(bool on) { connected_ = on; }
    bool connected() const { return connected_; }
    bool asleep() const { return asleep_; }

    // A byte the host sent, at the stand's second now.
    void Take(std::uint8_t byte, double now);
    // Moves up to room bytes the modem sent into out; how many.
    std::size_t Give(std::uint8_t* out, std::size_t room);

    ModemTime Clock(double now) const;
    const ModemTime& Surfacing() const { return surfacing_; }

private:
    enum class State { Idle, Reading, SettingClock, SettingSurfacing };
    void Command(std::uint8_t byte, double now);
    void Send(std::uint8_t byte);
    // A byte of a set echoed and kept; true once the set's count of them is in.
    bool Collect(std::uint8_t byte, int count);
    std::uint8_t NoiseByte();

    ModemConfig config_;
    std::int64_t clockBase_ = 0;  // the clock's time at the stand's second clockAt_
    double clockAt_ = 0;
    std::uint8_t fourth_ = 1;
    ModemTime surfacing_;
    State state_ = State::Idle;
    std::uint8_t exchange_[kModemExchangeBytes] = {};
    int position_ = 0;   // bytes of the exchange sent (reading) or taken (setting)
    int sentInExchange_ = 0;
    bool asleep_ = false;
    bool connected_ = true;
    std::uint32_t noise_;
    std::deque<std::uint8_t> out_;
};

}  // namespace orv::dataserver
