#pragma once
// The one probe of the DAQ devices present through the driver library
// (daqlib.h), for every component that looks for devices, over the range its
// family looks in. Needs neither the framework nor Qt.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::daq {

// The devices a component looks for: type codes in the order they are
// probed, numbers 0 to lastNumber of each. Below denseUntil the numbers of a
// type run without gaps: the first that does not open ends them and the
// probe goes on at denseUntil, from where every number is tried (a
// denseUntil past lastNumber: the first gap ends the type).
struct DeviceRange {
    std::vector<int> types;
    int lastNumber = 136;
    int denseUntil = 67;
};

// Every type code from first to last, in order.
std::vector<int> TypeCodes(int first, int last);

// Opens each device of the range in turn and hands each that opens to found
// with its type and number: one found returns false for is closed again, one
// it returns true for stays open for the caller.
void ForEachDevice(const DeviceRange& range, const std::function<bool(int type, int number)>& found);

// The records read (read(type, number), the device open) of every device of the range, in order.
template <class Read>
auto ProbeDevices(const DeviceRange& range, Read read) {
    std::vector<decltype(read(0, 0))> found;
    ForEachDevice(range, [&](int type, int number) {
        found.push_back(read(type, number));
        return false;
    });
    return found;
}

// An open device's name and its DSP serial number joined by separator (" №", " № ").
std::string DeviceName(int type, int number, std::string_view separator);

}  // namespace orv::daq
