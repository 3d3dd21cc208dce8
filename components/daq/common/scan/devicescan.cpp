/*
 * Walks type codes and device numbers through the driver, lets a callback decide whether each
 * opened device stays open, and builds display names for open devices.
 */
#include "components/daq/common/scan/devicescan.h"

#include "platform/daqlib/daqlib.h"
#include "platform/text/cp1251.h"

namespace orv::daq {

std::vector<int> TypeCodes(int first, int last) {
    std::vector<int> types;
    for (int type = first; type <= last; ++type) types.push_back(type);
    return types;
}

void ForEachDevice(const DeviceRange& range, const std::function<bool(int type, int number)>& found) {
    for (const int type : range.types) {
        for (int number = 0; number <= range.lastNumber; ++number) {
            if (DqOpen(type, number) != DQ_OK) {
                // The loop's increment completes the jump: with denseUntil 67, a failure at 3 sets
                // 66 and 67 is tried next.
                if (number + 1 < range.denseUntil) number = range.denseUntil - 1;
                continue;
            }
            if (!found(type, number)) DqClose(type, number);
        }
    }
}

std::string DeviceName(int type, int number, std::string_view separator) {
    // Zeroed beforehand, so an unanswered query yields an empty name or serial 0.
    char name[16] = {};
    int serial = 0;
    DqGetNameDevice(type, number, name, sizeof name);
    DqGetSerialNumberDSP(type, number, &serial);
    return orv::ansi::FromAnsi(name) + std::string(separator) + std::to_string(serial);
}

}  // namespace orv::daq
