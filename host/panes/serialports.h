#pragma once
// The serial ports the property pane offers, found without opening them:
// opening a port (even only to test it) can reset the device behind it and
// takes it away from a driver that is using it.

#include <string>
#include <vector>

namespace orv::panes {

// "COM1" to "COM9", each when its port exists. COMn is the device the
// settings store's "Ports" entry names (the COM-port map), which exists when
// it is a character device; without an entry it is the kernel's serial port
// ttyS(n-1), which exists when the kernel registered a device for it and,
// where the port reports its UART type, that type is not 0 (no UART). Only
// the kernel's descriptions under sysRoot are read; no port is opened.
std::vector<std::string> ListSerialPorts(const std::string& sysRoot = "/sys");

}  // namespace orv::panes
