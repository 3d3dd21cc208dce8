// "dvspectr": the cross spectrum of two channels of one rate in fractional-
// octave bands, summed from Hann-windowed spectra fine enough for the
// narrowest band. Parameters:
//   0 first channel position  1 second channel position
//   2 averaging time, s (0.1 .. 100)
//   11 bands: 0 1/1, 1 1/3, 2 1/12, 3 1/24 octave   12 0 linear, 1 dB
//   5, 13..16 are taken and kept; 255 starts, 127 stops.
// Each averaging period emits one result of six blocks of one value a band:
// the band centres, the modulus of the cross power, its real and imaginary
// parts, its phase in degrees and the coherence |Gxy|² / (Gxx·Gyy).
// Text 17 names a results file that receives the newest result.

#include <array>
#include <cmath>
#include <numbers>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

// Data flows one way: step() pulls samples from both channels, cuts them into equal frames, adds
// each frame's spectra to gxy_, gxx_ and gyy_, and emit() folds those sums into bands once enough
// frames are in. An empty bands_ marks the set-up as stale, so restart() only has to clear it and
// the next step() rebuilds the bands, frame length and accumulators from the rate then in force.
// Both channels must advance in lockstep, since a cross spectrum of frames taken at different
// times has no meaningful phase.
class CrossFractionalOctave : public Program {
public:
    CrossFractionalOctave() {
        p_[2] = 1.0;
        p_[11] = 1;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        // Start and stop are handled ahead of the range check because both lie outside p_; their
        // value is ignored, and either one drops a half-finished average.
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 16) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        // These parameters decide which samples are averaged and how they are grouped, so the
        // average begins again. Index 12 is read only in emit(), so switching to dB applies to the
        // next result without losing frames.
        if (index <= 2 || index == 11) restart();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 17) {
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
        const double rate = pair_.readers[0].rate();
        // Sizing waits until here because the bands end at half the rate, which is known only once
        // the pair has been read.
        if (bands_.empty()) {
            bands_ = OctaveBands(static_cast<int>(p_[11]), rate / 2);
            if (bands_.empty()) return;
            const std::size_t n = LengthForBands(bands_, rate);
            framers_[0].configure(n, 1);
            framers_[1].configure(n, 1);
            gxy_.assign(n / 2, {});
            gxx_.assign(n / 2, 0.0);
            gyy_.assign(n / 2, 0.0);
        }
        const std::size_t n = framers_[0].size(), lines = n / 2;
        const std::size_t both = std::min(pair_.samples[0].size(), pair_.samples[1].size());
        const std::size_t wanted = FramesFor(std::clamp(p_[2], 0.1, 100.0), rate, n);
        // Each piece stops at a frame boundary, so one push completes at most one frame and xBins_
        // still holds the matching first-channel spectrum when the second channel's callback runs.
        // With n = 4096, 4000 samples pending and 500 new ones, the pieces are 96 and 404.
        for (std::size_t at = 0; at < both;) {
            const std::size_t take = std::min(both - at, n - pendingFill_);
            std::span<const double> x(pair_.samples[0].data() + at, take), y(pair_.samples[1].data() + at, take);
            at += take;
            pendingFill_ += take;
            framers_[0].push(x, [&](const std::complex<double>* bins) { xBins_.assign(bins, bins + lines); });
            framers_[1].push(y, [&](const std::complex<double>* bins) {
                const double s = framers_[1].windowSum();
                // One-sided power scale: a sine of amplitude A whose bin reaches A·s/2 yields 2/s²
                // · A²s²/4 = A²/2, its mean square.
                const double scale = 2.0 / (s * s);
                for (std::size_t k = 1; k < lines; ++k) {
                    // Conjugating the first channel makes the phase that of the second relative to
                    // the first: a second channel leading by 90° gives +90.
                    gxy_[k] += std::conj(xBins_[k]) * bins[k] * scale;
                    gxx_[k] += std::norm(xBins_[k]) * scale;
                    gyy_[k] += std::norm(bins[k]) * scale;
                }
                if (++frames_ >= wanted) emit(ctx, rate);
            });
            if (pendingFill_ == n) pendingFill_ = 0;
        }
        // Only the part common to both channels is consumed. With 1000 and 800 samples waiting,
        // 200 of the first stay for the next step, which keeps the pair aligned.
        for (auto& s : pair_.samples) s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(both));
    }

private:
    void restart() {
        for (int i = 0; i < 2; ++i) {
            pair_.readers[i].reset(0);
            framers_[i].clear();
            pair_.samples[i].clear();
        }
        bands_.clear();
        frames_ = 0;
        pendingFill_ = 0;
    }

    void emit(Context& ctx, double rate) {
        const std::size_t n = framers_[0].size();
        const double frames = static_cast<double>(frames_);
        // The window's noise bandwidth in lines, about 1.5 for a Hann window, times the frame
        // count. The accumulators hold sums over frames, not means, so 10 frames give about 15.
        const double noiseBins = static_cast<double>(n) * framers_[0].windowSquares() /
                                 (framers_[0].windowSum() * framers_[0].windowSum()) * frames;
        const auto xy = SumBands<std::complex<double>>(bands_, gxy_, rate, n, noiseBins);
        const auto xx = SumBands<double>(bands_, gxx_, rate, n, noiseBins);
        const auto yy = SumBands<double>(bands_, gyy_, rate, n, noiseBins);
        const bool log = p_[12] != 0;
        const std::size_t count = bands_.size();
        std::array<std::vector<float>, 6> blocks;
        for (auto& b : blocks) b.resize(count);
        for (std::size_t b = 0; b < count; ++b) {
            const double modulus = std::abs(xy[b]);
            blocks[0][b] = static_cast<float>(bands_[b].centre);
            // Ten, not twenty, times the logarithm, as the modulus is already a power. The floor
            // turns a zero into -300 dB instead of minus infinity; the real and imaginary parts
            // stay linear.
            blocks[1][b] = static_cast<float>(log ? 10.0 * std::log10(std::max(modulus, 1e-30)) : modulus);
            blocks[2][b] = static_cast<float>(xy[b].real());
            blocks[3][b] = static_cast<float>(xy[b].imag());
            blocks[4][b] = static_cast<float>(std::arg(xy[b]) * 180.0 / std::numbers::pi);
            // Coherence is formed from band sums, so lines whose phases differ within a band lower
            // it. A band without power in either channel reports 0 rather than dividing by zero.
            blocks[5][b] = xx[b] > 0 && yy[b] > 0 ? static_cast<float>(std::norm(xy[b]) / (xx[b] * yy[b])) : 0.0f;
        }
        Result r{.code = 0, .values = {}, .index = 0, .codeIsCount = true};
        // Blocks follow one another whole: value b of block i sits at i · count + b, so with 30
        // bands the phases start at 120.
        for (const auto& b : blocks) r.values.insert(r.values.end(), b.begin(), b.end());
        ctx.emitResult(std::move(r));

        last_ = ResultsTable{.title = "Взаимный долеоктавный спектр", .rangeHz = rate / 2, .x = blocks[0], .columns = {}};
        last_.columns = {{"Взаимный спектр", log ? "дБ" : "", blocks[1]}, {"Re", "", blocks[2]}, {"Im", "", blocks[3]},
                         {"Фаза", "град", blocks[4]}, {"Когерентность", "", blocks[5]}};
        file_.update(ctx, std::move(last_));
        // Only the sums are cleared; framers and bands stay, so the next average goes on with the
        // following frame.
        frames_ = 0;
        gxy_.assign(gxy_.size(), {});
        gxx_.assign(gxx_.size(), 0.0);
        gyy_.assign(gyy_.size(), 0.0);
    }

    std::array<double, 17> p_{};
    bool on_ = false;
    ChannelPair pair_;
    std::array<Framer, 2> framers_;
    std::vector<Band> bands_;
    std::vector<std::complex<double>> xBins_, gxy_;
    std::vector<double> gxx_, gyy_;
    // pendingFill_ mirrors how full the framers' current frame is and must be cleared together
    // with them.
    std::size_t frames_ = 0, pendingFill_ = 0;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::CrossFractionalOctave, "dvspectr")
