#include "components/sensors/common/eventring.h"

#include <sys/mman.h>

#include <mutex>

#include "framework/eventlog.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <ctime>
#include <thread>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/sensorbus.h"

namespace orv::sensors {

namespace ipc = boost::interprocess;

namespace {

// A record found being rewritten, or a ring whose bounds are being moved, is
// looked at again this many times before the event counts as gone.
constexpr int kReadTries = 4;

std::int64_t Number(const EventChannelBlock& b, int j) { return LoadShared64(b.numbers[j]); }

// The record that holds event k by the ring's bounds, or -1. Sets *busy when a
// bound was being written.
int RecordOf(const EventChannelBlock& b, std::int64_t k, bool* busy) {
    const std::int32_t w = LoadShared(b.writePosition);
    const std::int64_t first = Number(b, 0);
    *busy = first == kEventBeingWritten;
    if (w <= 0 || w >= kEventRecords) {
        // Not wrapped: record 0 holds the oldest event, the rest follow it.
        const std::int64_t newest = LoadShared64(b.newestHeld);
        if (first >= 0 && k >= first && k <= newest && k - first < kEventRecords) return static_cast<int>(k - first);
        return -1;
    }
    // Wrapped at w: records 0 .. w-1 hold the newer events, w .. 19999 the older.
    const std::int64_t newerLast = Number(b, w - 1);
    if (first >= 0 && newerLast >= 0 && k >= first && k <= newerLast && k - first < w)
        return static_cast<int>(k - first);
    const std::int64_t olderFirst = Number(b, w);
    const std::int64_t olderLast = Number(b, kEventRecords - 1);
    *busy = *busy || newerLast == kEventBeingWritten || olderFirst == kEventBeingWritten ||
            olderLast == kEventBeingWritten;
    if (olderFirst >= 0 && olderLast >= 0 && k >= olderFirst && k <= olderLast && k - olderFirst < kEventRecords - w)
        return w + static_cast<int>(k - olderFirst);
    return -1;
}

enum class Copy { Whole, Gone, Busy };

// The record's number before and after the copy must both be k.
Copy CopyRecord(const EventChannelBlock& b, int j, std::int64_t k, EventRecord& out) {
    const std::int64_t before = LoadShared64(b.numbers[j]);
    if (before != k) return before == kEventBeingWritten ? Copy::Busy : Copy::Gone;
    const auto* words = reinterpret_cast<const std::uint32_t*>(b.records + std::size_t(j) * kEventRecordBytes);
    auto word = [&](int i) {
        return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(words[i])).load(std::memory_order_relaxed);
    };
    EventRecord r;
    r.number = k;
    r.seconds = static_cast<std::int32_t>(word(0));
    r.micro = static_cast<std::int32_t>(word(1));
    for (int i = 0; i < kMaxEventValues; ++i) r.values[std::size_t(i)] = std::bit_cast<float>(word(2 + i));
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::int64_t after = LoadShared64(b.numbers[j], std::memory_order_relaxed);
    if (after != k) return after == kEventBeingWritten ? Copy::Busy : Copy::Gone;
    out = r;
    return Copy::Whole;
}

}  // namespace

// ---- the memory -------------------------------------------------------------------------

struct EventMemory::Impl {
    // Set when the memory is the process's own: the bus writes the rings while it is held.
    std::unique_ptr<orv::dataserver::SensorBusClient> client;
    ipc::shared_memory_object shm;
    ipc::mapped_region region;
    std::mutex dropMutex;
    std::atomic<bool> cut{false};
    // What is read once the memory was cut short: zero pages of the process's own.
    void* empty = nullptr;
    ~Impl() {
        if (empty) ::munmap(empty, kEventMemoryBytes);
    }
};

EventMemory::EventMemory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    ring_ = static_cast<const EventChannelRing*>(impl_->region.get_address());
}

EventMemory::~EventMemory() = default;

const EventChannelRing& EventMemory::ring() const {
    if (impl_->cut) return *ring_.load();
    ipc::offset_t size = 0;
    if (impl_->shm.get_size(size) && size >= static_cast<ipc::offset_t>(kEventMemoryBytes)) return *ring_.load();
    std::lock_guard lock(impl_->dropMutex);
    if (!impl_->cut) {
        void* zeros = ::mmap(nullptr, kEventMemoryBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (zeros == MAP_FAILED) {
            static const EventChannelRing* const none = new EventChannelRing{};  // the rare last resort
            zeros = const_cast<EventChannelRing*>(none);
        } else {
            impl_->empty = zeros;
        }
        // The mapping stays (a reader may be in it this moment) but is looked at no more.
        ring_ = static_cast<const EventChannelRing*>(zeros);
        impl_->cut = true;
        orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                    .type = orv::eventlog::EVENTLOG_ERROR_TYPE,
                                    .category = 0,
                                    .eventId = orv::eventlog::kEventIdOrv,
                                    .strings = {"память событий " + std::string(impl_->shm.get_name()) +
                                                " урезана другой программой (" + std::to_string(size) +
                                                " байт) и больше не читается"}});
    }
    return *ring_.load();
}

std::unique_ptr<EventMemory> EventMemory::openNamed(const std::string& name, std::string* error) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->shm = ipc::shared_memory_object(ipc::open_only, name.c_str(), ipc::read_write);
        ipc::offset_t size = 0;
        if (!impl->shm.get_size(size) || size < static_cast<ipc::offset_t>(kEventMemoryBytes)) {
            if (error) *error = name + " is smaller than the event memory";
            return nullptr;
        }
        impl->region = ipc::mapped_region(impl->shm, ipc::read_write, 0, kEventMemoryBytes);
    } catch (const ipc::interprocess_exception& e) {
        if (error) *error = name + ": " + e.what();
        return nullptr;
    }
    return std::unique_ptr<EventMemory>(new EventMemory(std::move(impl)));
}

std::unique_ptr<EventMemory> EventMemory::open(std::string* error) {
    const std::string name = SharedName(kEventMemoryName);
    auto memory = openNamed(name, nullptr);
    // The embedded data server makes its memories when it starts.
    if (!memory) {
        orv::dataserver::processStand();
        memory = openNamed(name, error);
    }
    if (memory) memory->impl_->client = std::make_unique<orv::dataserver::SensorBusClient>();
    return memory;
}

// ---- events -----------------------------------------------------------------------------

const EventChannelBlock* FindEventBlock(const SensorSharedMemory& memory, const EventChannelRing& ring,
                                        std::int32_t converterSerial, std::int32_t node) {
    if (converterSerial == 0) return nullptr;
    int converter = -1;
    for (int c = 0; c < kConverterCount && converter < 0; ++c)
        if (LoadShared(memory.converters.serial(c)) == converterSerial) converter = c;
    if (converter < 0) return nullptr;
    for (const EventChannelBlock& b : ring.blocks) {
        const std::int32_t n = LoadShared(b.node);
        if (n <= 0 || n != node || LoadShared(b.converterIndex) != converter) continue;
        // More values than a record holds would be read from the records after it.
        const std::int32_t m = LoadShared(b.valueCount);
        if (m < 0 || m > kMaxEventValues) continue;
        return &b;
    }
    return nullptr;
}

std::int64_t NewestEvent(const EventChannelBlock& block) {
    return std::max<std::int64_t>(LoadShared64(block.nextEvent) - 1, 0);
}

bool ReadEvent(const EventChannelBlock& block, std::int64_t k, EventRecord& out) {
    if (k <= 0) return false;
    for (int t = 0; t < kReadTries; ++t) {
        if (t > 0) std::this_thread::yield();
        bool busy = false;
        const int j = RecordOf(block, k, &busy);
        if (j < 0) {
            if (busy) continue;
            return false;
        }
        switch (CopyRecord(block, j, k, out)) {
        case Copy::Whole: out.valueCount = LoadShared(block.valueCount); return true;
        case Copy::Gone: return false;
        case Copy::Busy: continue;
        }
    }
    return false;
}

void ReadEvents(const EventChannelBlock& block, std::int64_t from, std::int64_t to, std::vector<EventRecord>& out) {
    // No ring holds an event older than its size allows.
    from = std::max({from, to - kEventRecords + 1, std::int64_t(1)});
    EventRecord r;
    for (std::int64_t k = from; k <= to; ++k)
        if (ReadEvent(block, k, r)) out.push_back(r);
}

std::string EventTimeText(std::int64_t seconds, double fraction) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[64] = "";
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y_%m_%d %H_%M_%S", &local);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %f", fraction);
    return std::string(text) + tail;
}

}  // namespace orv::sensors
