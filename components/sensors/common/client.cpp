/*
 * Gives sensor components their access to the shared memory of the data server: interruptible
 * waits, opening the memory, descriptor requests, module commands and lookups in the module table.
 * A descriptor request runs in fixed steps: take the inter-process lock, fill the single request
 * block, poll its status, parse the answer into the caller's set. Commands to modules go through
 * per-converter mailboxes instead, without that lock. The pauses between polls and lock attempts
 * all go through a Stopper, so interrupting it ends a request early. The table lookups take no
 * lock and work on whatever the memory holds at that moment.
 */
#include "components/sensors/common/client.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include "framework/eventlog.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/sensorbus.h"
#include "platform/win/clock.h"

namespace orv::sensors {

namespace ipc = boost::interprocess;

namespace {

// How often a wait on a clock that a test moves by hand looks at it again, ms.
constexpr int kManualClockLookMs = 2;
constexpr int kLockRetryMs = 20;

// The due times of the waits in progress (see Stopper::AnyWaitDue).
struct Waits {
    std::mutex mutex;
    // A multiset, since several waits may fall due in the same millisecond.
    std::multiset<std::int64_t> due;
};
// Built on first use, which the language makes thread-safe, so waits started from several threads
// share one instance.
Waits& waits() {
    static Waits w;
    return w;
}

// Keeps one due time registered for as long as the object lives. Erasing goes by iterator, not by
// value, so a second wait with the same due time keeps its entry; other inserts and erases leave a
// multiset iterator valid. A copy would erase the same entry twice, hence none is allowed.
class WaitEntry {
public:
    explicit WaitEntry(std::int64_t due) {
        Waits& w = waits();
        std::lock_guard lock(w.mutex);
        at_ = w.due.insert(due);
    }
    ~WaitEntry() {
        Waits& w = waits();
        std::lock_guard lock(w.mutex);
        w.due.erase(at_);
    }
    WaitEntry(const WaitEntry&) = delete;
    WaitEntry& operator=(const WaitEntry&) = delete;

private:
    std::multiset<std::int64_t>::iterator at_;
};

}  // namespace

// ---- waits ------------------------------------------------------------------------------

bool Stopper::wait(std::int64_t ms) {
    // A negative time counts as 0: such a wait returns true at once unless the stopper is already
    // interrupted.
    const std::int64_t due = orv::win::Clock::nowMs() + std::max<std::int64_t>(ms, 0);
    // Declared before the lock and so destroyed after it: the registry's mutex is not taken while
    // mutex_ is held.
    const WaitEntry entry(due);
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked at before the clock, so an interrupted wait returns false even when its time has
        // also run out.
        if (stop_) return false;
        const std::int64_t now = orv::win::Clock::nowMs();
        if (now >= due) return true;
        // A clock moved by hand can jump without waking anyone, so it is looked at again every 2
        // ms; with the real clock the whole remainder is slept in one go.
        const std::int64_t left = orv::win::Clock::isManual() ? kManualClockLookMs : due - now;
        wake_.wait_for(lock, std::chrono::milliseconds(left), [this] { return stop_.load(); });
    }
}

// Covers the waits of every Stopper in the process. The set is sorted, so its first entry is the
// earliest due time. True also while a wait that is due has not yet woken and removed its entry.
bool Stopper::AnyWaitDue() {
    Waits& w = waits();
    std::lock_guard lock(w.mutex);
    return !w.due.empty() && *w.due.begin() <= orv::win::Clock::nowMs();
}

void Stopper::interrupt() {
    {
        // Set under the mutex: otherwise a waiter could test the flag, miss the change and the
        // notification, and sleep out its full time.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

// The flag stays set after an interrupt, so each later wait fails at once until this is called.
void Stopper::reset() {
    std::lock_guard lock(mutex_);
    stop_ = false;
}

// ---- the memory -------------------------------------------------------------------------

struct SensorMemory::Impl {
    // Set when the memory is the process's own: the bus serves while it is held.
    std::unique_ptr<orv::dataserver::SensorBusClient> client;
    // Members are destroyed in reverse order, so the mapping goes before the client declared above
    // it.
    ipc::shared_memory_object shm;
    ipc::mapped_region region;
    std::unique_ptr<ipc::named_mutex> lock;
    std::mutex dropMutex;
    // Once set it stays set: the zeros are used from then on, even if the memory grows back.
    std::atomic<bool> cut{false};
    // What the component sees once the memory was cut short: zeros of its own.
    std::unique_ptr<SensorSharedMemory> empty;
};

SensorMemory::SensorMemory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    memory_ = static_cast<SensorSharedMemory*>(impl_->region.get_address());
}

SensorMemory::~SensorMemory() = default;

// Checks the size on each call until the memory is found cut; a size that cannot be read counts as
// cut too.
SensorSharedMemory& SensorMemory::shared() const {
    if (!intact()) return *memory_.load();
    ipc::offset_t size = 0;
    if (impl_->shm.get_size(size) && size >= static_cast<ipc::offset_t>(kSensorMemoryBytes)) return *memory_.load();
    // Cut short by another program: the pages past the cut would fault on
    // the next touch. Dropped, once.
    std::lock_guard lock(impl_->dropMutex);
    // Several threads may see the short size together. The first to get the mutex switches over
    // and reports; the others find the flag set and just take the new pointer.
    if (!impl_->cut) {
        impl_->empty = std::make_unique<SensorSharedMemory>();
        std::memset(impl_->empty.get(), 0, sizeof(SensorSharedMemory));
        // The mapping stays (another worker may be reading it this moment) but
        // is looked at no more.
        memory_ = impl_->empty.get();
        // Set only after memory_ points to the zeros, because a thread that sees the flag returns
        // memory_ without checking the size.
        impl_->cut = true;
        orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                    .type = orv::eventlog::EVENTLOG_ERROR_TYPE,
                                    .category = 0,
                                    .eventId = orv::eventlog::kEventIdOrv,
                                    .strings = {"память датчиков " + std::string(impl_->shm.get_name()) +
                                                " урезана другой программой (" + std::to_string(size) +
                                                " байт) и больше не читается"}});
    }
    // In the zeroed memory no module has a node above 0, so lookups come back empty, and a request
    // there ends by its poll limit or by an interrupt.
    return *memory_.load();
}

bool SensorMemory::intact() const { return !impl_->cut; }

// Opens existing objects and creates none. On failure it returns null, and what was already opened
// is released with impl.
std::unique_ptr<SensorMemory> SensorMemory::openNamed(const std::string& name, const std::string& lockName,
                                                      std::string* error) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->shm = ipc::shared_memory_object(ipc::open_only, name.c_str(), ipc::read_write);
        ipc::offset_t size = 0;
        // Tested before mapping, since pages past the object's end would fault when touched. A
        // larger object is accepted, but only kSensorMemoryBytes of it are mapped.
        if (!impl->shm.get_size(size) || size < static_cast<ipc::offset_t>(kSensorMemoryBytes)) {
            if (error) *error = name + " is smaller than the sensor memory";
            return nullptr;
        }
        impl->region = ipc::mapped_region(impl->shm, ipc::read_write, 0, kSensorMemoryBytes);
        impl->lock = std::make_unique<ipc::named_mutex>(ipc::open_only, lockName.c_str());
    } catch (const ipc::interprocess_exception& e) {
        if (error) *error = name + ": " + e.what();
        return nullptr;
    }
    return std::unique_ptr<SensorMemory>(new SensorMemory(std::move(impl)));
}

std::unique_ptr<SensorMemory> SensorMemory::open(std::string* error) {
    const std::string name = SharedName(kSensorMemoryName);
    const std::string lockName = SharedLockName(kSensorMemoryName);
    // A failure here is expected when no server runs yet, so its text is dropped; only the second
    // attempt reports an error.
    auto memory = openNamed(name, lockName, nullptr);
    // The embedded data server makes its memory when it starts.
    if (!memory) {
        orv::dataserver::processStand();
        memory = openNamed(name, lockName, error);
    }
    if (memory) memory->impl_->client = std::make_unique<orv::dataserver::SensorBusClient>();
    return memory;
}

// Retries every 20 ms instead of blocking in the mutex, so that an interrupt can end it. After
// false the lock is not held and must not be released.
bool SensorMemory::lock(Stopper& stop) {
    for (;;) {
        if (stop.interrupted()) return false;
        if (tryLock()) return true;
        if (!stop.wait(kLockRetryMs)) return false;
    }
}

bool SensorMemory::tryLock() {
    try {
        return impl_->lock->try_lock();
    } catch (const ipc::interprocess_exception&) {
        // An error counts as "not acquired", so lock() goes on trying until it is interrupted.
        return false;
    }
}

void SensorMemory::unlock() { impl_->lock->unlock(); }

// ---- requests ---------------------------------------------------------------------------

namespace {

void Issue(SensorRequestBlock& rq, int m, int n, std::int32_t command) {
    rq.moduleIndex = m;
    rq.converterIndex = n;
    rq.minusOne = -1;
    // Cleared before the command goes out: a 1 left by the previous request would make Await
    // report an answer at its first look.
    StoreShared(rq.status, 0);
    StoreShared(rq.command, command);  // last: the server acts on it
}

// Polls the status until the answer is complete.
Outcome Await(SensorRequestBlock& rq, Stopper& stop, const Polling& polling) {
    // A first wait of 0 goes straight to the first look.
    if (polling.firstWaitMs > 0 && !stop.wait(polling.firstWaitMs)) return Outcome::Interrupted;
    for (int polls = 0;; ++polls) {
        if (LoadShared(rq.status) == 1) return Outcome::Answered;
        // Tested after the status, so an answer that came during the last interval still counts.
        // With intervalMs 2000 and maxPolls 1 the status is looked at, 2 s pass, it is looked at
        // once more, then the request times out. A maxPolls of 0 sets no limit: only an answer or
        // an interrupt ends the loop.
        if (polling.maxPolls > 0 && polls >= polling.maxPolls) return Outcome::TimedOut;
        if (!stop.wait(polling.intervalMs)) return Outcome::Interrupted;
    }
}

Outcome TakeAnswer(const SensorRequestBlock& rq, ModuleDescriptorSet& set) {
    if (!set.Parse(rq.first, rq.firstLength, rq.second, rq.secondLength)) return Outcome::Refused;
    // Taken from the block, not from the caller: a read is issued with converter -1, and
    // UpdateDescriptor hands the index stored here to its write. After a refused answer both
    // indices keep their old values.
    set.moduleIndex = rq.moduleIndex;
    set.converterIndex = rq.converterIndex;
    return Outcome::Answered;
}

}  // namespace

namespace {

// One read under the lock the caller holds; `foreign` when the answer is another module's.
Outcome ReadLocked(SensorRequestBlock& rq, Stopper& stop, int m, const Polling& polling, ModuleDescriptorSet& set,
                   bool& foreign) {
    Issue(rq, m, -1, kCommandRead);
    const Outcome waited = Await(rq, stop, polling);
    // The answer counts as foreign when the block names a module other than the one asked for. The
    // outcome is then still Answered with the set not filled, so callers must test `foreign`
    // first.
    foreign = waited == Outcome::Answered && LoadShared(rq.moduleIndex) != m;
    if (waited != Outcome::Answered || foreign) return waited;
    return TakeAnswer(rq, set);
}

Outcome WriteLocked(SensorRequestBlock& rq, Stopper& stop, int m, int n, const Polling& polling,
                    ModuleDescriptorSet& set) {
    // Done before the request is issued, so a set that does not serialise sends no command.
    if (!set.Serialise(rq.first, sizeof rq.first, rq.second, sizeof rq.second)) return Outcome::Refused;
    Issue(rq, m, n, kCommandWrite);
    const Outcome waited = Await(rq, stop, polling);
    if (waited != Outcome::Answered) return waited;
    // The answer is parsed into the same set, which afterwards holds what came back, not what was
    // sent.
    return TakeAnswer(rq, set);
}

}  // namespace

Outcome ReadDescriptor(SensorMemory& memory, Stopper& stop, int m, const Polling& polling, ModuleDescriptorSet& set) {
    SensorRequestBlock& rq = memory.shared().request;
    for (;;) {
        bool foreign = false;
        {
            // Held for one attempt only: the scope ends before the pause, which lets other clients
            // use the block meanwhile. Foreign answers are retried without a limit until the
            // stopper is interrupted.
            RequestLock lock(memory, stop);
            if (!lock) return Outcome::Interrupted;
            const Outcome got = ReadLocked(rq, stop, m, polling, set, foreign);
            if (!foreign) return got;
        }
        // Another client's request took the block: ask again after a pause.
        if (!stop.wait(polling.foreignPauseMs)) return Outcome::Interrupted;
    }
}

Outcome WriteDescriptor(SensorMemory& memory, Stopper& stop, int m, int n, const Polling& polling,
                        ModuleDescriptorSet& set) {
    RequestLock lock(memory, stop);
    if (!lock) return Outcome::Interrupted;
    return WriteLocked(memory.shared().request, stop, m, n, polling, set);
}

// Reads, edits and writes under one lock, so no other client that respects the lock can change the
// descriptor in between. `edit` runs with the lock held and must not call the request functions
// here, which would wait for it. It runs at most once, since a foreign answer is retried before it
// is reached; when it returns false nothing is written.
Outcome UpdateDescriptor(SensorMemory& memory, Stopper& stop, int m, const Polling& readPolling,
                         const Polling& writePolling, const std::function<bool(ModuleDescriptorSet&)>& edit,
                         ModuleDescriptorSet& set) {
    SensorRequestBlock& rq = memory.shared().request;
    for (;;) {
        bool foreign = false;
        {
            RequestLock lock(memory, stop);
            if (!lock) return Outcome::Interrupted;
            const Outcome got = ReadLocked(rq, stop, m, readPolling, set, foreign);
            if (!foreign) {
                if (got != Outcome::Answered) return got;
                if (!edit(set)) return Outcome::Refused;
                return WriteLocked(rq, stop, m, set.converterIndex, writePolling, set);
            }
        }
        if (!stop.wait(readPolling.foreignPauseMs)) return Outcome::Interrupted;
    }
}

// Hands a register write to the converter's mailbox without waiting. True means the command was
// queued, not that the module has carried it out. An empty list of words is accepted and gives a
// command with 0 data bytes.
bool PostModuleCommand(SensorMemory& memory, int converterIndex, int node, int registerAddress,
                       std::span<const std::int32_t> words) {
    if (converterIndex < 0 || converterIndex >= kConverterCount ||
        words.size() * 4 > static_cast<std::size_t>(kCommandDataBytes))
        return false;
    SensorSharedMemory& shared = memory.shared();
    ModuleMailbox& box = shared.mailboxes[converterIndex];
    for (ModuleCommand& slot : box.slots) {
        // Slots in use are passed over; a claimed one belongs to this call until it is marked
        // ready.
        if (!ClaimSlot(slot.busy)) continue;
        slot.node = node;
        slot.registerAddress = registerAddress;
        slot.dataBytes = static_cast<std::int32_t>(words.size() * 4);
        slot.converterSerial = shared.converters.serial(converterIndex);
        // Clears what an earlier command left behind the words now written.
        std::memset(slot.data, 0, sizeof slot.data);
        for (std::size_t i = 0; i < words.size(); ++i)
            PutU32(slot.data + 4 * i, static_cast<std::uint32_t>(words[i]));
        // Marked ready last, when all fields are filled in, because the same field serves as claim
        // and as hand-over.
        StoreShared(slot.busy, kSlotReady);
        return true;
    }
    // No slot was free; trying again is up to the caller.
    return false;
}

// ---- modules ----------------------------------------------------------------------------

namespace {

// An index off the converter table gives 0, the same as an entry without a serial.
std::int32_t ConverterSerial(const SensorSharedMemory& memory, std::int32_t converter) {
    return converter >= 0 && converter < kConverterCount ? memory.converters.serial(converter) : 0;
}

}  // namespace

// The module's position, from 0, when the present modules are ordered by converter serial and then
// by node. With modules at (0x2b, 4), (0x2b, 6) and (0x30, 1) the last gets 2, as both others have
// a smaller serial, and the middle one gets 1. Records with equal serial and node share a number.
// The number is worked out anew on each call, so it can shift when modules come or go.
int ModuleNumber(const SensorSharedMemory& memory, int r) {
    if (r < 0 || r >= kModuleRecordCount || memory.modules[r].node <= 0) return -1;
    const ModuleRecord& own = memory.modules[r];
    const std::int32_t serial = ConverterSerial(memory, own.converterIndex);
    int number = 0;
    for (const ModuleRecord& rec : memory.modules) {
        if (rec.node <= 0) continue;
        const std::int32_t s = ConverterSerial(memory, rec.converterIndex);
        // Modules whose converter has no serial are left out of the count for those that have one.
        if (s > 0 && s < serial) ++number;
        else if (s == serial && rec.node < own.node) ++number;
    }
    return number;
}

int FindModuleRecord(const SensorSharedMemory& memory, std::int32_t typeCode, std::uint64_t serial) {
    for (int r = 0; r < kModuleRecordCount; ++r) {
        const ModuleRecord& rec = memory.modules[r];
        if (rec.typeCode != typeCode || rec.node <= 0) continue;
        // A serial of 0 matches any module, so the first present record of the type is returned.
        if (serial == 0 || rec.serial() == serial) return r;
    }
    return -1;
}

namespace {

// The record number is not checked here: callers pass one that is within the table and has a node
// above 0. Each call scans the module table again for the number.
ModuleRef RefOf(const SensorSharedMemory& memory, int r) {
    const ModuleRecord& rec = memory.modules[r];
    return {r, ModuleNumber(memory, r), rec.converterIndex, rec.node, ConverterSerial(memory, rec.converterIndex),
            rec.serial()};
}

}  // namespace

std::optional<ModuleRef> FindModule(const SensorSharedMemory& memory, std::int32_t typeCode, std::uint64_t serial) {
    const int r = FindModuleRecord(memory, typeCode, serial);
    if (r < 0) return std::nullopt;
    return RefOf(memory, r);
}

std::vector<ModuleRef> ListModules(const SensorSharedMemory& memory) {
    std::vector<ModuleRef> out;
    for (int r = 0; r < kModuleRecordCount; ++r)
        if (memory.modules[r].node > 0) out.push_back(RefOf(memory, r));
    std::sort(out.begin(), out.end(), [](const ModuleRef& a, const ModuleRef& b) { return a.index < b.index; });
    return out;
}

bool AnyConverter(const SensorSharedMemory& memory) {
    for (int k = 0; k < kConverterCount; ++k)
        if (memory.converters.serial(k) != 0) return true;
    return false;
}

// For serial 0x2b, channel name "T" and node 4 the keys are "orvS6 2b", "ORVS6 2b" and "T (4)";
// the hex digits are lower case in both spellings.
ChannelKeys ModuleChannelKeys(std::int32_t converterSerial, const std::string& channelName, int node) {
    char lower[32], upper[32];
    std::snprintf(lower, sizeof lower, "orvS6 %x", static_cast<unsigned>(converterSerial));
    std::snprintf(upper, sizeof upper, "ORVS6 %x", static_cast<unsigned>(converterSerial));
    return {lower, upper, channelName + " (" + std::to_string(node) + ")"};
}

// Reads hex with or without the 0x prefix and stops at the first other character: "0x2b" gives 2,
// then 2 * 16 + 11 = 43. Text without digits gives 0, which FindModuleRecord takes as any serial.
// Beyond 16 significant digits the leading ones are shifted out.
std::uint64_t ParseSerial(const std::string& text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    std::uint64_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    return v;
}

// Lower-case hex without a prefix, which ParseSerial reads back to the same value.
std::string SerialText(std::uint64_t serial) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRIx64, serial);
    return buffer;
}

std::string DateText(std::uint32_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Gives the time in the machine's local zone; the _r form fills the caller's own struct, so
    // threads do not share a buffer.
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

}  // namespace orv::sensors
