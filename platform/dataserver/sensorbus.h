#pragma once
// The stand's sensor bus: the data server's side of the sensor-module memory
// "MyDataS0" (sensormemory.h). It creates the named memory and its request
// lock under the process's prefix, lists the stand's converters and modules
// in the converter and module tables, answers descriptor reads and writes in
// the request block (status 1 after a settable delay on the stand's clock),
// keeps each module's records as written, and drains the mailbox slots into
// per-module registers.
//
// Modules are numbered as the clients number them: by their converter's
// serial number, then by node address. A descriptor write that renames a
// module's channels or gives it another node renames its channels in the
// stand's list ("‹name› (‹node›)") and moves it in the module table.
//
// It also creates the event memory "MyEventChannelsS0" and gives each of the
// stand's event sensors a block of it (in the order the stand lists them),
// into which it writes the sensor's events as the stand's clock reaches
// them: event e (from 1) at e / rate seconds of the stand's clock, stamped
// with the stand's start plus that time, its values eventValue(e, i).
//
// It works by pump() (one pass) or by its own thread (a pass every 5 ms).
// Each pass first checks that both memories still have their size: one that
// another program cut short is dropped with a line on stderr and never
// touched again (memory() and events() are null from then on).
// The memories and the lock are removed when the bus goes; those that
// killed programs left behind are removed when a bus starts.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dataserver/sensormemory.h"
#include "platform/dataserver/stand.h"

namespace orv::dataserver {

class SensorBus {
public:
    // A bus over the stand's converters; null (and *error set) when the memory
    // cannot be made.
    static std::unique_ptr<SensorBus> create(std::shared_ptr<Stand> stand, std::string* error = nullptr);
    ~SensorBus();
    SensorBus(const SensorBus&) = delete;
    SensorBus& operator=(const SensorBus&) = delete;

    // The pass thread (5 ms), started and stopped by hand: a bus stopped by
    // hand is pumped by its owner and its clients no longer start it.
    void start();
    void stop();
    bool running() const;
    // The process's clients (SensorBusClient): the first held starts the
    // thread, the last let go stops it, unless the bus was stopped by hand.
    void serveClients(bool on);
    // One pass: answers a pending request that is due and drains the mailboxes.
    void pump();

    // Seconds of the stand's clock between a request being seen and its answer.
    void setAnswerDelay(double seconds);
    // False: requests are taken (the command word cleared) and never answered.
    void setAnswering(bool on);
    // The next `count` requests are taken and never answered.
    void loseRequests(int count);
    // The next answer names this module index instead of the one asked for.
    void answerForeignOnce(int moduleIndex);
    // False: mailbox slots stay busy (a server that does not take commands).
    void setDraining(bool on);
    // Takes a module out of the module table (its record's node 0) or puts it back.
    void setModulePresent(int moduleIndex, bool present);

    // One module as the bus keeps it.
    struct Module {
        SensorModuleConfig config;
        int index = -1;           // the server's number of the module
        int converterIndex = -1;  // its converter's entry in the converter table
        std::uint32_t converterSerial = 0;
        int channel = -1;         // its first channel's position in the stand's list
        std::vector<int> channels;  // the positions of all its channels
        int record = -1;          // its record in the module table
        std::vector<std::uint8_t> first, second;  // its descriptor streams
        std::map<int, std::int32_t> registers;    // register address -> value, from mailbox commands
    };
    std::vector<Module> modules() const;  // in module-index order
    // The value of one of a module's registers, or fallback when never written.
    std::int32_t registerValue(int moduleIndex, int address, std::int32_t fallback = 0) const;

    // Descriptor writes as they arrived (the streams the client sent).
    struct Write {
        int moduleIndex = -1;
        int converterIndex = -1;
        std::vector<std::uint8_t> first, second;
    };
    std::vector<Write> writes() const;
    std::size_t readCount() const;     // reads answered
    std::size_t requestCount() const;  // requests taken, answered or not
    // Mailbox commands as they were taken.
    struct Command {
        int converterIndex = -1;
        int slot = -1;
        int node = 0;
        int registerAddress = 0;
        int converterSerial = 0;
        std::vector<std::int32_t> words;
    };
    std::vector<Command> commands() const;
    void clearLogs();

    // The memory itself (tests look at it as another client would); null once
    // it was cut short.
    orv::sensors::SensorSharedMemory* memory() const;
    const std::string& name() const;
    // The event memory, and the block of the stand's event sensor `sensor` (-1 when none).
    orv::sensors::EventChannelRing* events() const;
    const std::string& eventName() const;
    int eventBlock(int sensor) const;
    // Value i of event number e of every event sensor.
    static float eventValue(std::int64_t e, int i);

    // The first record of that type in a stream, as its byte image (empty when none).
    static std::vector<std::uint8_t> findRecord(const std::vector<std::uint8_t>& stream, int type);

private:
    struct Impl;
    explicit SensorBus(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The bus of the process's data server: made over the process's stand when
// that is made or replaced, dropped with it (process_stand.h). Null when none.
SensorBus* processSensorBus();
// What process_stand.cpp calls when the process's stand changes (null: dropped).
void followProcessStand(const std::shared_ptr<Stand>& stand);

// A client of the process's bus (a sensor module's memory, an event channel's
// ring), held for as long as it looks at the memories. The bus's pass thread
// runs only while some client is held: with none, nothing asks and nothing
// reads, and an idle program is not woken for it. A bus made while clients are
// held (the stand replaced) starts at once.
class SensorBusClient {
public:
    SensorBusClient();
    ~SensorBusClient();
    SensorBusClient(const SensorBusClient&) = delete;
    SensorBusClient& operator=(const SensorBusClient&) = delete;
};
// For tests: the clients held now, and whether the process's bus runs its thread.
int sensorBusClients();
bool processSensorBusRunning();

}  // namespace orv::dataserver
