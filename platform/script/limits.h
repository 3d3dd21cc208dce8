#pragma once
// What one engine's runs may use: a deadline and a memory budget. The run under
// way on a thread is found through RunLimits::current(), so that long work deep
// inside a built-in, an operator or an array copy can count against the time
// budget, and every text and array a run builds is charged to its engine's memory.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orv::script {

// Bytes of script values an engine holds, against its limit. Shared with the
// values themselves, which give their bytes back when they are released, even
// after the engine is gone.
struct MemoryBudget {
    std::atomic<std::int64_t> used{0};
    std::atomic<std::int64_t> limit{512ll * 1024 * 1024};
};

// Bytes charged to the budget of the run under way on this thread, given back
// when the charge is destroyed. Outside any run nothing is charged.
class MemoryCharge {
public:
    MemoryCharge() = default;
    // Throws ScriptError 7 when the bytes do not fit in the budget.
    explicit MemoryCharge(std::size_t bytes);
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    ~MemoryCharge();

private:
    std::shared_ptr<MemoryBudget> budget_;
    std::int64_t bytes_ = 0;
};

class RunLimits {
public:
    std::chrono::milliseconds budget{10000};
    std::chrono::steady_clock::time_point deadline{};
    std::shared_ptr<MemoryBudget> memory = std::make_shared<MemoryBudget>();

    // Past the deadline: throws the time-budget error, which On Error Resume Next does not hold back.
    void checkTime();
    // Work done inside one long operation (characters compared, bytes or items
    // copied); the clock is read once per kWorkPerCheck units.
    void countWork(std::size_t units) {
        work_ += units;
        if (work_ >= kWorkPerCheck) {
            work_ = 0;
            checkTime();
        }
    }

    // The limits of the innermost run on this thread, or nullptr outside any run.
    static RunLimits* current();

    // Makes `limits` the current ones for its lifetime (runs nest: a host object
    // may run another engine, or the same one, from inside a call).
    class Scope {
    public:
        explicit Scope(RunLimits& limits);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RunLimits* saved_;
    };

private:
    static constexpr std::size_t kWorkPerCheck = 1u << 20;
    std::size_t work_ = 0;
};

// Counts work against the time budget of the run under way on this thread (none: nothing).
inline void countWork(std::size_t units) {
    if (RunLimits* l = RunLimits::current()) l->countWork(units);
}

}  // namespace orv::script
