#pragma once
// The sensor-module memories "MyDataS0" and "MyEventChannelsS0": the byte
// layouts that the data server (the stand's sensor bus) and the sensor-module
// components share. Both sides include this header; every offset is checked
// below.
//
// All integers are 32-bit little-endian, floats IEEE single precision. The
// region's fields are plain int32 words: a side that must see the other's
// write in order (the command word last, the status word last, a mailbox
// slot's busy flag) goes through std::atomic_ref.
//
// Names: shared-memory objects and their lock carry the prefix from
// $CORVANE_SHM_PREFIX, so that programs that run side by side (parallel
// tests) never meet. Without it the prefix names the process: the embedded
// data server's memory is then its own program's. A prefix with anything but
// letters, digits, '_', '-' or '.' is not taken: the name is a path in /dev/shm.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace orv::sensors {

// ---- names ------------------------------------------------------------------------------

inline constexpr std::string_view kSensorMemoryName = "MyDataS0";
inline constexpr std::string_view kEventMemoryName = "MyEventChannelsS0";

inline bool IsSafeNamePart(std::string_view part) {
    if (part.size() > 64) return false;
    for (char c : part) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The process's prefix of shared-memory names.
inline std::string SharedNamePrefix() {
    const char* prefix = std::getenv("CORVANE_SHM_PREFIX");
    if (prefix && IsSafeNamePart(prefix)) return prefix;
    return "corvane" + std::to_string(::getpid()) + ".";
}

// The name of a shared object under the process's prefix.
inline std::string SharedName(std::string_view base) { return SharedNamePrefix() + std::string(base); }
// The name of the lock that serialises the requests of one memory.
inline std::string SharedLockName(std::string_view base) { return SharedName(base) + ".request"; }

// ---- layout -----------------------------------------------------------------------------

inline constexpr int kConverterCount = 27;
inline constexpr int kModuleRecordCount = 1000;
inline constexpr int kMailboxSlots = 20;
inline constexpr int kFirstStreamBytes = 17384;
inline constexpr int kSecondStreamBytes = 17452;
inline constexpr int kCommandDataBytes = 200;

// Request commands.
inline constexpr std::int32_t kCommandRead = 1;
inline constexpr std::int32_t kCommandWrite = -1;

// Module type codes of the module table.
inline constexpr std::int32_t kTypeS1 = 3;
inline constexpr std::int32_t kTypeS2 = 10;
inline constexpr std::int32_t kTypeS4G = 16;

// One request and its answer, shared by every client.
struct SensorRequestBlock {
    std::int32_t reserved0;
    std::int32_t moduleIndex;     // the module asked for; the answer repeats the module it answers for
    std::int32_t command;         // 1 read, -1 write; written last by the client
    std::int32_t reserved12;
    std::int32_t status;          // 0 by the client before a command, 1 by the server when answered
    std::int32_t converterIndex;  // -1 in a read; the module's converter in the answer
    std::int32_t minusOne;        // -1 in every request
    std::int32_t firstLength;     // bytes of the first stream of the answer
    std::int32_t secondLength;    // bytes of the second stream
    std::uint8_t first[kFirstStreamBytes];
    std::uint8_t second[kSecondStreamBytes];
};

// 27 entries at a stride of 84 bytes, of which only the first word (the
// converter's serial, 0 for a free entry) is defined; the last entry ends
// after that word, 16 unused bytes before the module table.
struct ConverterTable {
    static constexpr int kStrideWords = 21;
    std::int32_t words[551];
    std::int32_t& serial(int k) { return words[kStrideWords * k]; }
    const std::int32_t& serial(int k) const { return words[kStrideWords * k]; }
};

struct ModuleRecord {
    std::int32_t typeCode;
    std::uint32_t serialLow;  // the 64-bit serial, split so that the record keeps 4-byte alignment
    std::uint32_t serialHigh;
    std::uint8_t unused[12];
    std::int32_t converterIndex;
    std::int32_t node;  // above 0 in a record in use

    std::uint64_t serial() const { return (std::uint64_t(serialHigh) << 32) | serialLow; }
    void setSerial(std::uint64_t s) {
        serialLow = static_cast<std::uint32_t>(s);
        serialHigh = static_cast<std::uint32_t>(s >> 32);
    }
};

// One command of a mailbox slot.
struct ModuleCommand {
    std::int32_t busy;             // 0 free; 1 set by the client after copying the command
    std::int32_t node;             // target module's node address
    std::int32_t registerAddress;  // of the first parameter written
    std::int32_t dataBytes;        // 4 per parameter
    std::int32_t converterSerial;  // serial number of the module's converter
    std::uint8_t data[kCommandDataBytes];
};

struct ModuleMailbox {
    ModuleCommand slots[kMailboxSlots];
};

struct SensorSharedMemory {
    SensorRequestBlock request;
    ConverterTable converters;
    ModuleRecord modules[kModuleRecordCount];
    std::uint8_t unused69076[32];
    ModuleMailbox mailboxes[kConverterCount];
};

static_assert(sizeof(SensorRequestBlock) == 34872);
static_assert(offsetof(SensorRequestBlock, moduleIndex) == 4);
static_assert(offsetof(SensorRequestBlock, command) == 8);
static_assert(offsetof(SensorRequestBlock, status) == 16);
static_assert(offsetof(SensorRequestBlock, converterIndex) == 20);
static_assert(offsetof(SensorRequestBlock, minusOne) == 24);
static_assert(offsetof(SensorRequestBlock, firstLength) == 28);
static_assert(offsetof(SensorRequestBlock, secondLength) == 32);
static_assert(offsetof(SensorRequestBlock, first) == 36);
static_assert(offsetof(SensorRequestBlock, second) == 17420);
static_assert(sizeof(ConverterTable) == 2204);
static_assert(ConverterTable::kStrideWords * 4 * (kConverterCount - 1) + 4 + 16 == sizeof(ConverterTable));
static_assert(sizeof(ModuleRecord) == 32);
static_assert(offsetof(ModuleRecord, serialLow) == 4);
static_assert(offsetof(ModuleRecord, serialHigh) == 8);
static_assert(offsetof(ModuleRecord, converterIndex) == 24);
static_assert(offsetof(ModuleRecord, node) == 28);
static_assert(sizeof(ModuleCommand) == 220);
static_assert(offsetof(ModuleCommand, registerAddress) == 8);
static_assert(offsetof(ModuleCommand, converterSerial) == 16);
static_assert(offsetof(ModuleCommand, data) == 20);
static_assert(sizeof(ModuleMailbox) == 4400);
static_assert(offsetof(SensorSharedMemory, converters) == 34872);
static_assert(offsetof(SensorSharedMemory, modules) == 37076);
static_assert(offsetof(SensorSharedMemory, mailboxes) == 69108);
static_assert(sizeof(SensorSharedMemory) == 187908);

inline constexpr std::size_t kSensorMemoryBytes = sizeof(SensorSharedMemory);

// A shared word, read and written so that the other process sees it in order.
inline std::int32_t LoadShared(const std::int32_t& word) {
    return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(word)).load(std::memory_order_acquire);
}
inline void StoreShared(std::int32_t& word, std::int32_t value) {
    std::atomic_ref<std::int32_t>(word).store(value, std::memory_order_release);
}
// Mailbox slot states: free, being filled by the client that claimed it, ready for the server.
inline constexpr std::int32_t kSlotFree = 0;
inline constexpr std::int32_t kSlotReady = 1;
inline constexpr std::int32_t kSlotFilling = 2;

// Takes a free slot (free → filling): true when this caller took it, so no
// two clients ever fill one slot.
inline bool ClaimSlot(std::int32_t& busy) {
    std::int32_t expected = kSlotFree;
    return std::atomic_ref<std::int32_t>(busy).compare_exchange_strong(expected, kSlotFilling,
                                                                        std::memory_order_acq_rel);
}

// ---- event channels ("MyEventChannelsS0") -------------------------------------------------
// One block per event sensor (S0 series): the sensor's converter and node,
// the number of parameter values of its events, and a ring of 20000 event
// records with the number of the event each holds.
//
// The writer numbers events from 1 and puts event e into record
// (e - 1) mod 20000. The write position is 0 until the ring wraps, then the
// record the next event goes to; records 0 .. w-1 hold the newer events,
// w .. 19999 the older ones, each part in order. A record is written as a
// sequence: its number is set to kEventBeingWritten, the record is filled,
// then the number is set to the event's. A reader takes an event only when
// the record's number is the event's both before and after its copy.

inline constexpr int kEventBlocks = 20;
inline constexpr int kEventRecords = 20000;
inline constexpr int kEventRecordBytes = 100;
inline constexpr int kEventHeadBytes = 8;  // int32 seconds since 1970, int32 microseconds
// The parameter values a 100-byte record holds after its time.
inline constexpr int kMaxEventValues = (kEventRecordBytes - kEventHeadBytes) / 4;
inline constexpr std::int64_t kEventBeingWritten = -1;

struct EventChannelBlock {
    std::int32_t converterIndex;  // of the sensor's converter in "MyDataS0"
    std::int32_t node;            // above 0 in a block in use
    std::int32_t valueCount;      // m: parameter values per event
    std::int32_t writePosition;   // 0 until the ring wraps, then the record of the next event
    std::int64_t nextEvent;       // the number the next event gets; the newest is one less
    std::uint8_t records[kEventRecords * kEventRecordBytes];
    std::int64_t numbers[kEventRecords];  // the event each record holds
    std::int64_t newestHeld;
    std::uint8_t unused[240000];
};

struct EventChannelRing {
    EventChannelBlock blocks[kEventBlocks];
};

static_assert(offsetof(EventChannelBlock, node) == 4);
static_assert(offsetof(EventChannelBlock, valueCount) == 8);
static_assert(offsetof(EventChannelBlock, writePosition) == 12);
static_assert(offsetof(EventChannelBlock, nextEvent) == 16);
static_assert(offsetof(EventChannelBlock, records) == 24);
static_assert(offsetof(EventChannelBlock, numbers) == 2000024);
static_assert(offsetof(EventChannelBlock, newestHeld) == 2160024);
static_assert(offsetof(EventChannelBlock, unused) == 2160032);
static_assert(sizeof(EventChannelBlock) == 2400032);
static_assert(sizeof(EventChannelRing) == 20 * 2400032);
static_assert(kMaxEventValues == 23);

inline constexpr std::size_t kEventMemoryBytes = sizeof(EventChannelRing);

inline std::int64_t LoadShared64(const std::int64_t& word, std::memory_order order = std::memory_order_acquire) {
    return std::atomic_ref<std::int64_t>(const_cast<std::int64_t&>(word)).load(order);
}
inline void StoreShared64(std::int64_t& word, std::int64_t value,
                          std::memory_order order = std::memory_order_release) {
    std::atomic_ref<std::int64_t>(word).store(value, order);
}

// ---- descriptor records -----------------------------------------------------------------
// A record's head: word 0 holds the length (bits 0-11, head included; 0
// means a bare 8-byte head) and the type (bits 12-21); word 1 is opaque.

inline constexpr int kRecordHead = 8;

inline constexpr int RecordLengthField(std::uint32_t header) { return static_cast<int>(header & 0xFFFu); }
inline constexpr int RecordType(std::uint32_t header) { return static_cast<int>((header >> 12) & 0x3FFu); }
// The bytes the record takes in its stream; 0 for a length field of 1 to 7,
// which no record can have.
inline constexpr int RecordSpan(std::uint32_t header) {
    const int length = RecordLengthField(header);
    return length == 0 ? kRecordHead : (length < kRecordHead ? 0 : length);
}
inline constexpr std::uint32_t MakeRecordHeader(int type, int length, std::uint32_t high = 0) {
    return (high & 0xFFC00000u) | ((static_cast<std::uint32_t>(type) & 0x3FFu) << 12) |
           (static_cast<std::uint32_t>(length) & 0xFFFu);
}

// Record types.
inline constexpr int kRecordChannel = 0x0d0;
inline constexpr int kRecordDevice = 0x18c;
inline constexpr int kRecordThermocouple = 0x13d;
inline constexpr int kRecordCalibration = 0x0ba;
inline constexpr int kRecordStrainGauge = 0x19c;
inline constexpr int kRecordPulseGenerator = 0x209;
inline constexpr int kRecordGeneratorOutput = 0x169;
inline constexpr int kRecordResistance = 0x0ae;

// Little-endian fields of a byte image.
inline std::uint32_t GetU32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}
inline void PutU32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    at[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace orv::sensors
