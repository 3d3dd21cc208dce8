// "corr": the cross-correlation of two channels of one rate, through FFTW.
// Parameters:
//   0 first channel position  1 second channel position
//   2 averaging time, s       3 range index k (the channels decimated by 10^k)
//   4 filter on; 5 the lines below this frequency and 6 the lines above this
//     one are left out of both channels
//   11 the length L of the correlation function: delays -L/2 .. L/2 - 1 samples
//   14 the second channel inverted   12, 13 are taken and kept
//   8 starts a new averaging; 9 (after a delay axis) asks for the values
//   255 starts, 127 stops.
// Each averaging period emits kind 8, the delays in ms, and once 9 arrives
// kind 9, the correlation coefficients (the mean of x(t)·y(t + τ) over the
// frames, divided by the RMS of both channels). Text 16 names a results file
// that receives the newest function.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

class Correlation : public Program {
public:
    Correlation() {
        p_[2] = 1.0;
        p_[5] = 1000;
        p_[6] = 10;
        p_[11] = 256;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 15) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        if (index == 11 && !ValidLength(value)) {
            ctx.fail("the length of the correlation function must be an even number from 2 to " +
                     std::to_string(kMaxLength));
            return kRefused;
        }
        if (index == 3 && (value < 0 || value > 4)) {
            ctx.fail("the frequency range index must lie between 0 and 4");
            return kRefused;
        }
        if (index == 9) {
            if (pending_) {
                ctx.emitResult({.code = 0, .values = std::move(values_), .index = 9, .codeIsCount = true});
                pending_ = false;
            }
            return kOk;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index <= 3 || index == 8 || index == 11) restart();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 16) {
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
        // Frames of L samples each, zero-padded to 2L so that the products wrap nowhere.
        const auto length = static_cast<std::size_t>(p_[11]);
        if (!fft_ || fft_->size() != 2 * length) {
            fft_ = std::make_unique<RealFft>(2 * length);
            inverse_ = std::make_unique<RealInverseFft>(2 * length);
            sum_.assign(length, 0.0);
        }
        const double rate = pair_.readers[0].rate();
        const std::size_t both = std::min(pair_.samples[0].size(), pair_.samples[1].size());
        std::size_t used = 0;
        for (; used + length <= both; used += length) {
            addFrame(pair_.samples[0].data() + used, pair_.samples[1].data() + used, length, rate);
            if (++frames_ >= FramesFor(p_[2], rate, length)) emit(ctx, rate, length);
        }
        for (auto& s : pair_.samples) s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(used));
    }

private:
    void restart() {
        for (int i = 0; i < 2; ++i) {
            pair_.readers[i].reset(static_cast<int>(p_[3]));
            pair_.samples[i].clear();
        }
        std::fill(sum_.begin(), sum_.end(), 0.0);
        squares_ = {0, 0};
        frames_ = 0;
    }

    // The spectrum of a frame (zero-padded), band-limited when the filter is on.
    std::vector<std::complex<double>> Transform(const double* x, std::size_t length, double rate, double sign,
                                                double& squares) {
        const std::size_t n = fft_->size();
        double* in = fft_->input();
        std::fill(in, in + n, 0.0);
        for (std::size_t i = 0; i < length; ++i) in[i] = sign * x[i];
        fft_->run();
        std::vector<std::complex<double>> bins(fft_->bins(), fft_->bins() + n / 2 + 1);
        if (p_[4] != 0) {
            for (std::size_t k = 0; k < bins.size(); ++k) {
                const double f = static_cast<double>(k) * rate / static_cast<double>(n);
                if (f < p_[5] || f > p_[6]) bins[k] = 0;
            }
        }
        // Parseval: the power of what is left.
        squares = 0;
        for (std::size_t k = 0; k < bins.size(); ++k)
            squares += std::norm(bins[k]) * (k == 0 || k == n / 2 ? 1.0 : 2.0);
        squares /= static_cast<double>(n);
        return bins;
    }

    void addFrame(const double* x, const double* y, std::size_t length, double rate) {
        double sx = 0, sy = 0;
        const auto bx = Transform(x, length, rate, 1.0, sx);
        const auto by = Transform(y, length, rate, p_[14] != 0 ? -1.0 : 1.0, sy);
        // r(τ) = Σ x(t)·y(t + τ): the inverse transform of conj(X)·Y.
        const std::size_t n = inverse_->size();
        std::complex<double>* product = inverse_->input();
        for (std::size_t k = 0; k < bx.size(); ++k) product[k] = std::conj(bx[k]) * by[k];
        inverse_->run();
        const double* r = inverse_->output();
        // Delays -L/2 .. L/2 - 1 samples.
        const std::size_t half = length / 2;
        for (std::size_t i = 0; i < length; ++i) sum_[i] += r[(i + n - half) % n] / static_cast<double>(length);
        squares_[0] += sx / static_cast<double>(length);
        squares_[1] += sy / static_cast<double>(length);
    }

    void emit(Context& ctx, double rate, std::size_t length) {
        const double frames = static_cast<double>(frames_);
        const double norm = std::sqrt((squares_[0] / frames) * (squares_[1] / frames));
        const std::size_t n = inverse_->size();
        std::vector<float> delays(length), values(length);
        for (std::size_t i = 0; i < length; ++i) {
            delays[i] = static_cast<float>((static_cast<double>(i) - static_cast<double>(length / 2)) * 1000.0 / rate);
            values[i] = norm > 0 ? static_cast<float>(sum_[i] / frames / static_cast<double>(n) / norm) : 0.0f;
        }
        ctx.emitResult({.code = 0, .values = delays, .index = 8, .codeIsCount = true});
        values_ = values;
        pending_ = true;
        last_ = ResultsTable{.title = "Взаимная корреляционная функция", .rangeHz = rate / 2, .xName = "Задержка",
                             .xUnit = "мс", .x = delays, .columns = {{"Корреляция", "", values}}};
        file_.update(ctx, std::move(last_));
        std::fill(sum_.begin(), sum_.end(), 0.0);
        squares_ = {0, 0};
        frames_ = 0;
    }

    std::array<double, 16> p_{};
    bool on_ = false, pending_ = false;
    ChannelPair pair_;
    std::unique_ptr<RealFft> fft_;
    std::unique_ptr<RealInverseFft> inverse_;
    std::vector<double> sum_;
    std::array<double, 2> squares_{};
    std::size_t frames_ = 0;
    std::vector<float> values_;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Correlation, "corr")
