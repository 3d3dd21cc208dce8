#pragma once
// The sensor-module components' side of the data server's memory "MyDataS0"
// (platform/dataserver/sensormemory.h): opening it, the descriptor read and
// write through the request block under the request lock, mailbox commands,
// and the one numbering of modules that every component uses.
//
// Waits go through a Stopper: a wait on the settable clock (platform/win)
// that another thread can cut short. A component's worker ends at the next
// wait after its stopper is interrupted.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "components/sensors/common/descriptor.h"
#include "platform/dataserver/sensormemory.h"

namespace orv::sensors {

// ---- waits ------------------------------------------------------------------------------

class Stopper {
public:
    // Waits ms of the settable clock; false at once, or as soon as, the
    // stopper is interrupted.
    bool wait(std::int64_t ms);
    void interrupt();
    void reset();
    bool interrupted() const { return stop_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
};

// ---- the memory -------------------------------------------------------------------------

class SensorMemory {
public:
    // Opens the data server's memory and its request lock under the process's
    // prefix. When they do not exist and this process carries the embedded
    // data server, the server is started first. Null (and *error set) when
    // the memory cannot be opened.
    static std::unique_ptr<SensorMemory> open(std::string* error = nullptr);
    // Opens a memory of that exact name (and its lock), without starting anything.
    static std::unique_ptr<SensorMemory> openNamed(const std::string& name, const std::string& lockName,
                                                   std::string* error = nullptr);
    ~SensorMemory();

    // The memory. Each look checks that it still has its size: one that
    // another program cut short is dropped (with a line in the log) and the
    // component sees an empty memory of its own from then on, never the
    // pages that are gone.
    SensorSharedMemory& shared() const;
    // False once the memory was found cut short.
    bool intact() const;

    // Takes the request lock, trying again every 20 ms until it is had (true)
    // or the stopper is interrupted (false).
    bool lock(Stopper& stop);
    // Takes the lock only when it is free now.
    bool tryLock();
    void unlock();

    struct Impl;

private:
    explicit SensorMemory(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    mutable std::atomic<SensorSharedMemory*> memory_{nullptr};
};

// Holds the request lock for one request.
class RequestLock {
public:
    RequestLock(SensorMemory& memory, Stopper& stop) : memory_(memory), held_(memory.lock(stop)) {}
    ~RequestLock() {
        if (held_) memory_.unlock();
    }
    RequestLock(const RequestLock&) = delete;
    RequestLock& operator=(const RequestLock&) = delete;
    explicit operator bool() const { return held_; }

private:
    SensorMemory& memory_;
    bool held_;
};

// ---- requests ---------------------------------------------------------------------------

enum class Outcome {
    Answered,     // the answer is in the set
    TimedOut,     // no answer within the polls allowed
    Interrupted,  // the stopper was interrupted
    Refused,      // the answer's records, or the set to write, do not fit the block
};

struct Polling {
    int intervalMs = 20;
    int maxPolls = 0;        // 0: no limit
    int firstWaitMs = 0;     // before the first look at the status (a write)
    int foreignPauseMs = 300;
};

// Reads the descriptor of module m into the set (Parse, with the answer's
// module and converter index). An answer for another module, left by another
// client's request, leads to a pause and the same request again. Takes the
// request lock for each try.
Outcome ReadDescriptor(SensorMemory& memory, Stopper& stop, int m, const Polling& polling, ModuleDescriptorSet& set);

// Writes the set as module m's descriptor (converter index n of the last
// answer) and parses the answer back into the set. A set that does not fit
// the block is refused with nothing sent; on a time-out the set is left as
// it was sent.
Outcome WriteDescriptor(SensorMemory& memory, Stopper& stop, int m, int n, const Polling& polling,
                        ModuleDescriptorSet& set);

// Reads module m's descriptor, lets edit change the set (false: nothing is
// written) and writes it back as that module's descriptor, all under one
// hold of the request lock, so no other client's answer is ever edited.
Outcome UpdateDescriptor(SensorMemory& memory, Stopper& stop, int m, const Polling& readPolling,
                         const Polling& writePolling, const std::function<bool(ModuleDescriptorSet&)>& edit,
                         ModuleDescriptorSet& set);

// Puts one command into the first free slot of the converter's mailbox,
// claiming the slot so that no other client fills it: the node, the first
// register, the words and the converter's serial. False when every slot is
// busy or the arguments do not fit a slot (nothing is written then).
bool PostModuleCommand(SensorMemory& memory, int converterIndex, int node, int registerAddress,
                       std::span<const std::int32_t> words);

// ---- modules ----------------------------------------------------------------------------

// The server's number of the module in record r of the module table: the
// records in use on converters with a smaller serial, plus those on r's
// converter with a smaller node (signed comparisons). -1 when r is not in use.
int ModuleNumber(const SensorSharedMemory& memory, int r);

// The first record of the table with that type code and (unless it is 0)
// that serial, or -1.
int FindModuleRecord(const SensorSharedMemory& memory, std::int32_t typeCode, std::uint64_t serial);

// A module found in the table.
struct ModuleRef {
    int record = -1;
    int index = -1;           // its number (ModuleNumber)
    int converterIndex = -1;
    int node = 0;
    std::int32_t converterSerial = 0;
    std::uint64_t serial = 0;
};
std::optional<ModuleRef> FindModule(const SensorSharedMemory& memory, std::int32_t typeCode, std::uint64_t serial);
// Every module in use, in the server's numbering.
std::vector<ModuleRef> ListModules(const SensorSharedMemory& memory);

// True when some converter entry holds a serial number.
bool AnyConverter(const SensorSharedMemory& memory);

// The keys of a module's data-server channel: its converter's device name
// holds "orvS6 ‹hex›" or "ORVS6 ‹hex›", its channel name "‹name› (‹node›)".
struct ChannelKeys {
    std::string lower, upper, channel;
};
ChannelKeys ModuleChannelKeys(std::int32_t converterSerial, const std::string& channelName, int node);

// "0x…" or plain hexadecimal; an empty or unreadable text is 0.
std::uint64_t ParseSerial(const std::string& text);
// "%llx".
std::string SerialText(std::uint64_t serial);
// Seconds since 1970 in local time, "%Y-%m-%d %H:%M:%S".
std::string DateText(std::uint32_t seconds);

}  // namespace orv::sensors
