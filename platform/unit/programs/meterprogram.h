#pragma once
// What the programs of the single-value meters share: numbered settings, a
// measurement once per period of the window layer's clock, and the virtual
// channel a meter writes its values into under a name of its making.

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/unit/program.h"

namespace orv::unit {

// Seconds of the meters' averaging choices (0: 0.1 s, 1: 1 s, 2: 10 s).
inline double AveragingSeconds(double code) {
    switch (static_cast<int>(code)) {
        case 1: return 1.0;
        case 2: return 10.0;
        default: return 0.1;
    }
}

// A virtual channel a program writes into, made (or made again under a new
// name or rate) as needed.
class VirtualOutput {
public:
    void write(Context& ctx, const std::string& name, const std::string& units, double frequency, double time,
               std::span<const float> samples) {
        if (handle_ && (name != name_ || frequency != frequency_)) drop(ctx);
        if (!handle_) {
            ChannelSpec spec;
            spec.name = name;
            spec.units = units;
            spec.frequency = frequency;
            spec.maxLevel = 1e6;
            spec.minLevel = -1e6;
            std::string error;
            handle_ = ctx.createChannel(spec, &error);
            if (!handle_) {
                ctx.fail(error);
                return;
            }
            name_ = name;
            frequency_ = frequency;
        }
        ctx.writeChannel(handle_, time, samples);
    }
    void drop(Context& ctx) {
        if (handle_) ctx.deleteChannel(handle_);
        handle_ = 0;
    }

private:
    int handle_ = 0;
    std::string name_;
    double frequency_ = 0;
};

// Rising passes of samples through a level band: a pass counts where a
// sample reaches high after the samples were at or below low. Times are in
// samples, interpolated at the crossing of the middle of the band.
inline std::vector<double> RisingEdges(std::span<const float> x, double low, double high, bool& armed) {
    std::vector<double> out;
    const double mid = (low + high) / 2.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        if (v <= low) armed = true;
        if (armed && v >= high) {
            armed = false;
            double t = static_cast<double>(i);
            if (i > 0 && x[i] != x[i - 1]) t = static_cast<double>(i - 1) + (mid - x[i - 1]) / (x[i] - x[i - 1]);
            out.push_back(t);
        }
    }
    return out;
}

class PeriodicMeter : public Program {
public:
    static constexpr int kSettings = 16;

    void start(Context& ctx) override { last_ = ctx.nowMs(); }
    void stop(Context& ctx) override { output_.drop(ctx); }
    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index < 0 || index >= kSettings) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        return kOk;
    }

    void step(Context& ctx) override {
        const std::int64_t now = ctx.nowMs();
        if (now - last_ < periodMs()) return;
        last_ = now;
        auto* server = ctx.server();
        if (server) measure(ctx, *server);
    }

protected:
    // How often a value is measured, ms.
    virtual std::int64_t periodMs() const = 0;
    virtual void measure(Context& ctx, dataserver::Session& server) = 0;

    double p(int index) const { return p_[static_cast<std::size_t>(index)]; }
    // The channel position in setting index, or -1 when the server has no such channel.
    int channel(dataserver::Session& server, int index) const {
        const double v = p(index);
        if (!(v >= 0) || v >= server.quanChannel()) return -1;
        return static_cast<int>(v);
    }

    // Writes samples into the program's virtual channel.
    void writeChannel(Context& ctx, const std::string& name, const std::string& units, double frequency,
                      double time, std::span<const float> samples) {
        output_.write(ctx, name, units, frequency, time, samples);
    }
    // One value a period into the channel, at the period's rate.
    void writeValue(Context& ctx, const std::string& name, const std::string& units, double time, float value) {
        writeChannel(ctx, name, units, 1000.0 / static_cast<double>(periodMs()), time, std::span<const float>(&value, 1));
    }

private:
    std::array<double, kSettings> p_{};
    std::int64_t last_ = 0;
    VirtualOutput output_;
};

// The mean of samples (0 for none).
inline double Mean(std::span<const float> x) {
    if (x.empty()) return 0;
    double s = 0;
    for (float v : x) s += v;
    return s / static_cast<double>(x.size());
}

// The spectrum of samples (their mean taken away) under a Hann window:
// bins 0 .. n/2 of an n-point transform. sumSquares receives the window's sum
// of squares (for levels by Parseval's rule).
std::vector<std::complex<double>> HannSpectrum(std::span<const float> x, double* sumSquares = nullptr);

// The bin of the strongest line above bin 0 (0 when there is none).
std::size_t StrongestBin(const std::vector<std::complex<double>>& spectrum);

}  // namespace orv::unit
