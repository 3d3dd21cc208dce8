#include "platform/script/limits.h"

#include <string>

#include "platform/script/host_object.h"

namespace orv::script {

namespace {
thread_local RunLimits* currentLimits = nullptr;
}  // namespace

MemoryCharge::MemoryCharge(std::size_t bytes) {
    RunLimits* limits = RunLimits::current();
    if (!limits || bytes == 0) return;
    MemoryBudget& b = *limits->memory;
    const auto n = static_cast<std::int64_t>(bytes);
    if (b.used.fetch_add(n, std::memory_order_relaxed) + n > b.limit.load(std::memory_order_relaxed)) {
        b.used.fetch_sub(n, std::memory_order_relaxed);
        throw ScriptError::runtime(err::OutOfMemory);
    }
    budget_ = limits->memory;
    bytes_ = n;
}

MemoryCharge::~MemoryCharge() {
    if (budget_) budget_->used.fetch_sub(bytes_, std::memory_order_relaxed);
}

void RunLimits::checkTime() {
    if (std::chrono::steady_clock::now() <= deadline) return;
    ScriptError e(err::TimeBudget,
                  "The script ran longer than its time budget of " + std::to_string(budget.count()) + " ms and was stopped",
                  std::string(kRuntimeSource));
    e.fatal = true;
    throw e;
}

RunLimits* RunLimits::current() { return currentLimits; }

RunLimits::Scope::Scope(RunLimits& limits) : saved_(currentLimits) { currentLimits = &limits; }

RunLimits::Scope::~Scope() { currentLimits = saved_; }

}  // namespace orv::script
