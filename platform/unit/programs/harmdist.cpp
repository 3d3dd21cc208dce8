// "harmdist": the harmonic distortion of one channel. The strongest line of
// a Hann-windowed spectrum is the fundamental; the harmonics are the lines
// at its multiples within the band. Parameters:
//   0 channel position   1 the coefficient: 0 in %, 1 in dB
//   2 range index k (the band is rate / 2 / 10^k)   3 averaging time, s
// Each averaging period emits (2, [RMS of the harmonics, harmonic
// coefficient], 0) and writes the coefficient into the virtual channel
// "КНИ <channel name>". Text 4 names a results file that receives the
// newest harmonics (frequency and RMS of each, the fundamental first).

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

// Lines of the analysis: the fundamental is found to within one line.
constexpr std::size_t kLength = 4096;
// Lines either side of a harmonic that hold its Hann-windowed power.
constexpr std::size_t kSpread = 3;

class HarmonicDistortion : public Program {
public:
    HarmonicDistortion() { p_[3] = 1.0; }

    int stepPeriodMs() const override { return 50; }
    void start(Context&) override { restart(); }
    void stop(Context& ctx) override { output_.drop(ctx); }

    int setParameter(Context& ctx, int index, double value) override {
        if (index < 0 || index > 3) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        if (index == 2 && (value < 0 || value > 4)) {
            ctx.fail("the frequency range index must lie between 0 and 4");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index != 1) restart();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 4) {
            ctx.fail("text " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return file_.ask(ctx, text);
    }

    void step(Context& ctx) override {
        auto* server = ctx.server();
        if (!server) return;
        const int ch = static_cast<int>(p_[0]);
        if (ch < 0 || ch >= server->quanChannel()) return;
        samples_.clear();
        bool restarted = false;
        if (!reader_.read(*server, ch, samples_, &restarted)) return;
        if (restarted) restart();
        framer_.configure(kLength, 1);
        if (power_.size() != kLength / 2) power_.assign(kLength / 2, 0.0);
        const double rate = reader_.rate();
        framer_.push(samples_, [&](const std::complex<double>* bins) {
            AddLinePower(bins, framer_.windowSum(), power_);
            if (++frames_ >= FramesFor(p_[3], rate, kLength)) emit(ctx, *server, ch, rate);
        });
    }

private:
    void restart() {
        reader_.reset(static_cast<int>(p_[2]));
        framer_.clear();
        power_.assign(power_.size(), 0.0);
        frames_ = 0;
    }

    // The power of the line near bin k (its spread lines summed, per the window's noise band).
    double LinePowerAt(std::size_t k, double noiseBins) const {
        double sum = 0;
        for (std::size_t i = k > kSpread ? k - kSpread : 1; i <= k + kSpread && i < power_.size(); ++i) sum += power_[i];
        return sum / noiseBins;
    }

    void emit(Context& ctx, dataserver::Session& server, int channel, double rate) {
        const double frames = static_cast<double>(frames_);
        for (double& v : power_) v /= frames;
        const double noiseBins = static_cast<double>(kLength) * framer_.windowSquares() /
                                 (framer_.windowSum() * framer_.windowSum());
        // The fundamental: the strongest line above the lowest few.
        std::size_t f1 = 0;
        for (std::size_t k = kSpread + 1; k < power_.size(); ++k)
            if (!f1 || power_[k] > power_[f1]) f1 = k;
        const double df = rate / static_cast<double>(kLength);
        std::vector<float> freq, rms;
        double fundamental = 0, harmonics = 0;
        if (f1) {
            // The peak between lines: the centre of the three strongest.
            const double a = power_[f1 - 1], b = power_[f1], c = f1 + 1 < power_.size() ? power_[f1 + 1] : 0;
            const double centre = static_cast<double>(f1) + (c - a) / (a + b + c);
            fundamental = LinePowerAt(f1, noiseBins);
            freq.push_back(static_cast<float>(centre * df));
            rms.push_back(static_cast<float>(std::sqrt(fundamental)));
            for (int h = 2;; ++h) {
                const auto k = static_cast<std::size_t>(std::lround(centre * h));
                if (k + kSpread >= power_.size()) break;
                const double p = LinePowerAt(k, noiseBins);
                harmonics += p;
                freq.push_back(static_cast<float>(centre * h * df));
                rms.push_back(static_cast<float>(std::sqrt(p)));
            }
        }
        const double ratio = fundamental > 0 ? std::sqrt(harmonics / fundamental) : 0.0;
        const float coefficient = static_cast<float>(
            p_[1] != 0 ? 20.0 * std::log10(std::max(ratio, 1e-15)) : 100.0 * ratio);
        const auto harmonicRms = static_cast<float>(std::sqrt(harmonics));
        ctx.emitResult({.code = 2, .values = {harmonicRms, coefficient}, .index = 0, .codeIsCount = false});
        output_.write(ctx, "КНИ " + server.channelName(channel), p_[1] != 0 ? "дБ" : "%",
                      1000.0 / static_cast<double>(std::max<std::int64_t>(1, std::llround(frames * kLength / rate * 1000))),
                      server.currentTime(channel), std::span<const float>(&coefficient, 1));

        last_ = ResultsTable{.title = "Анализ нелинейных искажений", .rangeHz = rate / 2, .x = freq, .columns = {}};
        last_.columns = {{"СКЗ гармоники", server.channelUnits(channel), rms}};
        file_.update(ctx, std::move(last_));
        power_.assign(power_.size(), 0.0);
        frames_ = 0;
    }

    std::array<double, 4> p_{};
    BandReader reader_;
    Framer framer_;
    std::vector<double> samples_, power_;
    std::size_t frames_ = 0;
    VirtualOutput output_;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::HarmonicDistortion, "harmdist")
