// The last stage of an event calculation: the raw record to displacement,
// the event parameters, and the record and parameter files.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/detectors/common/event/event_calc.h"
#include "components/detectors/common/event_time.h"
#include "platform/dsp/iir_filters.h"
#include "platform/dtu/dtu.h"

namespace orv::detectors {

using corvane::dsp::CIirFiltrBand;
using corvane::dsp::CIirFiltrSimple;

namespace {

// The text is cut to 127 characters if the formatted value is longer, as snprintf never writes
// past the buffer.
std::string Printf(const char* form, double v) {
    char text[128];
    std::snprintf(text, sizeof text, form, v);
    return text;
}

std::string PrintInt(const char* form, int v) {
    char text[128];
    std::snprintf(text, sizeof text, form, v);
    return text;
}

// Each text gets a tab in front, so the result can be appended straight after the first column's
// heading.
std::string Joined(const std::string* texts, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) line += "\t" + texts[i];
    return line;
}

}  // namespace

// An empty folder gives the bare file name, and a folder that already ends in a slash gets no
// second one.
std::string ResultPath(const std::string& folder, const std::string& file) {
    if (folder.empty() || folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

// A maxS of 0.01 gives log10(10) + 0.6 = 1.6. Zero makes the logarithm minus infinity and a
// negative value makes it NaN; both fail the comparison and come out as 0, as does any result
// below zero.
float Magnitude(float maxS) {
    const float m = std::log10(maxS * 1000.0f) + 0.6f;
    return m > 0.0f ? m : 0.0f;
}

// Solves ts - tp = D / speedS - D / speedP for D. With a delay of 2 s and speeds of 6 and 3, D = 2
// * 18 / 3 = 12. Equal speeds would divide by zero, so they return -1 as a mark that there is no
// distance.
float Distance(double tp, double ts, float speedP, float speedS) {
    if (speedP == speedS) return -1.0f;
    return static_cast<float>((ts - tp) * speedP * speedS / (speedP - speedS));
}

// One turn is added or taken off at most, which is enough while the sum lies from -360 up to but
// not including 720: 350 + 20 gives 10.
float Bearing(float bearingY0, float azimuth) {
    float b = bearingY0 + azimuth;
    if (b >= 360.0f) b -= 360.0f;
    if (b < 0.0f) b += 360.0f;
    return b;
}

// Writes a text table with a time column and one column per channel. A null column with samples to
// write, or a file that does not open, ends the call without a message to the caller. A count of 0
// still writes the heading lines.
void WriteDtuRecord(const EventCalcParams& p, const std::string& file, const std::string& title, int count,
                    int channels, const float* const data[3], const std::string names[3],
                    const std::string units[3], double date, double firstTime) {
    // Any channel count other than 1 is taken as 3, so the arrays must then hold three entries.
    channels = channels == 1 ? 1 : 3;
    for (int c = 0; c < channels; ++c)
        if (!data[c] && count > 0) return;
    orv::dtu::Writer out;
    if (!out.open(ResultPath(p.resultFolder, file))) return;
    const std::string when = corvane::dsp::FormatEventTime(date, p.period);
    out.line("Временная реализация сигнала");
    out.line(title);
    // Half the sampling rate is the highest frequency the samples can carry.
    out.line("Частотный диапазон - от 0Гц до " + orv::dtu::FormatNumber(p.rate * 0.5, "%f") + "Гц");
    out.line("Дата:\t" + when.substr(0, 10));
    // The date takes characters 0 to 9 and a space follows, so the time starts at 11. The size
    // test matters because substr throws when its start lies past the end, as it would for the
    // empty text of a date that is not finite.
    out.line("Время:\t" + (when.size() > 11 ? when.substr(11) : std::string()));
    out.line("Время" + Joined(names, channels));
    out.line("c" + Joined(units, channels));
    std::string row;
    for (int i = 0; i < count; ++i) {
        // The time is worked out from the index instead of being summed row by row, so rounding
        // errors do not build up over a long record.
        row = orv::dtu::FormatNumber(firstTime + i * p.period, "%.2f");
        for (int c = 0; c < channels; ++c) row += "\t" + orv::dtu::FormatNumber(data[c][i], "%g");
        out.line(row);
    }
    out.close();
}

void WriteEventParamFile(const EventCalcParams& p) {
    if (!p.needDtu) return;
    orv::dtu::Writer out;
    if (!out.open(ResultPath(p.resultFolder, "8_Param.txt"))) return;
    const EventIndices& f = p.found;
    const double t = p.period;
    const double tp = f.tp;
    // Onsets known only as sample indices are placed relative to tp, the index difference times
    // the period. With tp = 12.5, nTp = 1000, nTpMax = 1020 and a period of 0.01, tpMax is 12.7.
    const double times[] = {tp,
                            tp + (f.tp1 - f.nTp) * t,
                            tp + (f.nTpMax - f.nTp) * t,
                            tp + (f.tp2 - f.nTp) * t,
                            tp + (f.nTpEnd - f.nTp) * t,
                            (f.nTpEnd - f.nTp) * t,
                            tp + (f.nTsStart - f.nTp) * t,
                            f.ts,
                            f.ts - tp};
    // The forms pair with the times by position, so both lists and the loop bound of 9 must change
    // together.
    const char* timeForms[] = {"tp = %.2f",    "tp1 = %.2f",     "tpMax = %.2f", "tp2 = %.2f", "tpEnd = %.2f",
                               "tpEnd - tp = %.2f", "tsStart = %.2f", "ts = %.2f", "ts-tp = %.2f"};
    for (int i = 0; i < 9; ++i) out.line(Printf(timeForms[i], times[i]));
    out.line(PrintInt("nTp = %d", f.nTp));
    out.line(PrintInt("nTpMax = %d", f.nTpMax));
    out.line(PrintInt("nTpEnd = %d", f.nTpEnd));
    out.line(PrintInt("nTsStart = %d", f.nTsStart));
    out.line(PrintInt("nTs = %d", f.nTs));
    out.line(PrintInt("nTsMax = %d", f.nTsMax));
    out.line(Printf("maxP = %g", f.maxP));
    out.line(Printf("maxS = %g", f.maxS));
    // The cast forces a fractional quotient, and a staLength of 0 prints 0 instead of dividing by
    // it.
    out.line(Printf("PreHistory = %.2f", p.staLength > 0 ? static_cast<double>(p.preHistory) / p.staLength : 0.0));
    out.line(Printf("Магнитуда = %.1f", p.magnitude));
    out.line(Printf("Дистанция = %.0f км", p.distance));
    out.line(Printf("Пеленг = %.0f град.", p.bearing));
    out.close();
}

// Turns the raw record into displacement by two integrations and takes the largest vector length
// in the P and S windows. On false both maxima are 0 and the signal arrays are untouched; on true
// the signal arrays hold the unfiltered record cut at the P onset.
bool EventAmplitudes(EventCalcParams& p, int pStart, int pLength, float* maxP, int sStart, int sLength,
                     float* maxS) {
    *maxP = *maxS = 0.0f;
    const int n = p.count;
    bool read = p.rawRead && n > 0;
    for (int c = 0; c < 3 && read; ++c) read = static_cast<int>(p.raw[c].size()) >= n;
    if (!read) return false;
    std::vector<float> x[3];
    for (int c = 0; c < 3; ++c) {
        x[c].assign(p.raw[c].begin(), p.raw[c].begin() + n);
        p.signal[c] = x[c];  // from now on the unfiltered record
    }
    static const std::string kXYZ[3] = {"X", "Y", "Z"};
    if (p.needDtu) {
        const float* data[3] = {x[0].data(), x[1].data(), x[2].data()};
        const std::string units[3] = {p.units[0], "", ""};
        WriteDtuRecord(p, "6_XYZ.dtu", "Компоненты исходного сигнала", n, 3, data, kXYZ, units, p.recordStartDate,
                       p.recordStartSeconds);
    }
    // The filters keep a pointer to this variable and read it at each design, so it has to outlive
    // both of them.
    float rate = p.rate;
    CIirFiltrBand band;
    const bool haveBand = band.Create(&rate);
    // A pass of the band starts from a cleared delay line: designing it again clears it.
    auto bandPass = [&](std::vector<float>& v) {
        // If the band cannot be created or designed, the pass is skipped and the samples go on
        // unchanged.
        if (haveBand && band.SetBand(corvane::dsp::IirBandPass, p.fminForMag, p.fmaxForMag))
            band.Filter(v.data(), n);
    };
    CIirFiltrSimple integrator;
    integrator.SetRate(&rate);
    // The unit of the first channel selects the scale for all three. Either choice is the first
    // integration; the second one below is unscaled.
    const int toVelocity = p.units[0].find('g') != std::string::npos ? corvane::dsp::IirIntegralGToMmPerS
                                                                      : corvane::dsp::IirIntegral1000;
    for (auto& v : x) {
        // A constant offset would integrate into a ramp, so the mean goes first. The band pass
        // before, between and after the integrations holds back the slow drift that each of them
        // would otherwise enlarge.
        double mean = 0.0;
        for (float s : v) mean += s;
        mean /= n;
        for (float& s : v) s = static_cast<float>(s - mean);
        bandPass(v);
        // Setting the type builds a new delay line, so no channel or integration starts from the
        // sum left by the one before.
        if (integrator.SetType(toVelocity, 0.0f)) integrator.FilterInPlace(v.data(), n);
        bandPass(v);
        if (integrator.SetType(corvane::dsp::IirIntegral, 0.0f)) integrator.FilterInPlace(v.data(), n);
        bandPass(v);
    }
    if (p.needDtu) {
        const float* data[3] = {x[0].data(), x[1].data(), x[2].data()};
        const std::string mm[3] = {"мм", "мм", "мм"};
        WriteDtuRecord(p, "7_mm.dtu", "Компоненты сигнала перемещения", n, 3, data, kXYZ, mm, p.recordStartDate,
                       p.recordStartSeconds);
    }
    auto largest = [&](int from, int length) {
        float top = 0.0f;
        // The window is clipped to the record: from = -5 with length 10 looks at samples 0 to 4. A
        // window wholly outside gives 0.
        for (int i = std::max(from, 0); i < from + length && i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const float m = std::sqrt(x[0][at] * x[0][at] + x[1][at] * x[1][at] + x[2][at] * x[2][at]);
            if (m > top) top = m;
        }
        return top;
    };
    *maxP = largest(pStart, pLength);
    *maxS = largest(sStart, sLength);
    // The component's arrays: the raw record from the P onset.
    const int from = std::clamp(pStart, 0, n);
    // The clamp keeps the cut inside the arrays. An onset at or past the end leaves them empty
    // with an output length of 0.
    p.outputLength = n - from;
    for (auto& s : p.signal) s.erase(s.begin(), s.begin() + from);
    if (p.needDtu) {
        const float* data[3] = {p.signal[0].data(), p.signal[1].data(), p.signal[2].data()};
        // The first row now is the sample at the cut, so the start time moves on by the same
        // number of periods.
        WriteDtuRecord(p, "9_SignalForArray.dtu", "Cигналы, подаваемые на ножки компонента", p.outputLength, 3, data,
                       kXYZ, p.units, p.pDate, p.recordStartSeconds + from * p.period);
    }
    return true;
}

}  // namespace orv::detectors
