// The process's meter numbers, kept in a library of their own that is never
// unloaded, so that they outlive the unloading of any meter library.
#include <map>
#include <mutex>
#include <string>

#include "components/meters/common/hostmeter.h"

extern "C" __attribute__((visibility("default"))) std::int32_t orvNextMeterNumber(const char* kind) {
    static std::mutex mutex;
    static auto* counters = new std::map<std::string, std::int32_t>;
    std::lock_guard lock(mutex);
    return (*counters)[kind ? kind : ""]++;
}
