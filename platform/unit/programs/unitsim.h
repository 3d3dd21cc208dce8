#pragma once
// What the programs of the installation's simulated units share
// (installationunits.h): a unit's value that a stand or a test sets while
// the program reads it, whole-number settings held to their range, the
// reports, and the self-test of the BRT and PKiN units.

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/unit/program.h"

namespace orv::unit::sim {

// A value of a simulated unit, set from any thread.
template <class T>
class Shared {
public:
    explicit Shared(T initial) : value_(std::move(initial)) {}
    void set(T v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

// A setting that must be a whole number within [min, max] (a fraction is
// cut towards zero); anything else is refused with the reason.
inline int WholeSetting(Context& ctx, const std::string& program, const std::string& what, double value, int min,
                        int max, int& out) {
    if (!std::isfinite(value) || value < min || value >= static_cast<double>(max) + 1.0) {
        ctx.fail(program + ": " + what + " must lie between " + std::to_string(min) + " and " + std::to_string(max));
        return kRefused;
    }
    out = static_cast<int>(value);
    return kOk;
}

inline constexpr int kMaxPort = 255;
inline constexpr int kMaxWhole = 2147483647;

// A switch: 0 off, any other number on; no number is refused.
inline int SwitchSetting(Context& ctx, const std::string& program, const std::string& what, double value, int& out) {
    if (!std::isfinite(value)) {
        ctx.fail(program + ": " + what + " must be a number");
        return kRefused;
    }
    out = value != 0 ? 1 : 0;
    return kOk;
}

inline int NoParameter(Context& ctx, const std::string& program, int index) {
    ctx.fail(program + " has no parameter " + std::to_string(index));
    return kUnknownIndex;
}

// A report: its index is the selector, its code the number of values.
inline void Report(Context& ctx, std::int32_t selector, std::vector<float> values) {
    Result r;
    r.values = std::move(values);
    r.code = static_cast<std::int32_t>(r.values.size());
    r.codeIsCount = true;
    r.index = selector;
    ctx.emitResult(std::move(r));
}

// A unit's block: the one set for it, or its own when none is set.
inline std::vector<float> BlockOr(const Shared<std::vector<float>>& set, std::vector<float> own) {
    std::vector<float> block = set.get();
    return block.empty() ? own : block;
}

// The self-test of the BRT and PKiN units:
//   0 port number (0 to 255), 1 working mode, 2 the parameter under test
//   (from 0), 3 mode (0 normal, 1 test).
// Every second: index 0 with the level of the parameter under test (one
// value); in test mode index 1 with the six memory tests. A member adds its
// own settings (from index 4) and reports after these.
class SelfTestUnit : public Program {
public:
    struct Unit {
        Shared<std::vector<float>> levels{{}};
        Shared<std::vector<float>> memory{std::vector<float>(6, 1.0f)};
    };

    SelfTestUnit(std::string name, Unit& unit) : name_(std::move(name)), unit_(unit) {}

    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
        case 0: return WholeSetting(ctx, name_, "the port number", value, 0, kMaxPort, port_);
        case 1: return WholeSetting(ctx, name_, "the working mode", value, 0, kMaxWhole, workingMode_);
        case 2: return WholeSetting(ctx, name_, "the parameter under test", value, 0, kMaxWhole, parameter_);
        case 3: return WholeSetting(ctx, name_, "the mode", value, 0, 1, mode_);
        default: return setOwn(ctx, index, value);
        }
    }

    void step(Context& ctx) override {
        const std::vector<float> levels = unit_.levels.get();
        const auto at = static_cast<std::size_t>(parameter_);
        Report(ctx, 0, {at < levels.size() ? levels[at] : 0.0f});
        if (mode_ == 1) Report(ctx, 1, unit_.memory.get());
        reportOwn(ctx);
    }

protected:
    virtual int setOwn(Context& ctx, int index, double) { return NoParameter(ctx, name_, index); }
    virtual void reportOwn(Context&) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
    Unit& unit_;
    int port_ = 1;
    int workingMode_ = 0;
    int parameter_ = 0;
    int mode_ = 0;
};

// A link that passes a unit's data on while it is switched on:
//   0 port number (0 to 255), 1 state (0 off, any other on).
// A member adds its own settings (from index 2) and reports every second
// while the link is on.
class DataLink : public Program {
public:
    explicit DataLink(std::string name) : name_(std::move(name)) {}

    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
        case 0: return WholeSetting(ctx, name_, "the port number", value, 0, kMaxPort, port_);
        case 1: return SwitchSetting(ctx, name_, "the state", value, state_);
        default: return setOwn(ctx, index, value);
        }
    }

    void step(Context& ctx) override {
        if (state_) report(ctx);
    }

protected:
    virtual int setOwn(Context& ctx, int index, double) { return NoParameter(ctx, name_, index); }
    virtual void report(Context& ctx) = 0;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int port_ = 1;
    int state_ = 0;
};

// A set of memory-test results: the unit's own (all passed) for an empty one.
inline std::vector<float> MemoryTestsOr(std::vector<float> results) {
    return results.empty() ? std::vector<float>(6, 1.0f) : results;
}

}  // namespace orv::unit::sim
