// "dspectr": the fractional-octave spectrum of one channel, its bands summed
// from a Hann-windowed spectrum fine enough for the narrowest band, frame by
// frame as each frame is transformed.
// Parameters:
//   0 channel position        1 averaging time, s (0.1 .. 100)
//   2 seconds over which the maximum, minimum and mean are kept (10 .. 100000)
//   7 0 linear, 1 dB          8 bands: 0 1/1, 1 1/3, 2 1/12, 3 1/24 octave
//   9 level: 0 RMS, 1 peak    14 0/1 differentiate twice/once, 2 none, 3/4 integrate once/twice
//   4, 10, 11, 12 are taken and kept; 255 starts, 127 stops.
// Each averaging period emits one result of five blocks of one value a band:
// the spectrum, the band centres, the maximum, the minimum and the mean.
// Text 13 names a results file that receives the newest result.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

class FractionalOctave : public Program {
public:
    FractionalOctave() {
        p_[1] = 1.0;
        p_[2] = 100;
        p_[7] = 1;
        p_[8] = 1;
        p_[14] = kNoProcessing;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 14) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index == 0 || index == 1 || index == 8) restart();
        if (index == 2) resetKept();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 13) {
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
        if (restarted) restart();
        const double rate = reader_.rate();
        if (bands_.empty()) {
            bands_ = OctaveBands(static_cast<int>(p_[8]), rate / 2);
            if (bands_.empty()) return;
            framer_.configure(LengthForBands(bands_, rate), 1);
            power_.configure(bands_, rate, framer_.size(), framer_.windowSum(), framer_.windowSquares(),
                             static_cast<int>(p_[14]));
        }
        power_.setIntDiff(static_cast<int>(p_[14]));
        framer_.push(samples_, [&](const std::complex<double>* bins) {
            power_.add(bins);
            if (++frames_ >= FramesFor(std::clamp(p_[1], 0.1, 100.0), rate, framer_.size())) emit(ctx, rate);
        });
    }

private:
    void restart() {
        reader_.reset(0);
        framer_.clear();
        bands_.clear();
        power_.clear();
        frames_ = 0;
        resetKept();
    }
    void resetKept() {
        max_.clear();
        min_.clear();
        sum_.clear();
        kept_ = 0;
        keptSeconds_ = 0;
    }

    void emit(Context& ctx, double rate) {
        const std::size_t n = framer_.size();
        const double frames = static_cast<double>(frames_);
        // The bands' powers were summed frame by frame; their mean over the frames.
        std::vector<double> band(power_.sums().begin(), power_.sums().end());
        for (double& v : band) v /= frames;
        const std::size_t count = band.size();

        const double period = frames * static_cast<double>(n) / rate;
        if (keptSeconds_ + period > std::clamp(p_[2], 10.0, 100000.0) || max_.size() != count) {
            max_.assign(count, 0.0);
            min_.assign(count, std::numeric_limits<double>::infinity());
            sum_.assign(count, 0.0);
            kept_ = 0;
            keptSeconds_ = 0;
        }
        keptSeconds_ += period;
        ++kept_;
        for (std::size_t b = 0; b < count; ++b) {
            max_[b] = std::max(max_[b], band[b]);
            min_[b] = std::min(min_[b], band[b]);
            sum_[b] += band[b];
        }

        // RMS or peak of each band, in dB when asked.
        const int calc = p_[9] == 0 ? kRms : kPeak;
        const bool log = p_[7] != 0;
        std::vector<double> mean(sum_);
        for (double& v : mean) v /= static_cast<double>(kept_);
        std::array<std::vector<float>, 5> blocks;
        Levels(band, calc, log, 1.0, blocks[0]);
        blocks[1].resize(count);
        for (std::size_t b = 0; b < count; ++b) blocks[1][b] = static_cast<float>(bands_[b].centre);
        Levels(max_, calc, log, 1.0, blocks[2]);
        Levels(min_, calc, log, 1.0, blocks[3]);
        Levels(mean, calc, log, 1.0, blocks[4]);

        Result r{.code = 0, .values = {}, .index = 0, .codeIsCount = true};
        for (const auto& b : blocks) r.values.insert(r.values.end(), b.begin(), b.end());
        ctx.emitResult(std::move(r));

        const std::string unit = log ? "дБ" : "";
        last_ = ResultsTable{.title = "Долеоктавный спектр", .rangeHz = rate / 2, .x = blocks[1], .columns = {}};
        last_.columns = {{"Спектр", unit, blocks[0]}, {"Макс. спектр", unit, blocks[2]},
                         {"Мин. спектр", unit, blocks[3]}, {"Сред. спектр", unit, blocks[4]}};
        file_.update(ctx, std::move(last_));
        power_.clear();
        frames_ = 0;
    }

    std::array<double, 15> p_{};
    bool on_ = false;
    BandReader reader_;
    Framer framer_;
    std::vector<Band> bands_;
    BandPower power_;
    std::vector<double> samples_, max_, min_, sum_;
    std::size_t frames_ = 0, kept_ = 0;
    double keptSeconds_ = 0;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::FractionalOctave, "dspectr")
