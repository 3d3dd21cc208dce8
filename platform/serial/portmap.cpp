/*
 * Turns a port number into a device path, where an entry in the settings store wins over the
 * built-in name, and tests whether a path leads to a character device.
 */
#include "platform/serial/portmap.h"

#include <sys/stat.h>

namespace orv::serial {

std::string SerialPortMap::EntryName(int n) { return "COM" + std::to_string(n); }

std::string SerialPortMap::BuiltInDevice(int n) {
    // Guards the subtraction below: COM1 gives /dev/ttyS0, and 0 would otherwise give /dev/ttyS-1.
    if (n < 1) return {};
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::string SerialPortMap::Device(int n) const {
    if (n < 1) return {};
    return profile_.getString(kSection, EntryName(n), BuiltInDevice(n));
}

bool SerialPortMap::HasEntry(int n) const {
    if (n < 1) return false;
    // An absent entry reads as its default whatever the default: ask with two.
    return profile_.getString(kSection, EntryName(n), "\x01") != "\x01" ||
           profile_.getString(kSection, EntryName(n), "\x02") != "\x02";
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace orv::serial
