// "spectr": the narrow-band spectrum of one channel. Parameters:
//   0 channel position        1 range index k (the band is rate / 2 / 10^k)
//   3 averaging time, s       4 level: 0 density, 1 power, 2 RMS, 3 peak
//   8 FFT length (twice the number of lines, even)
//   11 window 0..5            13 0/1 differentiate twice/once, 2 none, 3/4 integrate once/twice
//   14 scale: 0 linear, 1 dB  20 keep the maximum   21 keep the mean
//   22 seconds over which the maximum and the mean are kept (10 .. 100000)
//   9, 10, 19 are taken and kept; 255 starts, 127 stops.
// Each averaging period (the linear mean of the frames' powers over the
// averaging time) emits kind 0 the frequencies of the lines, kind 1 the
// spectrum, kind 2 the maximum and kind 3 the mean when they are kept.
// Text 23 names a results file that receives the newest result.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

class NarrowBand : public Program {
public:
    NarrowBand() {
        p_[3] = 1.0;
        p_[4] = kRms;
        p_[8] = 100;
        p_[11] = 2;
        p_[13] = kNoProcessing;
        p_[14] = 1;
        p_[22] = 100;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 23) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        if (index == 8 && !ValidLength(value)) {
            ctx.fail("the FFT length must be an even number from 2 to " + std::to_string(kMaxLength));
            return kRefused;
        }
        if (index == 1 && (value < 0 || value > 4)) {
            ctx.fail("the frequency range index must lie between 0 and 4");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index == 0 || index == 1 || index == 3 || index == 8 || index == 11 || index == 22) restart();
        if (index == 20 || index == 21) resetKept();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 23) {
            ctx.fail("text " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return file_.ask(ctx, text);
    }

    void step(Context& ctx) override {
        if (!on_) return;
        auto* server = ctx.server();
        if (!server) return;
        const int ch = static_cast<int>(p_[0]);
        if (ch < 0 || ch >= server->quanChannel()) return;
        samples_.clear();
        bool restarted = false;
        if (!reader_.read(*server, ch, samples_, &restarted)) return;
        if (restarted) restart(false);
        framer_.configure(static_cast<std::size_t>(p_[8]), static_cast<int>(p_[11]));
        const std::size_t lines = framer_.size() / 2;
        if (power_.size() != lines) power_.assign(lines, 0.0);
        framer_.push(samples_, [&](const std::complex<double>* bins) {
            const std::size_t wanted = FramesFor(p_[3], reader_.rate(), framer_.size());
            // A result of one frame that is neither processed nor kept goes
            // from the bins to its levels without an array of powers.
            if (frames_ == 0 && wanted == 1 && static_cast<int>(p_[13]) == kNoProcessing && p_[20] == 0 && p_[21] == 0) {
                frames_ = 1;
                emit(ctx, bins);
                return;
            }
            // A mean's first frame sets the lines: they are never cleared apart.
            if (frames_ == 0)
                SetLinePower(bins, framer_.windowSum(), power_);
            else
                AddLinePower(bins, framer_.windowSum(), power_);
            if (++frames_ >= wanted) emit(ctx);
        });
    }

private:
    void restart(bool resetReader = true) {
        if (resetReader) reader_.reset(static_cast<int>(p_[1]));
        framer_.clear();
        power_.assign(power_.size(), 0.0);
        frames_ = 0;
        resetKept();
    }
    void resetKept() {
        max_.clear();
        sum_.clear();
        kept_ = 0;
        keptSeconds_ = 0;
    }

    // The result of the frames since the last; of the one frame whose bins
    // are given when it is shown as it is (no processing, nothing kept).
    void emit(Context& ctx, const std::complex<double>* bins = nullptr) {
        const std::size_t n = framer_.size(), lines = n / 2;
        const double rate = reader_.rate();
        const double frames = static_cast<double>(frames_);
        const auto freq = FrequencySeries(n, rate);
        const int calc = static_cast<int>(p_[4]), intDiff = static_cast<int>(p_[13]);
        const bool log = p_[14] != 0;
        const double noiseBand = rate * framer_.windowSquares() / (framer_.windowSum() * framer_.windowSum());
        auto levels = [&](std::span<const double> power) {
            std::vector<float> out;
            Levels(power, calc, log, noiseBand, out);
            return out;
        };
        std::vector<float> spectrum;
        if (bins) {
            FrameLevels(bins, framer_.windowSum(), lines, calc, log, noiseBand, spectrum);
        } else {
            for (double& v : power_) v /= frames;
            for (std::size_t k = 0; k < lines; ++k) power_[k] *= IntDiffGain(intDiff, freq[k]);
            keep(frames * static_cast<double>(n) / rate);
            spectrum = levels(power_);
        }

        last_ = ResultsTable{.title = "Узкополосный спектр", .rangeHz = rate / 2, .x = freq, .columns = {}};
        const std::string unit = log ? "дБ" : "";
        last_.columns.push_back({"Спектр", unit, std::move(spectrum)});
        ctx.emitResult({.code = 0, .values = freq, .index = 0, .codeIsCount = true});
        ctx.emitResult({.code = 0, .values = last_.columns.back().values, .index = 1, .codeIsCount = true});
        if (p_[20] != 0) {
            last_.columns.push_back({"Макс. спектр", unit, levels(max_)});
            ctx.emitResult({.code = 0, .values = last_.columns.back().values, .index = 2, .codeIsCount = true});
        }
        if (p_[21] != 0) {
            std::vector<double> mean(sum_);
            for (double& v : mean) v /= static_cast<double>(kept_);
            last_.columns.push_back({"Сред. спектр", unit, levels(mean)});
            ctx.emitResult({.code = 0, .values = last_.columns.back().values, .index = 3, .codeIsCount = true});
        }
        file_.update(ctx, std::move(last_));
        frames_ = 0;
    }

    // The period's powers into the kept maximum and mean, which start again
    // after their time.
    void keep(double period) {
        const std::size_t lines = power_.size();
        if (keptSeconds_ + period > std::clamp(p_[22], 10.0, 100000.0) || max_.size() != lines) {
            max_.assign(lines, 0.0);
            sum_.assign(lines, 0.0);
            kept_ = 0;
            keptSeconds_ = 0;
        }
        keptSeconds_ += period;
        for (std::size_t k = 0; k < lines; ++k) {
            max_[k] = std::max(max_[k], power_[k]);
            sum_[k] += power_[k];
        }
        ++kept_;
    }

    std::array<double, 24> p_{};
    bool on_ = false;
    BandReader reader_;
    Framer framer_;
    std::vector<double> samples_, power_, max_, sum_;
    std::size_t frames_ = 0, kept_ = 0;
    double keptSeconds_ = 0;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::NarrowBand, "spectr")
