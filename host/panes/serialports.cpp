#include "host/panes/serialports.h"

#include <filesystem>
#include <fstream>

#include "platform/serial/portmap.h"

namespace orv::panes {

std::vector<std::string> ListSerialPorts(const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> ports;
    const orv::serial::SerialPortMap map;
    for (int n = 1; n <= 9; ++n) {
        if (map.HasEntry(n)) {
            if (orv::serial::IsCharacterDevice(map.Device(n))) ports.push_back("COM" + std::to_string(n));
            continue;
        }
        const fs::path tty = fs::path(sysRoot) / "class" / "tty" / ("ttyS" + std::to_string(n - 1));
        std::error_code ec;
        if (!fs::exists(tty / "device", ec)) continue;
        std::ifstream type(tty / "type");
        int uart = -1;
        if (type && (type >> uart) && uart == 0) continue;
        ports.push_back("COM" + std::to_string(n));
    }
    return ports;
}

}  // namespace orv::panes
