#pragma once
// What the spectrum programs share: the analysis windows, decimation of a
// channel into a narrower band, frames of a fixed length through one FFT
// plan, the levels a line is given in, and the parameters every spectrum
// program takes the same way.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dsp/fft.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit::spectra {

// Window kinds: 0 rectangular, 1 Hann, 2 Hamming, 3 Blackman (exact),
// 4 Bartlett, 5 Blackman (the common 0.42/0.5/0.08 form). Any other kind
// gives the last. Each is periodic and symmetric to the last bit:
// w[n - i] = w[i] for 0 < i < n.
std::vector<double> MakeWindow(int kind, std::size_t n);

// Low-pass filtering and keeping every tenth sample, stages times over (a
// band of rate / 2 / 10^stages). Keeps its filter state between pushes.
class Decimator {
public:
    explicit Decimator(int stages = 0) { reset(stages); }
    void reset(int stages);
    int factor() const { return factor_; }
    // Appends the decimated samples of in to out.
    void push(std::span<const float> in, std::vector<double>& out);

private:
    struct Stage {
        std::vector<double> ring;  // the last taps' inputs, twice over for straight reads
        std::size_t pos = 0;
        int phase = 0;
    };
    double feed(Stage& s, double x, bool& produced);
    std::vector<Stage> stages_;
    int factor_ = 1;
};

// The taps of the decimation filter (odd count, unity gain at 0 Hz).
const std::vector<double>& DecimationTaps();

// One real FFT of a fixed length, and one inverse real FFT (bins 0 .. n/2 to
// n samples, n times those whose transform they are), on the plans of the
// signal-processing library.
using RealFft = corvane::dsp::RealFft<double>;
using RealInverseFft = corvane::dsp::RealInverseFft<double>;
// A frame's transform runs in place: the frame is windowed into the array
// that then holds its bins.
using FrameFft = corvane::dsp::RealFftInPlace<double>;

// How a line's power is shown.
enum CalcType { kDensity = 0, kPower = 1, kRms = 2, kPeak = 3 };
// Differentiation and integration in the frequency domain.
enum IntDiff { kDoubleDiff = 0, kDiff = 1, kNoProcessing = 2, kIntegrate = 3, kDoubleIntegrate = 4 };

// The factor |H(f)|² of differentiating (integrating) intDiff times at f
// (0 at 0 Hz for integration).
double IntDiffGain(int intDiff, double frequency);

// Adds each line's mean-square power in a frame (2|X|²/(Σw)², half that at
// 0 Hz) to power; as many lines as power holds.
void AddLinePower(const std::complex<double>* bins, double windowSum, std::vector<double>& power);
// The same powers written over power: a mean's first frame, so that the sums
// need no clearing pass of their own.
void SetLinePower(const std::complex<double>* bins, double windowSum, std::vector<double>& power);
// The levels of lines' powers (each the mean square of its line, V²), into
// out: as density (V²/Hz over the window's noise band), power, RMS or peak; in
// dB when log (10·lg of a power, 20·lg of an amplitude), at least -300 dB.
void Levels(std::span<const double> power, int calcType, bool log, double noiseBand, std::vector<float>& out);
// The levels of one frame's first lines' powers, as SetLinePower and then
// Levels give them, in one pass over the bins: a result of one frame that is
// not processed further needs no array of powers.
void FrameLevels(const std::complex<double>* bins, double windowSum, std::size_t lines, int calcType, bool log,
                 double noiseBand, std::vector<float>& out);

// to[k] = x[k]·w[k] for n values (to may not overlap x or w).
void ApplyWindow(const double* x, const double* w, double* to, std::size_t n);
// The same for the points from .. from + count of an n-point frame whose
// window is symmetric (w[n - j] = w[j]) and held as its first n/2 + 1 values
// (to is the frame's first point).
void ApplyHalfWindow(const double* x, const double* half, std::size_t n, std::size_t from, std::size_t count,
                     double* to);

// Samples into frames of a fixed length, the window applied, through one plan.
class Framer {
public:
    // A new frame length or window starts anew.
    void configure(std::size_t n, int window);
    std::size_t size() const { return n_; }
    // Appends samples (windowed straight into the transform's input); each
    // whole frame is transformed and handed to onFrame with its bins 0 .. n/2.
    template <class F>
    void push(std::span<const double> x, F&& onFrame) {
        double* in = fft_->input();
        for (std::size_t i = 0; i < x.size();) {
            const std::size_t take = std::min(x.size() - i, n_ - fill_);
            ApplyHalfWindow(x.data() + i, window_.data(), n_, fill_, take, in);
            fill_ += take;
            i += take;
            if (fill_ == n_) {
                fft_->run();
                fill_ = 0;
                onFrame(fft_->bins());
            }
        }
    }
    void clear() { fill_ = 0; }
    // Σw and Σw² of the window.
    double windowSum() const { return sum_; }
    double windowSquares() const { return squares_; }

private:
    std::size_t n_ = 0, fill_ = 0;
    int windowKind_ = -1;
    std::vector<double> window_;  // its first n/2 + 1 values: the rest mirror them
    std::unique_ptr<FrameFft> fft_;
    double sum_ = 0, squares_ = 0;
};

// The frequencies of n/2 lines of an n-point transform at rate.
std::vector<float> FrequencySeries(std::size_t n, double rate);

// The number of frames that cover seconds at rate (at least one).
std::size_t FramesFor(double seconds, double rate, std::size_t n);

// A channel's new samples brought into the band of a range index (rate / 2
// / 10^range).
class BandReader {
public:
    void reset(int range) {
        stream_.reset();
        decimator_.reset(range);
        rate_ = 0;
    }
    // Appends the new decimated samples of the channel to out; false when the
    // channel cannot be read. A change of the channel's rate starts anew
    // (restarted is set then).
    bool read(dataserver::Session& server, int channel, std::vector<double>& out, bool* restarted = nullptr) {
        const double f = server.frequency(channel);
        if (!(f > 0)) return false;
        if (f != rate_) {
            if (rate_ > 0 && restarted) *restarted = true;
            stream_.reset();
            decimator_.reset(static_cast<int>(std::lround(std::log10(decimator_.factor()))));
            rate_ = f;
        }
        double last = 0;
        if (!stream_.read(server, channel, raw_, last)) return false;
        decimator_.push(raw_, out);
        return true;
    }
    // The rate of the band's samples (0 before the first read).
    double rate() const { return rate_ / decimator_.factor(); }

private:
    ChannelStream stream_;
    Decimator decimator_;
    std::vector<float> raw_;
    double rate_ = 0;
};

// Two channels read side by side into the band of one range index; their
// new samples wait in samples[0] and samples[1] until the program takes them.
struct ChannelPair {
    std::array<BandReader, 2> readers;
    std::array<std::vector<double>, 2> samples;

    // Reads the new samples of channels a and b. False when there is nothing
    // to take this step: no data server, a channel it does not have, two
    // sampling rates (said once for as long as they differ), a failed read, or
    // a change of rate once both were read, which sets restarted (the program
    // starts anew).
    bool read(Context& ctx, int a, int b, bool& restarted) {
        auto* server = ctx.server();
        if (!server) return false;
        const int count = server->quanChannel();
        if (a < 0 || a >= count || b < 0 || b >= count) return false;
        if (server->frequency(a) != server->frequency(b)) {
            if (!mismatchSaid_) ctx.fail("the two channels are sampled at different rates");
            mismatchSaid_ = true;
            return false;
        }
        mismatchSaid_ = false;
        bool changed = false;
        if (!readers[0].read(*server, a, samples[0], &changed) || !readers[1].read(*server, b, samples[1], &changed))
            return false;
        restarted = changed;
        return !changed;
    }

private:
    bool mismatchSaid_ = false;
};

// Fractional-octave bands with base-10 centres: 1/1, 1/3, 1/12 or 1/24
// octave (kind 0..3), centres 10^(0.3·n/b), edges a half band either side,
// from the band at 20 Hz up to the last whose upper edge lies within top.
struct Band {
    double centre, low, high;
};
std::vector<Band> OctaveBands(int kind, double top);
// The FFT length that resolves the narrowest (lowest) of the bands at rate:
// a power of two whose line spacing is at most half that band's width.
std::size_t LengthForBands(const std::vector<Band>& bands, double rate);
// The sum of lines' values within each band (lines at k·rate/n), divided by
// the window's noise band in lines so that a band holds the power it saw.
template <class T>
std::vector<T> SumBands(const std::vector<Band>& bands, std::span<const T> lines, double rate, std::size_t n,
                        double noiseBins) {
    std::vector<T> out(bands.size(), T{});
    const double df = rate / static_cast<double>(n);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto from = static_cast<std::size_t>(std::ceil(bands[b].low / df));
        for (std::size_t k = from; k < lines.size() && static_cast<double>(k) * df < bands[b].high; ++k)
            out[b] += lines[k];
        out[b] /= noiseBins;
    }
    return out;
}

// Band powers summed straight from each frame's bins, in one pass over the
// lines of the bands: a line's weight holds the frame's scale (as
// AddLinePower), its differentiation or integration gain and the window's
// noise band in lines (as SumBands), so no array of lines is kept between
// frames. Lines are assigned to bands as SumBands assigns them.
class BandPower {
public:
    // New bands, length, window or processing; clears the sums.
    void configure(const std::vector<Band>& bands, double rate, std::size_t n, double windowSum,
                   double windowSquares, int intDiff);
    // Another processing for the frames to come; the sums are kept.
    void setIntDiff(int intDiff);
    // Adds one frame's bins 0 .. n/2.
    void add(const std::complex<double>* bins);
    // The sums of the frames added since the last clear, one a band.
    std::span<const double> sums() const { return sums_; }
    void clear() { std::fill(sums_.begin(), sums_.end(), 0.0); }

private:
    void weigh();
    std::vector<std::size_t> from_, to_;  // each band's lines [from, to)
    std::vector<double> weight_;          // a weight a line, 0 .. the last band's last line
    bool even_ = false;                   // every line past 0 Hz weighs scale_ (no processing)
    std::vector<double> sums_;
    double rate_ = 0, scale_ = 0;
    std::size_t n_ = 0;
    int intDiff_ = kNoProcessing;
};

// The FFT length of parameter 8: an even count from 2 to kMaxLength.
inline constexpr std::size_t kMaxLength = 1u << 18;
bool ValidLength(double value);

}  // namespace orv::unit::spectra
