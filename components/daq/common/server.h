#pragma once
// What the DAQ device components ask of the data server about a device:
// which of its channels carries a converter input, and where the device
// stands in the server's own device list.

#include <optional>
#include <string>

class CDSRV;

namespace orv::daq {

// The name of the n-th (from 1) data-server channel carried by the device of
// that type and number, walking the server's channels in order; none when
// the device has fewer channels (or the Server control has no window).
std::optional<std::string> NthDeviceChannel(CDSRV& server, int type, int number, int n);

// The position of the device of that type and number in the server's device
// list: its devices in the order their channels first appear, as the host
// lists them for its clients. -1 when the server carries no channel of it.
int ServerDevicePosition(CDSRV& server, int type, int number);

}  // namespace orv::daq
