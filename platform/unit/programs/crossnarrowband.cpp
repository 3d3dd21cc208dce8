// "vspectr": the cross narrow-band spectrum of two channels of one rate.
// Parameters:
//   0 first channel position  1 second channel position
//   2 range index k (the band is rate / 2 / 10^k)   3 averaging time, s
//   5 window 0..5             6 0/1 differentiate twice/once, 2 none, 3/4 integrate once/twice
//   7 averaging: 0 linear (the mean over the averaging time), 1 exponential
//     (each frame weighs 1 / the frames of the averaging time)
//   8 FFT length (twice the number of lines, even)
//   14..18 also emit the real part, the imaginary part, the phase, the
//   coherence, the transfer characteristic
//   4, 12 are taken and kept; 255 starts, 127 stops.
// Each averaging period emits kind 0 the frequencies of the lines, kind 1
// the modulus of the cross power of each line, then kinds 2 to 6 as asked:
// Re and Im of the cross power, its phase in degrees, the coherence
// |Gxy|² / (Gxx·Gyy) and the modulus of the transfer Gxy / Gxx.
// Text 19 names a results file that receives the newest result.

#include <array>
#include <cmath>
#include <numbers>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

class CrossNarrowBand : public Program {
public:
    CrossNarrowBand() {
        p_[3] = 1.0;
        p_[5] = 1;
        p_[6] = kNoProcessing;
        p_[8] = 2000;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 18) {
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
        if (index == 2 && (value < 0 || value > 4)) {
            ctx.fail("the frequency range index must lie between 0 and 4");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index <= 3 || index == 5 || index == 7 || index == 8) restart();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 19) {
            ctx.fail("text " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return file_.ask(ctx, text);
    }

    void step(Context& ctx) override {
        if (!on_) return;
        bool restarted = false;
        if (!pair_.read(ctx, static_cast<int>(p_[0]), static_cast<int>(p_[1]), restarted)) {
            if (restarted) restart();
            return;
        }
        const auto n = static_cast<std::size_t>(p_[8]);
        const int window = static_cast<int>(p_[5]);
        framers_[0].configure(n, window);
        framers_[1].configure(n, window);
        const std::size_t lines = n / 2;
        if (gxy_.size() != lines) {
            gxy_.assign(lines, {});
            gxx_.assign(lines, 0.0);
            gyy_.assign(lines, 0.0);
        }
        // Frames of the two channels are taken in step: a frame of the first
        // waits for the same frame of the second.
        const std::size_t both = std::min(pair_.samples[0].size(), pair_.samples[1].size());
        const std::size_t wanted = FramesFor(p_[3], pair_.readers[0].rate(), n);
        const bool exponential = p_[7] != 0;
        for (std::size_t at = 0; at < both;) {
            const std::size_t take = std::min(both - at, n - pendingFill_);
            std::span<const double> x(pair_.samples[0].data() + at, take), y(pair_.samples[1].data() + at, take);
            at += take;
            pendingFill_ += take;
            framers_[0].push(x, [&](const std::complex<double>* bins) { xBins_.assign(bins, bins + lines); });
            framers_[1].push(y, [&](const std::complex<double>* bins) {
                const double s = framers_[1].windowSum();
                const double scale = 2.0 / (s * s);
                const double weight = exponential ? 1.0 / static_cast<double>(wanted) : 1.0;
                for (std::size_t k = 0; k < lines; ++k) {
                    const double f = k ? scale : scale / 2;
                    const std::complex<double> xy = std::conj(xBins_[k]) * bins[k] * f;
                    const double xx = std::norm(xBins_[k]) * f, yy = std::norm(bins[k]) * f;
                    if (exponential && seeded_) {
                        gxy_[k] += (xy - gxy_[k]) * weight;
                        gxx_[k] += (xx - gxx_[k]) * weight;
                        gyy_[k] += (yy - gyy_[k]) * weight;
                    } else {
                        gxy_[k] += xy;
                        gxx_[k] += xx;
                        gyy_[k] += yy;
                    }
                }
                seeded_ = true;
                if (++frames_ >= wanted) emit(ctx);
            });
            if (pendingFill_ == n) pendingFill_ = 0;
        }
        pair_.samples[0].erase(pair_.samples[0].begin(), pair_.samples[0].begin() + static_cast<std::ptrdiff_t>(both));
        pair_.samples[1].erase(pair_.samples[1].begin(), pair_.samples[1].begin() + static_cast<std::ptrdiff_t>(both));
    }

private:
    void restart() {
        for (int i = 0; i < 2; ++i) {
            pair_.readers[i].reset(static_cast<int>(p_[2]));
            framers_[i].clear();
            pair_.samples[i].clear();
        }
        gxy_.assign(gxy_.size(), {});
        gxx_.assign(gxx_.size(), 0.0);
        gyy_.assign(gyy_.size(), 0.0);
        frames_ = 0;
        pendingFill_ = 0;
        seeded_ = false;
    }

    void emit(Context& ctx) {
        const std::size_t n = framers_[0].size(), lines = n / 2;
        const double rate = pair_.readers[0].rate();
        const bool exponential = p_[7] != 0;
        const double frames = exponential ? 1.0 : static_cast<double>(frames_);
        const auto freq = FrequencySeries(n, rate);
        const int intDiff = static_cast<int>(p_[6]);
        std::array<std::vector<float>, 7> out;
        for (auto& o : out) o.resize(lines);
        for (std::size_t k = 0; k < lines; ++k) {
            const double g = IntDiffGain(intDiff, freq[k]);
            const std::complex<double> xy = gxy_[k] / frames * g;
            const double xx = gxx_[k] / frames, yy = gyy_[k] / frames;
            out[1][k] = static_cast<float>(std::abs(xy));
            out[2][k] = static_cast<float>(xy.real());
            out[3][k] = static_cast<float>(xy.imag());
            out[4][k] = static_cast<float>(std::arg(xy) * 180.0 / std::numbers::pi);
            const double xyRaw = std::norm(gxy_[k] / frames);
            out[5][k] = xx > 0 && yy > 0 ? static_cast<float>(xyRaw / (xx * yy)) : 0.0f;
            out[6][k] = xx > 0 ? static_cast<float>(std::abs(gxy_[k] / frames) / xx) : 0.0f;
        }
        static const char* const kNames[] = {"", "Взаимный спектр", "Re", "Im", "Фаза", "Когерентность",
                                             "Передаточная характеристика"};
        static const char* const kUnits[] = {"", "", "", "", "град", "", ""};
        last_ = ResultsTable{.title = "Взаимный узкополосный спектр", .rangeHz = rate / 2, .x = freq, .columns = {}};
        ctx.emitResult({.code = 0, .values = freq, .index = 0, .codeIsCount = true});
        for (int kind = 1; kind <= 6; ++kind) {
            if (kind > 1 && p_[static_cast<std::size_t>(12 + kind)] == 0) continue;
            ctx.emitResult({.code = 0, .values = out[static_cast<std::size_t>(kind)], .index = kind, .codeIsCount = true});
            last_.columns.push_back({kNames[kind], kUnits[kind], std::move(out[static_cast<std::size_t>(kind)])});
        }
        file_.update(ctx, std::move(last_));
        frames_ = 0;
        if (!exponential) {
            gxy_.assign(lines, {});
            gxx_.assign(lines, 0.0);
            gyy_.assign(lines, 0.0);
        }
    }

    std::array<double, 19> p_{};
    bool on_ = false, seeded_ = false;
    ChannelPair pair_;
    std::array<Framer, 2> framers_;
    std::vector<std::complex<double>> xBins_, gxy_;
    std::vector<double> gxx_, gyy_;
    std::size_t frames_ = 0, pendingFill_ = 0;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::CrossNarrowBand, "vspectr")
