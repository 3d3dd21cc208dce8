#pragma once
// The acoustic modem's one-byte protocol over a DAQ device's UART, through
// the driver library (daqlib.h). Every byte goes in a transfer of at most 70
// calls: a byte that is neither taken nor given within them fails the
// command, as does an echo that is not the byte sent. Each command opens the
// device before and closes it after, and closes only what it opened.
//
// Times are "YYYY-MM-DD hh:mm:ss"; on the line a year is a byte counted
// from 2000. Qt-free.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::modem {

// Calls a byte's transfer may take.
inline constexpr int kTransferCalls = 70;

struct Device {
    int type = 0;
    int number = 0;
    std::string label;  // the device's name, " № " and its DSP serial number
};

// The devices that open: types 0 to 19, numbers 0 to 136 (below 66 up to the
// first that does not open, then 67 to 136 all).
std::vector<Device> ScanDevices();

// A time as the protocol carries it: year from 2000 (0 to 255), the rest as they are.
struct Time {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const Time&) const = default;
};

// Reads "YYYY-MM-DD hh:mm:ss": three pieces at "-", the third two at " ",
// its second three at ":", each number's leading digits. A year of one or
// two digits is 20yy. Nothing when the pieces do not come out so, or a value
// lies outside its range (years 2000 to 2255, months 1 to 12, days 1 to 31,
// hours 0 to 23, minutes and seconds 0 to 59).
std::optional<Time> ParseTime(const std::string& text);
std::string FormatTime(const Time& t);

// The twelve bytes of a read: clock seconds, minutes, hours, a byte of the
// modem's own, day, month, year; surfacing minutes, hours, day, month, year.
using ReadBytes = std::array<std::uint8_t, 12>;
Time ClockOf(const ReadBytes& b);
Time SurfacingOf(const ReadBytes& b);

// The read command; nothing when the device does not open or the modem does
// not answer in full.
std::optional<ReadBytes> Read(const Device& d);

enum class SetResult { NotOpened, Done, Failed };
// The set command: the clock's part when a clock is given (its seconds are
// not sent), then the surfacing time's.
SetResult Set(const Device& d, const std::optional<Time>& clock, const Time& surfacing);

// Sleep ('E', one byte back) and the modem's reset; false when the device
// does not open.
bool Sleep(const Device& d);
bool Reset(const Device& d);
// Connects the UART to the modem or away from it.
void SwitchUart(const Device& d, bool on);

}  // namespace orv::modem
