// "ORVHistograph": the amplitude histogram of one channel, named by its
// identifier. Parameters:
//   0 by volts (0) or by ADC steps (1: the samples over the channel's range
//     in 65536 steps)
//   1 column width (in the unit of 0)      2 the channel's identifier
//   3 0 counts, 1 probability density, 2 probability
//   5 averaging time, s (the samples of one histogram)
//   6, 7, 8 also fit the normal, the harmonic (a sine's arcsine law) and the
//   chi-square distribution; 9 the chi-square degrees of freedom
//   4 is taken and kept; 255 starts, 127 stops.
// Each averaging period emits kind 0 the column centres, 1 the histogram,
// 2 to 4 the fits asked for (in the histogram's unit) and kind 5 the
// thirteen statistics: mean, standard deviation, variance, skewness,
// kurtosis, crest factor, spread (max − min), centre of the spread, the RMS
// deviation of the histogram from each of the three fits (0 when not
// fitted), the entropy (bits) and its quality coefficient (the entropy over
// that of a uniform spread over the same columns). Text 10 names a results
// file that receives the newest histogram.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/reading.h"
#include "platform/unit/programs/results.h"

namespace orv::unit {

namespace {

constexpr std::size_t kMaxColumns = 100000;
constexpr std::size_t kMaxSamples = 1u << 22;

class Histogram : public Program {
public:
    Histogram() {
        p_[1] = 1.0;
        p_[4] = 1.0;
        p_[5] = 1.0;
        p_[9] = 1;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 9) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        if (index == 1 && !(value > 0)) {
            ctx.fail("the column width must be above 0");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index == 2 || index == 5) restart();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 10) {
            ctx.fail("text " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return file_.ask(ctx, text);
    }

    void step(Context& ctx) override {
        if (!on_) return;
        auto* server = ctx.server();
        if (!server) return;
        const int ch = position(*server);
        if (ch < 0) return;
        double last = 0;
        if (!stream_.read(*server, ch, fresh_, last)) return;
        const double rate = server->frequency(ch);
        const auto wanted = static_cast<std::size_t>(std::clamp(p_[5] * rate, 1.0, double(kMaxSamples)));
        for (float v : fresh_) {
            samples_.push_back(v);
            if (samples_.size() >= wanted) {
                emit(ctx, *server, ch, rate);
                samples_.clear();
            }
        }
    }

private:
    void restart() {
        stream_.reset();
        samples_.clear();
    }
    int position(dataserver::Session& server) const {
        const int count = server.quanChannel();
        for (int i = 0; i < count; ++i) {
            int id = 0;
            if (server.channelId(i, &id) == dataserver::kOk && id == static_cast<int>(p_[2])) return i;
        }
        return -1;
    }

    void emit(Context& ctx, dataserver::Session& server, int ch, double rate) {
        // The samples in the unit asked for.
        std::vector<double> x(samples_.begin(), samples_.end());
        if (p_[0] != 0) {
            const double lo = server.minLevel(ch), hi = server.maxLevel(ch);
            const double step = hi > lo ? (hi - lo) / 65536.0 : 1.0;
            for (double& v : x) v = std::floor((v - lo) / step);
        }
        const double n = static_cast<double>(x.size());
        double mean = 0, lo = x.front(), hi = x.front();
        for (double v : x) {
            mean += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        mean /= n;
        double m2 = 0, m3 = 0, m4 = 0, peak = 0;
        for (double v : x) {
            const double d = v - mean;
            m2 += d * d;
            m3 += d * d * d;
            m4 += d * d * d * d;
            peak = std::max(peak, std::abs(d));
        }
        m2 /= n;
        m3 /= n;
        m4 /= n;
        const double sd = std::sqrt(m2);

        // Columns of the width asked for from the lowest sample.
        const double width = p_[1];
        const auto columns = static_cast<std::size_t>(
            std::clamp(std::floor((hi - lo) / width) + 1, 1.0, static_cast<double>(kMaxColumns)));
        std::vector<double> count(columns, 0.0);
        for (double v : x) count[std::min(columns - 1, static_cast<std::size_t>((v - lo) / width))] += 1;
        std::vector<float> centres(columns);
        for (std::size_t c = 0; c < columns; ++c) centres[c] = static_cast<float>(lo + (static_cast<double>(c) + 0.5) * width);
        // Counts, density or probability.
        const int kind = static_cast<int>(p_[3]);
        const double scale = kind == 0 ? 1.0 : kind == 1 ? 1.0 / (n * width) : 1.0 / n;
        auto histogram = ToFloats(count, scale);

        // The fits: each distribution's probability over a column, in the histogram's unit.
        auto fit = [&](auto cdf) {
            std::vector<double> out(columns);
            for (std::size_t c = 0; c < columns; ++c) {
                const double a = lo + static_cast<double>(c) * width;
                out[c] = (cdf(a + width) - cdf(a)) * n;
            }
            return out;
        };
        const auto normalCdf = [&](double v) { return sd > 0 ? 0.5 * std::erfc(-(v - mean) / (sd * std::numbers::sqrt2)) : v >= mean; };
        const double amplitude = sd * std::numbers::sqrt2;
        const auto arcsineCdf = [&](double v) {
            if (!(amplitude > 0)) return v >= mean ? 1.0 : 0.0;
            const double t = std::clamp((v - mean) / amplitude, -1.0, 1.0);
            return 0.5 + std::asin(t) / std::numbers::pi;
        };
        const double k = std::max(1.0, p_[9]);
        const auto chiCdf = [&](double v) {
            // The spread scaled to the chi-square law of k degrees: mean k, variance 2k.
            const double z = sd > 0 ? k + (v - mean) / sd * std::sqrt(2 * k) : k;
            return z <= 0 ? 0.0 : RegularisedGamma(k / 2, z / 2);
        };
        std::array<std::vector<double>, 3> fits;
        std::array<double, 3> deviation{};
        const std::array<bool, 3> asked{p_[6] != 0, p_[7] != 0, p_[8] != 0};
        for (int f = 0; f < 3; ++f) {
            if (!asked[static_cast<std::size_t>(f)]) continue;
            fits[static_cast<std::size_t>(f)] = f == 0 ? fit(normalCdf) : f == 1 ? fit(arcsineCdf) : fit(chiCdf);
            double squares = 0;
            for (std::size_t c = 0; c < columns; ++c) {
                const double d = (fits[static_cast<std::size_t>(f)][c] - count[c]) * scale;
                squares += d * d;
            }
            deviation[static_cast<std::size_t>(f)] = std::sqrt(squares / static_cast<double>(columns));
        }
        double entropy = 0;
        for (double c : count)
            if (c > 0) entropy -= c / n * std::log2(c / n);
        const double quality = columns > 1 ? entropy / std::log2(static_cast<double>(columns)) : 0.0;

        ctx.emitResult({.code = 0, .values = centres, .index = 0, .codeIsCount = true});
        ctx.emitResult({.code = 0, .values = histogram, .index = 1, .codeIsCount = true});
        for (int f = 0; f < 3; ++f)
            if (asked[static_cast<std::size_t>(f)])
                ctx.emitResult({.code = 0, .values = ToFloats(fits[static_cast<std::size_t>(f)], scale), .index = 2 + f,
                                .codeIsCount = true});
        const double rms = std::sqrt(m2 + mean * mean);
        const std::vector<float> stats = {static_cast<float>(mean),
                                          static_cast<float>(sd),
                                          static_cast<float>(m2),
                                          static_cast<float>(sd > 0 ? m3 / (m2 * sd) : 0.0),
                                          static_cast<float>(m2 > 0 ? m4 / (m2 * m2) - 3.0 : 0.0),
                                          static_cast<float>(rms > 0 ? std::max(std::abs(hi), std::abs(lo)) / rms : 0.0),
                                          static_cast<float>(hi - lo),
                                          static_cast<float>((hi + lo) / 2),
                                          static_cast<float>(deviation[0]),
                                          static_cast<float>(deviation[1]),
                                          static_cast<float>(deviation[2]),
                                          static_cast<float>(entropy),
                                          static_cast<float>(quality)};
        ctx.emitResult({.code = 0, .values = stats, .index = 5, .codeIsCount = true});

        static const char* const kUnits[] = {"", "1/ед", ""};
        last_ = ResultsTable{.title = "Гистограмма", .rangeHz = rate / 2, .xName = "Уровень",
                             .xUnit = p_[0] != 0 ? "разряд" : server.channelUnits(ch), .x = centres,
                             .columns = {{"Гистограмма", kUnits[std::clamp(kind, 0, 2)], histogram}}};
        static const char* const kFits[] = {"Нормальное", "Гармоническое", "Хи-квадрат"};
        for (int f = 0; f < 3; ++f)
            if (asked[static_cast<std::size_t>(f)])
                last_.columns.push_back({kFits[f], "", ToFloats(fits[static_cast<std::size_t>(f)], scale)});
        file_.update(ctx, std::move(last_));
    }

    static std::vector<float> ToFloats(const std::vector<double>& v, double scale) {
        std::vector<float> out(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<float>(v[i] * scale);
        return out;
    }

    // P(a, x), the regularised lower incomplete gamma function (series or continued fraction).
    static double RegularisedGamma(double a, double x) {
        if (x <= 0) return 0;
        const double lead = std::exp(-x + a * std::log(x) - std::lgamma(a));
        if (x < a + 1) {
            double term = 1.0 / a, sum = term;
            for (int i = 1; i < 500 && std::abs(term) > 1e-14 * std::abs(sum); ++i) sum += term *= x / (a + i);
            return sum * lead;
        }
        double b = x + 1 - a, c = 1e300, d = 1 / b, h = d;
        for (int i = 1; i < 500; ++i) {
            const double an = -i * (i - a);
            b += 2;
            d = an * d + b;
            d = std::abs(d) < 1e-300 ? 1e-300 : d;
            c = b + an / c;
            c = std::abs(c) < 1e-300 ? 1e-300 : c;
            d = 1 / d;
            const double delta = d * c;
            h *= delta;
            if (std::abs(delta - 1) < 1e-14) break;
        }
        return 1 - lead * h;
    }

    std::array<double, 10> p_{};
    bool on_ = false;
    ChannelStream stream_;
    std::vector<float> fresh_, samples_;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Histogram, "ORVHistograph")
