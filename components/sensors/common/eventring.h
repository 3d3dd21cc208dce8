#pragma once
// The event sensors' side of the data server's event memory
// "MyEventChannelsS0" (platform/dataserver/sensormemory.h): opening it,
// finding a sensor's block by its converter's serial and its node, and
// reading its events by number while the server writes them.
//
// An event is taken only whole: the record's number must name the event
// both before and after its copy, so a record the server rewrites meanwhile
// is never taken. A block whose events would carry more values than a
// record holds is never used.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataserver/sensormemory.h"

namespace orv::sensors {

class EventMemory {
public:
    // Opens the data server's event memory under the process's prefix,
    // starting the embedded data server first when it does not exist yet.
    // Null (and *error set) when it cannot be opened.
    static std::unique_ptr<EventMemory> open(std::string* error = nullptr);
    static std::unique_ptr<EventMemory> openNamed(const std::string& name, std::string* error = nullptr);
    ~EventMemory();

    // The ring. Each look checks that the memory still has its size: one
    // that another program cut short is dropped (with a line in the log) and
    // reads as empty from then on.
    const EventChannelRing& ring() const;

    struct Impl;

private:
    explicit EventMemory(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    mutable std::atomic<const EventChannelRing*> ring_{nullptr};
};

// One event as it was copied out of the ring.
struct EventRecord {
    std::int64_t number = 0;
    std::int32_t seconds = 0;  // since 1970-01-01 00:00 UTC
    std::int32_t micro = 0;
    int valueCount = 0;        // the block's m
    std::array<float, kMaxEventValues> values{};
};

// The block of the sensor at that node of the converter with that serial:
// the converter is the first entry of the converter table with the serial
// (none for 0), the block the first in use with that converter and node
// whose values fit a record. Null when there is none.
const EventChannelBlock* FindEventBlock(const SensorSharedMemory& memory, const EventChannelRing& ring,
                                        std::int32_t converterSerial, std::int32_t node);

// The newest event's number (0 while there is none).
std::int64_t NewestEvent(const EventChannelBlock& block);

// Copies event k when the ring holds it whole.
bool ReadEvent(const EventChannelBlock& block, std::int64_t k, EventRecord& out);

// Appends the events from..to that the ring holds whole, in order.
void ReadEvents(const EventChannelBlock& block, std::int64_t from, std::int64_t to, std::vector<EventRecord>& out);

// "%Y_%m_%d %H_%M_%S" of the local time of the whole seconds, then a blank
// and the microseconds as a fraction of a second with six decimals.
std::string EventTimeText(std::int64_t seconds, double fraction);

}  // namespace orv::sensors
