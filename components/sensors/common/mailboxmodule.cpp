/*
 * Keeps a module's parameters in step with the requested ones by comparing them every period with
 * the block last posted. The window's thread only stores words and serial halves in atomics; the
 * single worker reads them, and it alone touches applied_ and present_, so no lock is needed.
 */
#include "components/sensors/common/mailboxmodule.h"

namespace orv::sensors {

namespace {

constexpr int kPeriodMs = 50;

}  // namespace

CMailboxModule::CMailboxModule(const orv::kit::Shape& shape, int baseRegister, std::span<const std::int32_t> initial)
    : CSensorModule(shape, false), base_(baseRegister),
      count_(static_cast<int>(std::min<std::size_t>(initial.size(), kMaxParameters))) {
    for (int p = 0; p < count_; ++p) requested_[std::size_t(p)] = initial[std::size_t(p)];
}

// Step() uses this class's members, so the worker must end before they are destroyed.
CMailboxModule::~CMailboxModule() { StopWorkers(); }

void CMailboxModule::SetWord(int p, std::int32_t word) {
    if (p < 0 || p >= count_) return;
    requested_[std::size_t(p)] = word;
    SetModifiedFlag();
}

void CMailboxModule::SetSerialHigh(std::int32_t v) {
    serialHigh_ = v;
    SetModifiedFlag();
}

void CMailboxModule::SetSerialLow(std::int32_t v) {
    serialLow_ = v;
    SetModifiedFlag();
}

void CMailboxModule::ExchangeSerial(CPropExchange* px) {
    if (px->IsLoading() && px->GetVersion() < kSerialKept) return;
    std::int32_t high = serialHigh_, low = serialLow_;
    px->Exchange("SerialNumH", high, std::int32_t{0});
    px->Exchange("SerialNumL", low, std::int32_t{0});
    serialHigh_ = high;
    serialLow_ = low;
}

std::vector<CSensorModule::WorkerSpec> CMailboxModule::Workers() {
    return {{kPeriodMs, [this](Stopper& s) { Step(s); }}};
}

void CMailboxModule::Step(Stopper&) {
    // Each half goes through an unsigned 32-bit type, or a negative low half would spread its sign
    // over the high one: high 1 and low -1 give 0x1FFFFFFFF.
    const std::uint64_t serial = (std::uint64_t(static_cast<std::uint32_t>(serialHigh_.load())) << 32) |
                                 static_cast<std::uint32_t>(serialLow_.load());
    const SensorSharedMemory& shared = memory().shared();
    int record = -1;
    if (serial != 0)
        for (int r = 0; r < kModuleRecordCount && record < 0; ++r)
            if (shared.modules[r].node > 0 && shared.modules[r].serial() == serial) record = r;
    if (record < 0) {
        // Forgetting the module here makes its next appearance get the whole block again.
        present_ = false;
        return;
    }
    std::array<std::int32_t, kMaxParameters> wanted{};
    for (int p = 0; p < count_; ++p) wanted[std::size_t(p)] = requested_[std::size_t(p)];
    // The first parameter to send; count_ means nothing changed. With nine parameters and changes
    // at 2 and 5, first is 2 and seven words go out from register base_ + 8.
    int first = present_ ? count_ : 0;
    if (present_)
        for (int p = 0; p < count_ && first == count_; ++p)
            if (wanted[std::size_t(p)] != applied_[std::size_t(p)]) first = p;
    if (first == count_) return;
    const ModuleRecord& m = shared.modules[record];
    const std::span<const std::int32_t> block(wanted.data() + first, std::size_t(count_ - first));
    if (!PostModuleCommand(memory(), m.converterIndex, m.node, base_ + 4 * first, block)) return;
    // Noted only once the command is posted: after a failed post the same difference is found
    // again next period.
    applied_ = wanted;
    present_ = true;
}

ORV_BEGIN_MEMBERS(CMailboxModule, CSensorModule)
ORV_EXCHANGE(ExchangeSerial)
ORV_END_MEMBERS()

}  // namespace orv::sensors
