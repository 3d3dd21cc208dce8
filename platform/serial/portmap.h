#pragma once
// Which device file is the port "COM n": the settings store's section "Ports",
// entry "COMn", names it; without an entry it is the system's n-th built-in
// serial port, /dev/ttyS(n-1). A "Ports" entry may name any terminal: a USB
// adapter (/dev/ttyUSB0), a stable name (/dev/serial/by-id/...) or the
// pseudo-terminal of a simulated instrument (corvane-ptysim).

#include <string>

#include "platform/registry/store.h"

namespace orv::serial {

class SerialPortMap {
public:
    static constexpr const char* kSection = "Ports";

    explicit SerialPortMap(orv::registry::Profile profile = orv::registry::Profile()) : profile_(profile) {}

    // The device of COM n; empty for a number below 1, which names no port.
    std::string Device(int n) const;
    // Whether the settings store names a device for COM n.
    bool HasEntry(int n) const;
    // The entry's name: "COM" followed by n in decimal.
    static std::string EntryName(int n);
    // The system's n-th built-in serial port.
    static std::string BuiltInDevice(int n);

private:
    orv::registry::Profile profile_;
};

// Whether the path names a character device, as a terminal is (looked at
// without opening it: a regular file, a FIFO or a folder named as a port is
// never opened).
bool IsCharacterDevice(const std::string& path);

}  // namespace orv::serial
