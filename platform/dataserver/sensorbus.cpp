/*
 * Serves the stand's sensor modules and event sensors to clients through two named shared
 * memories. SensorBus::create makes the memories and fills their tables; after that each pass
 * answers at most one request, empties the command mailboxes and writes the events that have
 * fallen due. Passes come from a background thread while clients are present, or from pump once
 * the owner has called stop. One mutex guards the module list, the logs and the switches, another
 * the thread's flags. The process-wide bus at the end follows the process's stand and counts the
 * clients.
 */
#include "platform/dataserver/sensorbus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/text/cp1251.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include <signal.h>

namespace orv::dataserver {

namespace ipc = boost::interprocess;
using namespace orv::sensors;

namespace {

constexpr int kPassMs = 5;
constexpr int kIdlePassMs = 50;
constexpr int kIdleAfterMs = 1000;
// A record of the modules' own that no client looks at: in the first stream only.
constexpr int kRecordOpaque = 0x001;

double value(const SensorModuleConfig& m, const char* name, double fallback) {
    const auto it = m.values.find(name);
    return it == m.values.end() ? fallback : it->second;
}

// Fields are written relative to the record begun last, so record must come before any of them,
// and an offset must lie within the length given there. The head is kept as an index, not a
// pointer, because the buffer may move when it grows.
class StreamWriter {
public:
    explicit StreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    // Starts a record of that type and total length; fields are set by offset from its head.
    void record(int type, int length) {
        at_ = out_.size();
        out_.resize(out_.size() + static_cast<std::size_t>(length), 0);
        PutU32(&out_[at_], MakeRecordHeader(type, length));
        PutU32(&out_[at_ + 4], 0x5A000000u | static_cast<std::uint32_t>(type));
    }
    void i32(int offset, std::int64_t v) { PutU32(&out_[at_ + std::size_t(offset)], static_cast<std::uint32_t>(v)); }
    void f32(int offset, double v) { PutU32(&out_[at_ + std::size_t(offset)], std::bit_cast<std::uint32_t>(float(v))); }
    // The low half goes first, at offset, and the high half four bytes after it.
    void u64(int offset, std::uint64_t v) {
        i32(offset, static_cast<std::int64_t>(v & 0xFFFFFFFFu));
        i32(offset + 4, static_cast<std::int64_t>(v >> 32));
    }
    // Cuts s to room bytes. A shorter text is followed by the zeros that record filled in, while
    // one that fills the room has no terminator.
    void text(int offset, const std::string& s, std::size_t room) {
        std::memcpy(&out_[at_ + std::size_t(offset)], s.data(), std::min(s.size(), room));
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t at_ = 0;
};

// The first stream of a module as its model describes itself.
std::vector<std::uint8_t> buildFirstStream(const SensorModuleConfig& m) {
    // The order of the records matters: follow pairs the channel records with channelNames by
    // position. A one-channel S2 module comes to 32 + 12 + 56 + 28 + 16 = 144 bytes.
    std::vector<std::uint8_t> out;
    StreamWriter w(out);
    w.record(kRecordDevice, 32);
    w.i32(8, m.typeCode);
    w.u64(12, m.serial);
    w.i32(20, static_cast<std::int64_t>(value(m, "software-date", 1577836800)));
    w.i32(24, static_cast<std::int64_t>(value(m, "hardware-date", 1546300800)));
    w.i32(28, m.node);
    w.record(kRecordOpaque, 12);
    w.i32(8, 0xA5A5);
    for (const std::string& name : m.channelNames) {
        w.record(kRecordChannel, 56);
        w.f32(12, value(m, "frequency", 1.0));
        w.text(24, orv::ansi::ToAnsi(name), 32);  // the module's 8-bit text
    }
    w.record(kRecordCalibration, 28);
    w.f32(20, value(m, "calibration", 1.0));
    w.f32(24, value(m, "offset", 0.0));
    if (m.model == "S2") {
        w.record(kRecordThermocouple, 16);
        w.i32(8, static_cast<std::int64_t>(value(m, "thermocouple", 0)));
        w.f32(12, value(m, "frequency", 1.0));
    } else if (m.model == "S1") {
        w.record(kRecordStrainGauge, 44);
        w.i32(8, static_cast<std::int64_t>(value(m, "scheme", 0)));
        w.i32(12, static_cast<std::int64_t>(value(m, "frequency-code", 0)));
        w.f32(16, value(m, "range", 16.0));
        w.f32(20, value(m, "gain", 2.0));
        w.f32(24, value(m, "start", 0.0));
        w.i32(28, static_cast<std::int64_t>(value(m, "method", 0)));
        w.f32(32, value(m, "accuracy", 0.1));
        w.i32(36, static_cast<std::int64_t>(value(m, "unit", 0)));
        w.i32(40, static_cast<std::int64_t>(value(m, "sensor", 0)));
    } else if (m.model == "S3") {
        w.record(kRecordResistance, 12);
    } else if (m.model == "S4G") {
        w.record(kRecordPulseGenerator, 16);
        w.i32(8, static_cast<std::int64_t>(value(m, "pulse-frequency", 240)));
        w.f32(12, value(m, "porosity", 0.00096));
        w.record(kRecordGeneratorOutput, 12);
        w.i32(8, static_cast<std::int64_t>(value(m, "enable", 0)));
    }
    return out;
}

// The records of a stream, each as (offset, span); empty when a record's
// length is impossible or runs past the stream.
std::vector<std::pair<std::size_t, std::size_t>> walk(const std::vector<std::uint8_t>& s) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t at = 0;
    while (at < s.size()) {
        // The head must fit before its length is read. Both tests compare with the bytes left
        // instead of adding to at, and a negative span turns into a huge size_t, so it is refused
        // as well.
        if (s.size() - at < std::size_t(kRecordHead)) return {};
        const int span = RecordSpan(GetU32(&s[at]));
        if (span == 0 || std::size_t(span) > s.size() - at) return {};
        out.push_back({at, std::size_t(span)});
        at += std::size_t(span);
    }
    return out;
}

// The second stream: every record of the first that the clients edit (all
// but the modules' own), in order.
std::vector<std::uint8_t> secondOf(const std::vector<std::uint8_t>& first) {
    // A first stream that walk refuses gives an empty second stream.
    std::vector<std::uint8_t> out;
    for (const auto& [at, span] : walk(first))
        if (RecordType(GetU32(&first[at])) != kRecordOpaque)
            out.insert(out.end(), first.begin() + std::ptrdiff_t(at), first.begin() + std::ptrdiff_t(at + span));
    return out;
}

// An S2 module works at the measuring frequency it was given: its channel
// records take the frequency of its thermocouple record.
void followMeasuringFrequency(std::vector<std::uint8_t>& first) {
    // Copies the float's raw bits, so the channel records match the thermocouple record exactly.
    // Both keep the frequency at offset 12, hence the test for spans of at least 16 bytes. Only
    // the first thermocouple record counts.
    const auto records = walk(first);
    std::uint32_t frequency = 0;
    bool have = false;
    for (const auto& [at, span] : records)
        if (RecordType(GetU32(&first[at])) == kRecordThermocouple && span >= 16) {
            frequency = GetU32(&first[at + 12]);
            have = true;
            break;
        }
    if (!have) return;
    for (const auto& [at, span] : records)
        if (RecordType(GetU32(&first[at])) == kRecordChannel && span >= 16)
            PutU32(&first[at + 12], frequency);
}

// The memories that programs named after themselves and did not remove
// (they were killed): those of processes that no longer run are removed,
// the sensor memory with its request lock, and the event memory.
void removeOrphans() {
    const std::string tails[] = {"." + std::string(kSensorMemoryName), "." + std::string(kEventMemoryName)};
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        for (const std::string& tail : tails) {
            // The name must be "corvane", a process number and one of the tails; the size test
            // makes sure at least one character stands between them.
            if (name.rfind("corvane", 0) != 0 || name.size() <= 7 + tail.size() ||
                name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            const std::string digits = name.substr(7, name.size() - 7 - tail.size());
            // At most nine digits, so that std::stol and the cast to pid_t cannot overflow.
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = static_cast<pid_t>(std::stol(digits));
            // Signal 0 sends nothing and only asks whether the process exists. Any failure other
            // than ESRCH, such as EPERM for another user's process, means it may still run, so its
            // memory stays.
            if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
            ipc::shared_memory_object::remove(name.c_str());
            if (tail == tails[0]) ipc::named_mutex::remove((name + ".request").c_str());
        }
    }
}

// Removes the memory and its lock (a leftover of a program that died, too).
void removeNamed(const std::string& name) {
    // Removing takes away only the name; programs that have the memory mapped keep their mapping.
    // The lock's name is built from kSensorMemoryName, not from the argument, so this suits the
    // sensor memory alone.
    ipc::shared_memory_object::remove(name.c_str());
    ipc::named_mutex::remove(SharedLockName(kSensorMemoryName).c_str());
}

// One event sensor's writer: its block and the number of its next event.
struct EventWriter {
    EventSensorConfig config;
    int block = -1;
    std::int64_t next = 1;
};

// Writes event e into its record as a sequence: the record's number says
// "being written" while the record changes, then names the event.
void writeEvent(EventChannelBlock& b, std::int64_t e, std::int32_t seconds, std::int32_t micro, int values) {
    // Events count from 1, so event 1 goes to record 0 and event kEventRecords + 1 overwrites it.
    const int j = static_cast<int>((e - 1) % kEventRecords);
    StoreShared64(b.numbers[j], kEventBeingWritten, std::memory_order_relaxed);
    // Keeps the mark ahead of the data: a reader that sees any of the new words and then, after an
    // acquire fence, reads the number again finds it changed and can discard its copy.
    std::atomic_thread_fence(std::memory_order_release);
    auto* words = reinterpret_cast<std::uint32_t*>(b.records + std::size_t(j) * kEventRecordBytes);
    auto put = [&](int w, std::uint32_t v) { std::atomic_ref<std::uint32_t>(words[w]).store(v, std::memory_order_relaxed); };
    put(0, static_cast<std::uint32_t>(seconds));
    put(1, static_cast<std::uint32_t>(micro));
    // Value places beyond the sensor's count are zeroed, so nothing of the record's earlier event
    // remains.
    for (int i = 0; i < kMaxEventValues; ++i)
        put(2 + i, i < values ? std::bit_cast<std::uint32_t>(SensorBus::eventValue(e, i)) : 0u);
    StoreShared64(b.numbers[j], e);
    // This is the place of the oldest event held: 0 until the ring wraps, then the record after
    // the one just written. After event kEventRecords + 3, which went to record 2, it is 3.
    StoreShared(b.writePosition, e > kEventRecords ? static_cast<std::int32_t>(e % kEventRecords) : 0);
    StoreShared64(b.newestHeld, e);
    StoreShared64(b.nextEvent, e + 1);
}

}  // namespace

// The bus's state and the work of a pass. The code here never holds mutex and threadMutex
// together: run lets go of threadMutex before each pass, which takes mutex.
struct SensorBus::Impl {
    std::shared_ptr<Stand> stand;
    std::string name;
    ipc::shared_memory_object shm;
    ipc::mapped_region region;
    std::unique_ptr<ipc::named_mutex> lock;
    // Null once the memory was found cut short, so call intact under mutex before using it; events
    // follows the same rule.
    SensorSharedMemory* memory = nullptr;
    std::string eventName;
    ipc::shared_memory_object eventShm;
    ipc::mapped_region eventRegion;
    EventChannelRing* events = nullptr;
    std::vector<EventWriter> eventWriters;  // in the stand's order

    mutable std::mutex mutex;
    std::vector<Module> modules;  // by module index
    std::vector<Write> writes;
    std::vector<Command> commands;
    std::size_t reads = 0;
    std::size_t requests = 0;
    double delay = 0.0;
    bool answering = true;
    int drop = 0;
    bool draining = true;
    // A module index to put into the next answer in place of the one asked for; -1 when none is
    // set.
    int foreign = -1;
    // Set while a request waits out the answer delay; seenAt is then the stand's time at which a
    // pass first saw it.
    bool pending = false;
    double seenAt = 0.0;

    std::mutex threadMutex;
    std::condition_variable wake;
    bool stopping = false;
    bool byHand = false;  // stopped by its owner, who pumps it
    std::thread thread;

    // Whether both memories still have their whole size. Another program may
    // cut a named memory short; its pages past the cut would fault on the
    // next touch, so a cut memory is dropped at once, with a line in the log,
    // and never touched again (its tables and events are served no more).
    bool intact() {
        const auto whole = [](ipc::shared_memory_object& shm, std::size_t bytes) {
            ipc::offset_t size = 0;
            return shm.get_size(size) && size >= static_cast<ipc::offset_t>(bytes);
        };
        if (memory && !whole(shm, kSensorMemoryBytes)) {
            std::fprintf(stderr, "data server: %s was cut short by another program; the sensor modules are no longer served\n",
                         name.c_str());
            memory = nullptr;
            region = ipc::mapped_region();
        }
        if (events && !whole(eventShm, kEventMemoryBytes)) {
            std::fprintf(stderr, "data server: %s was cut short by another program; the event sensors are no longer served\n",
                         eventName.c_str());
            events = nullptr;
            // Without writers writeEvents returns at once, and eventBlock gives -1 for each
            // sensor.
            eventWriters.clear();
            eventRegion = ipc::mapped_region();
        }
        // Only the sensor memory decides the result. With just the event memory lost, pass goes on
        // serving the modules; with the sensor memory lost, it returns before it writes events.
        return memory != nullptr;
    }

    // Needs mutex held and both memories mapped. The converter serials must be in place before the
    // event blocks are filled, because those look converters up by serial.
    void fillTables() {
        std::memset(memory, 0, sizeof(SensorSharedMemory));
        const std::vector<SensorConverterInfo> converters = stand->sensorConverters();
        std::vector<Module> list;
        int record = 0;
        for (std::size_t c = 0; c < converters.size() && c < std::size_t(kConverterCount); ++c) {
            const SensorConverterInfo& conv = converters[c];
            memory->converters.serial(static_cast<int>(c)) = static_cast<std::int32_t>(conv.serial);
            for (const SensorModuleConfig& m : conv.modules) {
                // Ends this converter's modules only; the converters after it still get their
                // serials into the table.
                if (record >= kModuleRecordCount) break;
                ModuleRecord& r = memory->modules[record];
                r.typeCode = m.typeCode;
                r.setSerial(m.serial);
                r.converterIndex = static_cast<std::int32_t>(c);
                r.node = m.node;
                Module mod;
                // The record number is the module's fixed place in the shared table. Its index is
                // a separate number that renumber gives out and that may change later.
                mod.record = record++;
                mod.config = m;
                mod.converterIndex = static_cast<int>(c);
                mod.converterSerial = conv.serial;
                mod.channel = m.channels.empty() ? -1 : conv.firstChannel + m.channels.front();
                // Turns the converter's own channel numbers into the stand's: with firstChannel 8,
                // channels 0 and 1 become 8 and 9.
                for (int c : m.channels) mod.channels.push_back(conv.firstChannel + c);
                mod.first = buildFirstStream(m);
                mod.second = secondOf(mod.first);
                list.push_back(std::move(mod));
            }
        }
        modules = std::move(list);
        renumber();
        // Status 1 means that no request is open; pass takes up a command only while the status is
        // 0.
        StoreShared(memory->request.status, 1);
        fillEventBlocks(converters);
    }

    // Each event sensor gets the next block; a converter that carries event
    // sensors only gets an entry of the converter table after the others.
    void fillEventBlocks(const std::vector<SensorConverterInfo>& converters) {
        eventWriters.clear();
        int entries = static_cast<int>(std::min<std::size_t>(converters.size(), kConverterCount));
        for (const EventSensorConfig& e : stand->eventSensors()) {
            if (static_cast<int>(eventWriters.size()) >= kEventBlocks) break;
            int converter = -1;
            for (int c = 0; c < entries && converter < 0; ++c)
                if (static_cast<std::uint32_t>(memory->converters.serial(c)) == e.converter) converter = c;
            if (converter < 0 && entries < kConverterCount) {
                converter = entries++;
                memory->converters.serial(converter) = static_cast<std::int32_t>(e.converter);
            }
            // The converter table is full and lacks this converter, so the sensor gets no block
            // and no events.
            if (converter < 0) continue;
            EventWriter w;
            w.config = e;
            w.block = static_cast<int>(eventWriters.size());
            EventChannelBlock& b = events->blocks[w.block];
            b.converterIndex = converter;
            b.valueCount = std::clamp(e.valueCount, 0, kMaxEventValues);
            StoreShared(b.writePosition, 0);
            StoreShared64(b.newestHeld, 0);
            StoreShared64(b.nextEvent, 1);
            StoreShared(b.node, e.node);  // last: the block is in use from here
            eventWriters.push_back(w);
        }
    }

    // Writes every event the stand's clock has reached; of more than a ring
    // holds, only the newest that fit.
    void writeEvents() {
        if (eventWriters.empty() || !events) return;
        const double now = stand->clock().seconds();
        const std::int64_t start = stand->clock().startEpochSeconds();
        for (EventWriter& w : eventWriters) {
            // Event n falls due at n / rate seconds, so this is the number of the newest one due.
            // At rate 100 and 2.5 seconds it is 250.
            const double reached = std::floor(now * w.config.rate);
            // Written as a negation so that a NaN, for which each comparison is false, also skips
            // the sensor.
            if (!(reached >= double(w.next))) continue;
            // The cap keeps the conversion to an integer defined even for an infinite or enormous
            // product.
            const std::int64_t due = reached > 1e15 ? std::int64_t(1e15) : static_cast<std::int64_t>(reached);
            // With next at 1 and due at kEventRecords + 5, next becomes 6, which leaves exactly
            // kEventRecords events to write. The numbers skipped do not appear in the ring.
            if (due - w.next >= kEventRecords) w.next = due - kEventRecords + 1;
            EventChannelBlock& b = events->blocks[w.block];
            for (; w.next <= due; ++w.next) {
                const double t = double(w.next) / w.config.rate;
                const double whole = std::floor(t);
                // Rounding can reach a full second: a fraction of 0.9999997 gives 1000000, which
                // is held at 999999 so that the microseconds stay below one second.
                const auto micro = std::min<std::int64_t>(std::llround((t - whole) * 1e6), 999999);
                writeEvent(b, w.next, static_cast<std::int32_t>(start + static_cast<std::int64_t>(whole)),
                           static_cast<std::int32_t>(micro), b.valueCount);
            }
        }
    }

    // The server's numbering: by converter serial, then by node.
    void renumber() {
        std::stable_sort(modules.begin(), modules.end(), [](const Module& a, const Module& b) {
            // Serials compare as signed numbers, the form they have in the shared table, so one of
            // 0x80000000 or more sorts before 1.
            if (a.converterSerial != b.converterSerial)
                return static_cast<std::int32_t>(a.converterSerial) < static_cast<std::int32_t>(b.converterSerial);
            return a.config.node < b.config.node;
        });
        for (std::size_t i = 0; i < modules.size(); ++i)
            modules[i].index = static_cast<int>(i);
    }

    // The names and the node the module's records now give it: its channels
    // are renamed in the stand's list and its record moves to the new node.
    void follow(Module& m) {
        const auto records = walk(m.first);
        int b = 0;
        bool moved = false;
        for (const auto& [at, span] : records) {
            const int type = RecordType(GetU32(&m.first[at]));
            if (type == kRecordChannel && span >= 56 && b < static_cast<int>(m.config.channelNames.size())) {
                const char* name = reinterpret_cast<const char*>(&m.first[at + 24]);
                // A name of the full 32 bytes has no terminator, so the search for its end stops
                // there.
                m.config.channelNames[std::size_t(b)] = orv::ansi::FromAnsi(std::string(name, strnlen(name, 32)));
                ++b;
            } else if (type == kRecordDevice && span >= 32) {
                const int node = static_cast<int>(GetU32(&m.first[at + 28]));
                // A node must be unique on its converter, because drain finds a command's module
                // by converter and node.
                const bool taken = std::any_of(modules.begin(), modules.end(), [&](const Module& o) {
                    return &o != &m && o.converterIndex == m.converterIndex && o.config.node == node;
                });
                // A node that is out of range or already taken changes neither the configuration
                // nor the shared table.
                if (node >= 1 && node <= kMaxSensorNode && node != m.config.node && !taken) {
                    m.config.node = node;
                    StoreShared(memory->modules[m.record].node, node);
                    moved = true;
                }
            }
        }
        if (!m.config.channelNames.empty()) m.config.channelName = m.config.channelNames.front();
        // Comes after the loop, since the stand's channel names include the node and must get the
        // new one.
        for (std::size_t c = 0; c < m.channels.size() && c < m.config.channelNames.size(); ++c)
            stand->renameChannel(m.channels[c], SensorChannelName(m.config.channelNames[c], m.config.node));
        // Has to be last: m refers to an element of modules, and the sort may put another module
        // there.
        if (moved) renumber();
    }

    // A write is applied before the reply is built, so the client gets back the streams as the
    // module now holds them, whether the write was taken or refused.
    void answer(SensorRequestBlock& rq, int asked, int command) {
        const bool known = asked >= 0 && asked < static_cast<int>(modules.size());
        if (known && command == kCommandWrite)
            asked = applyWrite(rq, modules[std::size_t(asked)]);  // its number after a move
        if (command == kCommandRead)
            ++reads;
        // The substitute index changes only whose data the answer carries, and only once; a write
        // has already gone to the module that was asked for.
        int named = asked;
        if (foreign >= 0) {
            named = foreign;
            foreign = -1;
        }
        const bool answerable = named >= 0 && named < static_cast<int>(modules.size());
        if (answerable) {
            const Module& m = modules[std::size_t(named)];
            std::memcpy(rq.first, m.first.data(), std::min(m.first.size(), sizeof rq.first));
            std::memcpy(rq.second, m.second.data(), std::min(m.second.size(), sizeof rq.second));
            rq.firstLength = static_cast<std::int32_t>(m.first.size());
            rq.secondLength = static_cast<std::int32_t>(m.second.size());
            rq.converterIndex = m.converterIndex;
        } else {
            // An index outside the list still gets an answer: zero lengths and converter -1, so
            // the client is not left waiting.
            rq.firstLength = 0;
            rq.secondLength = 0;
            rq.converterIndex = -1;
        }
        rq.moduleIndex = named;
        StoreShared(rq.command, 0);
        // The status goes last because it marks the answer as complete; the streams, lengths and
        // indexes must be in the block before it.
        StoreShared(rq.status, 1);
    }

    // Takes what a client wrote when its records are whole and of the module's
    // own lengths; anything else leaves the module as it was.
    int applyWrite(const SensorRequestBlock& rq, Module& m) {
        Write w;
        w.moduleIndex = m.index;
        w.converterIndex = rq.converterIndex;
        // Copies by the module's own stream sizes and does not use the lengths in the request
        // block, which a client can set to anything.
        w.first.assign(rq.first, rq.first + m.first.size());
        w.second.assign(rq.second, rq.second + m.second.size());
        const auto was = walk(m.first);
        const auto now = walk(w.first);
        // Record count, spans and types must all match. A damaged stream walks to an empty list,
        // so its count differs from that of a module with records.
        bool same = was.size() == now.size();
        for (std::size_t i = 0; same && i < was.size(); ++i)
            same = was[i].second == now[i].second &&
                   RecordType(GetU32(&m.first[was[i].first])) == RecordType(GetU32(&w.first[now[i].first]));
        // The log takes refused writes too. After the move w is empty, so the accepted bytes are
        // read back from writes.
        writes.push_back(std::move(w));
        if (same) {
            m.first = writes.back().first;
            if (m.config.model == "S2")
                followMeasuringFrequency(m.first);
            // The module's second stream is rebuilt from the first; the one the client sent is
            // only logged.
            m.second = secondOf(m.first);
            // Copied before follow, because after its sort m may refer to another module. The loop
            // below then finds the module's new index by serial and converter.
            const std::uint64_t serial = m.config.serial;
            const int converter = m.converterIndex;
            follow(m);  // last: it may renumber the modules
            for (const Module& o : modules)
                if (o.config.serial == serial && o.converterIndex == converter) return o.index;
        }
        return m.index;
    }

    // Takes every ready mailbox slot; how many there were.
    int drain() {
        int taken = 0;
        for (int c = 0; c < kConverterCount; ++c) {
            // A serial of 0 marks an entry that no converter uses, so its mailboxes are skipped.
            if (memory->converters.serial(c) == 0) continue;
            for (int s = 0; s < kMailboxSlots; ++s) {
                ModuleCommand& slot = memory->mailboxes[c].slots[s];
                if (LoadShared(slot.busy) != kSlotReady) continue;
                Command cmd;
                cmd.converterIndex = c;
                cmd.slot = s;
                cmd.node = slot.node;
                cmd.registerAddress = slot.registerAddress;
                cmd.converterSerial = slot.converterSerial;
                const int bytes = slot.dataBytes;
                // The size comes from the client, so it is checked before the data is read. A
                // command with an impossible size is still logged, without words, and its slot is
                // freed.
                if (bytes >= 0 && bytes <= kCommandDataBytes && bytes % 4 == 0) {
                    for (int i = 0; i < bytes / 4; ++i)
                        cmd.words.push_back(static_cast<std::int32_t>(GetU32(slot.data + 4 * i)));
                    // Registers are addressed in bytes, four to a word: 8 bytes sent to address 16
                    // set registers 16 and 20. A command for a node that no module has is only
                    // logged.
                    for (Module& m : modules)
                        if (m.converterIndex == c && m.config.node == cmd.node)
                            for (std::size_t i = 0; i < cmd.words.size(); ++i)
                                m.registers[cmd.registerAddress + 4 * static_cast<int>(i)] = cmd.words[i];
                }
                commands.push_back(std::move(cmd));
                // Freed only after everything has been copied, since a client may fill the slot
                // again from here on.
                StoreShared(slot.busy, kSlotFree);
                ++taken;
            }
        }
        return taken;
    }

    // One look at the request block and the mailboxes; true when there was
    // something to do (a request, or a command taken).
    bool pass() {
        std::lock_guard guard(mutex);
        if (!intact()) return false;
        SensorRequestBlock& rq = memory->request;
        const int command = LoadShared(rq.command);
        bool busy = false;
        if ((command == kCommandRead || command == kCommandWrite) && LoadShared(rq.status) == 0) {
            busy = true;
            // Clearing the command without setting the status makes the loss: the next pass finds
            // no request, and the client sees no answer.
            if (!answering || drop > 0) {
                // A server that loses requests: taken, never answered.
                if (drop > 0) --drop;
                ++requests;
                StoreShared(rq.command, 0);
            } else {
                const double now = stand->clock().seconds();
                // The first pass to see a request starts its delay and counts it; later passes
                // only compare times. With a delay of 0.5 and a request seen at 10.0, the answer
                // comes on the first pass at 10.5 or later; with 0 it comes at once.
                if (!pending) {
                    pending = true;
                    seenAt = now;
                    ++requests;
                }
                if (now - seenAt >= delay) {
                    pending = false;
                    answer(rq, rq.moduleIndex, command);
                }
            }
        } else {
            // No request is open, so a client that withdrew one does not pass its elapsed delay on
            // to the next.
            pending = false;
        }
        if (draining && drain() > 0) busy = true;
        writeEvents();
        return busy;
    }

    // Every 5 ms while the modules are talked to; after a second without a
    // request or a command, every 50 ms, so an idle program is not woken two
    // hundred times a second (clients poll at 20 ms and more and wait long).
    void run() {
        int idlePasses = 0;
        std::unique_lock lk(threadMutex);
        while (!stopping) {
            // The pass runs without threadMutex, so stop and serveClients can set stopping while
            // it works.
            lk.unlock();
            idlePasses = pass() ? 0 : idlePasses + 1;
            lk.lock();
            // 200 idle passes of 5 ms make up the 1000 ms after which the pace drops; one busy
            // pass sets the count back to 0.
            const int pace = idlePasses * kPassMs >= kIdleAfterMs ? kIdlePassMs : kPassMs;
            // The wait ends early when stopping is set, so a stop need not sit out the 50 ms.
            wake.wait_for(lk, std::chrono::milliseconds(pace), [this] { return stopping; });
        }
    }
};

SensorBus::SensorBus(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Gives a bus with filled tables but no thread. Until start, serveClients(true) or pump is called,
// no request is answered. On failure it returns null, with the reason in error when that is given.
std::unique_ptr<SensorBus> SensorBus::create(std::shared_ptr<Stand> stand, std::string* error) {
    if (!stand) {
        if (error) *error = "no stand";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->stand = std::move(stand);
    impl->name = SharedName(kSensorMemoryName);
    impl->eventName = SharedName(kEventMemoryName);
    removeOrphans();
    try {
        // A name left over would make create_only fail, so it is removed first.
        removeNamed(impl->name);
        impl->shm = ipc::shared_memory_object(ipc::create_only, impl->name.c_str(), ipc::read_write);
        impl->shm.truncate(static_cast<ipc::offset_t>(kSensorMemoryBytes));
        impl->region = ipc::mapped_region(impl->shm, ipc::read_write, 0, kSensorMemoryBytes);
        impl->lock = std::make_unique<ipc::named_mutex>(ipc::create_only, SharedLockName(kSensorMemoryName).c_str());
        // A fresh object reads as zeros: no block in use. Its pages are only
        // taken as the sensors' events reach them.
        ipc::shared_memory_object::remove(impl->eventName.c_str());
        impl->eventShm = ipc::shared_memory_object(ipc::create_only, impl->eventName.c_str(), ipc::read_write);
        impl->eventShm.truncate(static_cast<ipc::offset_t>(kEventMemoryBytes));
        impl->eventRegion = ipc::mapped_region(impl->eventShm, ipc::read_write, 0, kEventMemoryBytes);
    } catch (const ipc::interprocess_exception& e) {
        // Whatever was already made is undone here, so a failed attempt leaves no names behind for
        // other programs to open.
        if (error) *error = std::string("the sensor memories cannot be made: ") + e.what();
        impl->lock.reset();
        removeNamed(impl->name);
        ipc::shared_memory_object::remove(impl->eventName.c_str());
        return nullptr;
    }
    impl->memory = static_cast<SensorSharedMemory*>(impl->region.get_address());
    impl->events = static_cast<EventChannelRing*>(impl->eventRegion.get_address());
    {
        std::lock_guard guard(impl->mutex);
        impl->fillTables();
    }
    return std::unique_ptr<SensorBus>(new SensorBus(std::move(impl)));
}

SensorBus::~SensorBus() {
    // The thread has to end first, because its passes touch the mappings released below.
    stop();
    impl_->lock.reset();
    impl_->region = ipc::mapped_region();
    impl_->shm = ipc::shared_memory_object();
    removeNamed(impl_->name);
    impl_->eventRegion = ipc::mapped_region();
    impl_->eventShm = ipc::shared_memory_object();
    ipc::shared_memory_object::remove(impl_->eventName.c_str());
}

// Takes back the hold that stop set; without that, serveClients would return without starting a
// thread.
void SensorBus::start() {
    {
        std::lock_guard lk(impl_->threadMutex);
        impl_->byHand = false;
    }
    serveClients(true);
}

// Starts or ends the thread as clients come and go. Both ways do nothing while byHand is set, so
// clients cannot restart a bus whose owner has stopped it.
void SensorBus::serveClients(bool on) {
    if (!on) {
        {
            std::lock_guard lk(impl_->threadMutex);
            if (impl_->byHand) return;
            impl_->stopping = true;
        }
        // The join happens with threadMutex released: run takes that mutex again after each pass,
        // so joining while holding it would deadlock.
        impl_->wake.notify_all();
        if (impl_->thread.joinable()) impl_->thread.join();
        return;
    }
    {
        std::lock_guard lk(impl_->threadMutex);
        if (impl_->byHand || impl_->thread.joinable()) return;
    }
    // A client that comes finds the memories as they stand now (the events
    // that fell due while nobody looked are in the rings) before it reads.
    impl_->pass();
    std::lock_guard lk(impl_->threadMutex);
    // Checked again because the mutex was released for the pass, during which another caller may
    // have stopped the bus or started the thread.
    if (impl_->byHand || impl_->thread.joinable()) return;
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->run(); });
}

bool SensorBus::running() const {
    std::lock_guard lk(impl_->threadMutex);
    return impl_->thread.joinable();
}

// Leaves byHand set until the next start, so that the owner alone decides when a pass runs,
// through pump.
void SensorBus::stop() {
    {
        std::lock_guard lk(impl_->threadMutex);
        impl_->byHand = true;
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void SensorBus::pump() { impl_->pass(); }

// Measured on the stand's clock, not in real time, so with a clock that stands still a delayed
// request stays open.
void SensorBus::setAnswerDelay(double seconds) {
    std::lock_guard guard(impl_->mutex);
    impl_->delay = seconds;
}
void SensorBus::setAnswering(bool on) {
    std::lock_guard guard(impl_->mutex);
    impl_->answering = on;
}
void SensorBus::loseRequests(int count) {
    std::lock_guard guard(impl_->mutex);
    impl_->drop = count;
}
void SensorBus::answerForeignOnce(int moduleIndex) {
    std::lock_guard guard(impl_->mutex);
    impl_->foreign = moduleIndex;
}
void SensorBus::setDraining(bool on) {
    std::lock_guard guard(impl_->mutex);
    impl_->draining = on;
}

// Absence shows only in the shared table, as node 0. The module keeps its node, so it can be put
// back, and requests for its index are still answered.
void SensorBus::setModulePresent(int moduleIndex, bool present) {
    std::lock_guard guard(impl_->mutex);
    if (moduleIndex < 0 || moduleIndex >= static_cast<int>(impl_->modules.size())) return;
    const Module& m = impl_->modules[std::size_t(moduleIndex)];
    if (m.record >= 0 && impl_->intact()) StoreShared(impl_->memory->modules[m.record].node, present ? m.config.node : 0);
}

// Returns a copy, which the caller can read without the lock while the thread goes on changing the
// modules.
std::vector<SensorBus::Module> SensorBus::modules() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->modules;
}

std::int32_t SensorBus::registerValue(int moduleIndex, int address, std::int32_t fallback) const {
    std::lock_guard guard(impl_->mutex);
    if (moduleIndex < 0 || moduleIndex >= static_cast<int>(impl_->modules.size())) return fallback;
    const auto& regs = impl_->modules[std::size_t(moduleIndex)].registers;
    const auto it = regs.find(address);
    return it == regs.end() ? fallback : it->second;
}

std::vector<SensorBus::Write> SensorBus::writes() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->writes;
}
std::size_t SensorBus::readCount() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->reads;
}
std::size_t SensorBus::requestCount() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->requests;
}
std::vector<SensorBus::Command> SensorBus::commands() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->commands;
}
// Clears the logs and counters only; module streams and register values stay.
void SensorBus::clearLogs() {
    std::lock_guard guard(impl_->mutex);
    impl_->writes.clear();
    impl_->commands.clear();
    impl_->reads = 0;
    impl_->requests = 0;
}

// The pointer belongs to the bus: it goes bad when the bus is destroyed or when a later check
// finds the memory cut short.
SensorSharedMemory* SensorBus::memory() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->intact() ? impl_->memory : nullptr;
}
const std::string& SensorBus::name() const { return impl_->name; }
EventChannelRing* SensorBus::events() const {
    std::lock_guard guard(impl_->mutex);
    // Called for its effect, since it sets events to null when that memory was cut; its result
    // speaks of the sensor memory only.
    impl_->intact();
    return impl_->events;
}
const std::string& SensorBus::eventName() const { return impl_->eventName; }

int SensorBus::eventBlock(int sensor) const {
    std::lock_guard guard(impl_->mutex);
    return sensor >= 0 && sensor < static_cast<int>(impl_->eventWriters.size())
               ? impl_->eventWriters[std::size_t(sensor)].block
               : -1;
}

// Event 100003 with i at 8 gives 3 + 8 / 32 = 3.25. Whole parts up to 99999 need 17 bits and the
// 32nds five more, which fits the 24 bits of a float.
float SensorBus::eventValue(std::int64_t e, int i) {
    // Exact in single precision: tests compare them as they are.
    return static_cast<float>(e % 100000) + static_cast<float>(i) / 32.0f;
}

// Copies the first record of that type, head included; the result is empty when there is none or
// when the stream is damaged.
std::vector<std::uint8_t> SensorBus::findRecord(const std::vector<std::uint8_t>& stream, int type) {
    for (const auto& [at, span] : walk(stream))
        if (RecordType(GetU32(&stream[at])) == type)
            return {stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(at + span)};
    return {};
}

// ---------------------------------------------------------------- the process's bus

namespace {

// The client count is kept beside the bus, not in it, so it outlives a change of stand and also
// counts clients that come while there is no bus.
struct ProcessBus {
    std::mutex mutex;
    std::shared_ptr<Stand> stand;
    std::unique_ptr<SensorBus> bus;
    int clients = 0;
};

ProcessBus& processBus() {
    // Kept for the life of the process: a client may let go of the bus after
    // the process's static objects are gone. At exit the bus stops and its
    // memory and lock are removed.
    static auto* holder = new ProcessBus;
    static struct AtExit {
        ~AtExit() {
            std::lock_guard lock(holder->mutex);
            holder->bus.reset();
        }
    } atExit;
    return *holder;
}

}  // namespace

// The caller does not own the bus; a later change of stand destroys it and leaves this pointer
// dangling.
SensorBus* processSensorBus() {
    ProcessBus& p = processBus();
    std::lock_guard lock(p.mutex);
    return p.bus.get();
}

void followProcessStand(const std::shared_ptr<Stand>& stand) {
    ProcessBus& p = processBus();
    std::lock_guard lock(p.mutex);
    // Nothing to do when this stand already has its bus. The same stand without one, after a
    // failed attempt, is tried again.
    if (stand == p.stand && (p.bus || !stand)) return;
    // The old bus must go before the new one is made: both use the same names, and its destructor
    // would otherwise remove the new memories.
    p.bus.reset();
    p.stand = stand;
    if (!stand) return;
    std::string error;
    p.bus = SensorBus::create(stand, &error);
    if (!p.bus)
        std::fprintf(stderr, "data server: %s\n", error.c_str());
    else if (p.clients > 0)
        p.bus->serveClients(true);
}

SensorBusClient::SensorBusClient() {
    ProcessBus& p = processBus();
    std::lock_guard lock(p.mutex);
    // Only the first client starts the thread and only the last one to go ends it; those in
    // between just change the count.
    if (++p.clients == 1 && p.bus) p.bus->serveClients(true);
}

SensorBusClient::~SensorBusClient() {
    ProcessBus& p = processBus();
    std::lock_guard lock(p.mutex);
    if (--p.clients == 0 && p.bus) p.bus->serveClients(false);
}

int sensorBusClients() {
    ProcessBus& p = processBus();
    std::lock_guard lock(p.mutex);
    return p.clients;
}

bool processSensorBusRunning() {
    ProcessBus& p = processBus();
    std::lock_guard lock(p.mutex);
    return p.bus && p.bus->running();
}

}  // namespace orv::dataserver
