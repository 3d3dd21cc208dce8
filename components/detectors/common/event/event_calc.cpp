/*
 * Turns the three-component record of one event into onsets, azimuth, magnitude, distance and
 * bearing. RunEventCalculation drives the stages: Denoise edits p.signal in place,
 * MinEigenvalueCurve measures a copy taken before that, the zig-zag searches work on the curve's
 * running mean, and EventAmplitudes closes with the raw record. The stages share one
 * EventCalcParams; later ones read the indices that earlier ones left in p.found, so their order
 * is fixed. In the searches an index of 0 stands for nothing found. Every exit of
 * RunEventCalculation goes through finish, which writes the parameter file.
 */
#include "components/detectors/common/event/event_calc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "platform/dsp/wavelet_packet.h"

namespace orv::detectors {

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kThirdOfTurn = 2.0943951023931953;

const std::string kXYZ[3] = {"X", "Y", "Z"};
const std::string kEigenName[3] = {"Собственное число", "", ""};
const std::string kNoUnits[3] = {"", "", ""};

// Without a flag the calculation cannot be cancelled. Relaxed order is enough because the flag
// only asks for a stop; no other data is read on the strength of it.
bool Cancelled(const EventCalcParams& p) { return p.cancel && p.cancel->load(std::memory_order_relaxed); }

void WriteSignals(const EventCalcParams& p, const std::string& file, const std::string& title) {
    if (!p.needDtu) return;
    const float* data[3] = {p.signal[0].data(), p.signal[1].data(), p.signal[2].data()};
    WriteDtuRecord(p, file, title, p.count, 3, data, kXYZ, p.units, p.recordStartDate, p.recordStartSeconds);
}

void WriteCurve(const EventCalcParams& p, const std::string& file, const std::string& title,
                const std::vector<float>& curve) {
    if (!p.needDtu) return;
    const float* data[3] = {curve.data(), nullptr, nullptr};
    WriteDtuRecord(p, file, title, p.count, 1, data, kEigenName, kNoUnits, p.recordStartDate,
                   p.recordStartSeconds);
}

// The index of the largest value over [from, to): a value counts only when it
// is greater than the largest so far, which starts at 0 (index 0).
int IndexOfMaximum(const std::vector<float>& v, int from, int to) {
    // Zeros and the -1 of failed windows never pass the test, so a curve with nothing above 0
    // answers 0, which RunEventCalculation takes as no maximum.
    int at = 0;
    float largest = 0.0f;
    for (int j = std::max(from, 0); j < to && j < static_cast<int>(v.size()); ++j) {
        if (v[static_cast<std::size_t>(j)] > largest) {
            largest = v[static_cast<std::size_t>(j)];
            at = j;
        }
    }
    return at;
}

int Sign(float a, float b) { return a > b ? 1 : (a < b ? -1 : 0); }

// One zig-zag search over v in direction dir (+1 up the array, -1 down it):
// a step is (k, p), v[k] against v[p]; a fall is v[k] < v[p].
class ZigZag {
public:
    ZigZag(const float* v, int count, int dir, int z) : v_(v), count_(count), dir_(dir), z_(std::max(z, 0)) {}

    bool Inside(int i) const { return i >= 0 && i < count_; }

    // Looks for a confirmed turn of that sign among the steps from (k, p)
    // while `more(k)`. Answers its k, or -1; *next gets where the search
    // goes on after a confirmed turn; lastSeen the last candidate.
    template <class More>
    int Find(int want, int k, int p, More more, int* nextK, int* nextP, int* lastSeen) {
        // Until a step with the wanted sign appears, the pair slides along by one sample. Only the
        // candidate k is held to the caller's bound; its confirmation may read beyond that, up to
        // the ends of the array.
        while (more(k) && Inside(k) && Inside(p)) {
            if (Sign(v_[k], v_[p]) != want) {
                p = k;
                k += dir_;
                continue;
            }
            if (lastSeen) *lastSeen = k;
            // Confirmation: none of the next z steps goes the other way, the z-th goes this way.
            int i = 1;
            // With dir_ = 1, z_ = 2 and a rise at k = 5, v[6] must not be below v[5] and v[7] must
            // be above v[6]. Then 5 is answered and the search goes on by comparing v[8] with
            // v[7].
            bool against = false, outside = false;
            for (; i <= z_; ++i) {
                const int at = k + i * dir_;
                if (!Inside(at)) {
                    outside = true;
                    break;
                }
                if (Sign(v_[at], v_[at - dir_]) == -want) {
                    against = true;
                    break;
                }
            }
            if (outside) return -1;  // every later candidate reaches past the array too
            if (against) {
                // The search resumes behind the contrary step, whose far end becomes the new
                // reference sample.
                const int at = k + i * dir_;
                p = at;
                k = at + dir_;
                continue;
            }
            const int last = k + z_ * dir_;
            if (z_ == 0 || Sign(v_[last], v_[last - dir_]) == want) {
                *nextK = last + dir_;
                *nextP = last;
                return k;
            }
            // The z-th step was flat: the next comparison skips a sample.
            p = last;
            k = last + 2 * dir_;
        }
        return -1;
    }

    int Run(int start, int bound) {
        if (!Inside(start) || !Inside(start + dir_)) return 0;
        auto more = [&](int k) { return dir_ > 0 ? k < bound : k > bound; };
        int k = start + 2 * dir_, p = start + dir_;
        // When the first step already falls, the rise is sought at once. Equal samples do not
        // count as a fall.
        if (v_[start + dir_] >= v_[start]) {
            int nextK = 0, nextP = 0;
            if (Find(-1, k, p, more, &nextK, &nextP, nullptr) < 0) return 0;
            k = nextK;
            p = nextP;
        }
        int nextK = 0, nextP = 0, lastRise = 0;
        // Find notes each candidate in lastRise before confirming it, so an unconfirmed rise can
        // still be answered; lastRise keeps its 0 when no step rose.
        const int rise = Find(1, k, p, more, &nextK, &nextP, &lastRise);
        return rise >= 0 ? rise : lastRise;
    }

private:
    const float* v_;
    int count_;
    int dir_;
    int z_;
};

}  // namespace

// ---- polarisation ----------------------------------------------------------------------

bool CovarianceEigenvalues(const double c[6], double l[3]) {
    const double cxx = c[0], cxy = c[1], cxz = c[2], cyy = c[3], cyz = c[4], czz = c[5];
    // k2, k1 and k0 are the coefficients of λ³ + k2·λ² + k1·λ + k0. q and r belong to the
    // trigonometric solution, where d above 0 means three distinct real roots and d = 0 a repeated
    // one.
    const double k2 = -(cxx + cyy + czz);
    const double k1 = cxx * (cyy + czz) + cyy * czz - cxy * cxy - cyz * cyz - cxz * cxz;
    const double k0 = cyy * cxz * cxz + czz * cxy * cxy + cxx * cyz * cyz - cxx * cyy * czz - 2.0 * cxy * cxz * cyz;
    const double q = (k2 * k2 - 3.0 * k1) / 9.0;
    const double r = (2.0 * k2 * k2 * k2 - 9.0 * k2 * k1 + 27.0 * k0) / 54.0;
    const double d = q * q * q - r * r;
    if (!std::isfinite(d) || d < 0.0) return false;
    if (d > 0.0 && q > 0.0) {
        const double sq = std::sqrt(q);
        // Rounding can push the quotient slightly past ±1, where acos would answer NaN.
        const double theta = std::acos(std::clamp(r / (sq * q), -1.0, 1.0));
        // Variances 3, 2, 1 without cross terms give k2 = -6, k1 = 11, k0 = -6, so q = 1/3, r = 0
        // and theta is 90 degrees. The three roots come out as 1, 3 and 2, which is why they are
        // sorted below.
        l[0] = -2.0 * sq * std::cos(theta / 3.0) - k2 / 3.0;
        l[1] = -2.0 * sq * std::cos(theta / 3.0 + kThirdOfTurn) - k2 / 3.0;
        l[2] = -2.0 * sq * std::cos(theta / 3.0 - kThirdOfTurn) - k2 / 3.0;
    } else if (d > 0.0) {
        l[0] = l[1] = l[2] = -k2 / 3.0;
    } else {
        const double s = std::copysign(std::cbrt(std::fabs(r)), r);
        l[0] = -2.0 * s - k2 / 3.0;
        l[1] = l[2] = s - k2 / 3.0;
    }
    // The negated test refuses NaN too. Three flat signals have a covariance of zeros and end here
    // with three zero roots.
    for (int i = 0; i < 3; ++i)
        if (!(l[i] > 0.0)) return false;
    std::sort(l, l + 3, [](double a, double b) { return a > b; });
    return true;
}

bool PolarisationOfCovariance(const double c[6], PolarisationMode mode, float* minEigenvalue, float* azimuth,
                              float* incidence) {
    double l[3];
    if (!CovarianceEigenvalues(c, l)) {
        if (minEigenvalue) *minEigenvalue = -1.0f;
        if (azimuth) *azimuth = -1.0f;
        if (incidence) *incidence = -1.0f;
        return false;
    }
    const double lmin = l[2];
    if (mode == PolarisationMode::MinEigenvalue) {
        if (minEigenvalue) *minEigenvalue = static_cast<float>(lmin);
        return true;
    }
    const double cxx = c[0], cxy = c[1], cxz = c[2], cyy = c[3], cyz = c[4];
    const double a = cxx - lmin, e = cyy - lmin;
    const double det = a * e - cxy * cxy;
    if (det == 0.0 || !std::isfinite(det)) return false;
    // Solves the first two rows of (C - lmin·I)·(vx, vy, 1) = 0 by Cramer's rule, which needs the
    // determinant checked above.
    const double vx = (cyz * cxy - e * cxz) / det;
    const double vy = (cxy * cxz - a * cyz) / det;
    const double alpha = std::atan2(vy, vx) * kDegrees;
    // alpha runs counter-clockwise from X. The vector is turned by half a circle and then measured
    // clockwise from Y: (vx, vy) = (0, 1) has alpha 90, turned -90, azimuth 180; (1, 0) has alpha
    // 0, turned 180, giving -90, brought to 270.
    double az = 90.0 - (alpha > 0.0 ? alpha - 180.0 : alpha + 180.0);
    if (az < 0.0) az += 360.0;
    if (azimuth) *azimuth = static_cast<float>(az);
    // The angle between the vector and the XY plane: a horizontal length of 1 against the fixed
    // third component 1 gives 45 degrees. With vx = vy = 0 the quotient is infinite and atan
    // answers 90.
    if (incidence) *incidence = static_cast<float>(std::atan(1.0 / std::sqrt(vx * vx + vy * vy)) * kDegrees);
    return true;
}

// A window of one sample is refused, so an averaging setting of 1 leaves nothing above 0 in the
// curve and the calculation ends without a maximum.
bool Polarisation(const float* x, const float* y, const float* z, int n, PolarisationMode mode,
                  float* minEigenvalue, float* azimuth, float* incidence) {
    if (n < 2 || !x || !y || !z) {
        if (minEigenvalue) *minEigenvalue = -1.0f;
        if (azimuth) *azimuth = -1.0f;
        if (incidence) *incidence = -1.0f;
        return false;
    }
    double mx = 0, my = 0, mz = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
        mz += z[i];
    }
    mx /= n;
    my /= n;
    mz /= n;
    double c[6] = {};
    for (int i = 0; i < n; ++i) {
        const double dx = x[i] - mx, dy = y[i] - my, dz = z[i] - mz;
        c[0] += dx * dx;
        c[1] += dx * dy;
        c[2] += dx * dz;
        c[3] += dy * dy;
        c[4] += dy * dz;
        c[5] += dz * dz;
    }
    for (double& v : c) v /= n;
    return PolarisationOfCovariance(c, mode, minEigenvalue, azimuth, incidence);
}

bool MinEigenvalueCurve(const std::vector<float> (&s)[3], int count, int from, int w, std::vector<float>& e,
                        const std::atomic<bool>* cancel) {
    // The curve gets count entries whatever happens, so it can be indexed by record position. A
    // signal shorter than count leaves it all zero and still answers true; false is kept for
    // cancellation.
    e.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0f);
    for (int c = 0; c < 3; ++c)
        if (static_cast<int>(s[c].size()) < count) return true;
    for (int j = std::max(from, 0); j < count - w; ++j) {
        // Each window is summed afresh, so the work grows with count × w; the flag is looked at
        // once in 1024 positions.
        if ((j & 1023) == 0 && cancel && cancel->load(std::memory_order_relaxed)) return false;
        const auto at = static_cast<std::size_t>(j);
        float value = -1.0f;
        Polarisation(&s[0][at], &s[1][at], &s[2][at], w, PolarisationMode::MinEigenvalue, &value, nullptr, nullptr);
        e[at] = value;
    }
    return true;
}

// ---- zig-zag -----------------------------------------------------------------------------

int ZigZagForward(const float* v, int count, int start, int end, int z) {
    if (!v) return 0;
    return ZigZag(v, count, +1, z).Run(start, std::min(end, count));
}

int ZigZagBackward(const float* v, int count, int start, int low, int z) {
    if (!v) return 0;
    return ZigZag(v, count, -1, z).Run(start, std::max(low, -1));
}

// ---- denoising -----------------------------------------------------------------------------

int Denoise(EventCalcParams& p, int first, int noiseEnd, int errorCode) {
    // Only [first, count) is transformed. Samples before first stay as they are, and the noise
    // length is handed over relative to first.
    const int length = p.count - first;
    if (first < 0 || length <= 0) return errorCode;
    auto transform = std::unique_ptr<corvane::dsp::COncePacketFDWT>(new (std::nothrow) corvane::dsp::COncePacketFDWT);
    if (!transform) return errorCode;
    transform->m_bPeriodic = true;
    if (transform->Init(p.waveletType, p.waveletLevel, true, length) < 0) return errorCode;
    std::vector<float> out;
    try {
        // The transform works on a padded length, so Reconstruct fills a buffer of that size and
        // only the first length samples are copied back.
        out.resize(static_cast<std::size_t>(transform->GetPaddedLength()));
    } catch (const std::bad_alloc&) {
        return errorCode;
    }
    bool ok = true;
    for (int c = 0; c < 3 && ok; ++c) {
        if (static_cast<int>(p.signal[c].size()) < p.count) {
            ok = false;
            break;
        }
        // One transform serves the three channels and is made ready again before the second and
        // the third. A failure ends the loop with the channels already done left denoised.
        if (c > 0) ok = transform->PrepareNext();
        float* from = p.signal[c].data() + first;
        ok = ok && transform->Decompose(from) && transform->ComputeThresholds(noiseEnd - first) &&
             transform->ApplyThresholds() && transform->Reconstruct(out.data());
        if (ok) std::copy(out.begin(), out.begin() + length, from);
    }
    return ok ? 0 : errorCode - 1;
}

// ---- the calculation -----------------------------------------------------------------------

int EventCalculation(void* snapshot) {
    if (!snapshot) return kCalcDenoiseSetup;
    return RunEventCalculation(*static_cast<EventCalcParams*>(snapshot));
}

int RunEventCalculation(EventCalcParams& p) {
    p.magnitude = p.distance = p.bearing = -1.0f;
    p.pDate = p.sDate = 0.0;
    p.type = -1;
    p.found = EventIndices{};
    const int n = p.count;
    const int s = p.staLength, w = std::max(p.averaging, 1), zz = p.zigZag;
    const double period = p.period;

    WriteSignals(p, "0_SignalBefore.dtu", "Исходный сигнал");
    // The signals as received: the polarisation is measured on them.
    std::vector<float> received[3];
    for (int c = 0; c < 3; ++c) {
        // Each signal is brought to n samples, padded with zeros, because the steps below index
        // all three by record position. The copy is needed since Denoise overwrites p.signal.
        p.signal[c].resize(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
        received[c] = p.signal[c];
    }
    EventIndices& f = p.found;
    auto finish = [&](int result) {
        WriteEventParamFile(p);
        return result;
    };

    // The first denoising: the pre-history up to one STA window before the trigger is the noise.
    const int noiseEnd = p.preHistory - s;
    if (const int r = Denoise(p, 0, noiseEnd, kCalcDenoiseSetup); r != 0) return finish(r);
    WriteSignals(p, "1_SignalAfter.dtu", "Cигнал после вейвлет-фильтрации фоновых шумов");
    if (Cancelled(p)) return finish(kCalcCancelled);

    // P onset: the first sample that the denoising left.
    f.nTp = n;
    // Only exact zeros in all three channels count as silence. A record silent throughout leaves
    // nTp at n; the curve is then all zero and the result is kCalcNoMaximum.
    for (int j = std::max(noiseEnd, 0); j < n; ++j) {
        const auto at = static_cast<std::size_t>(j);
        if (p.signal[0][at] != 0.0f || p.signal[1][at] != 0.0f || p.signal[2][at] != 0.0f) {
            f.nTp = j;
            break;
        }
    }
    f.tp = p.recordStartSeconds + f.nTp * period;
    // Dates count days, hence the 86400: sample 2500 at a period of 0.01 s is 25 s, about 0.00029
    // of a day.
    p.pDate = p.recordStartDate + f.nTp * period / 86400.0;

    // The polarisation measure from the P onset on.
    std::vector<float> e;
    if (!MinEigenvalueCurve(received, n, f.nTp, w, e, p.cancel)) return finish(kCalcCancelled);
    WriteCurve(p, "2_SelfNumberBefore.dtu", "Минимальное собственное число эллипсоида", e);
    f.nTsMax = IndexOfMaximum(e, f.nTp, n);
    if (f.nTsMax == 0) return finish(kCalcNoMaximum);
    // maxS holds the largest polarisation measure only until EventAmplitudes overwrites it with a
    // displacement; an earlier finish leaves the measure there.
    f.maxS = e[static_cast<std::size_t>(f.nTsMax)];

    // Its running mean over the w samples before each position (the part of
    // the window inside the record when the record is shorter).
    std::vector<float> a(static_cast<std::size_t>(n), 0.0f);
    // The curve is 0 before nTp, so the mean grows in over the first w samples: with w = 200, at
    // least 200 samples into the record, e[nTp] = 40 gives the next position 40 / 200 = 0.2. From
    // nTsMax on the mean stays 0.
    for (int j = f.nTp; j < f.nTsMax; ++j) {
        const int from = std::max(j - w, 0);
        if (j == from) continue;
        double sum = 0.0;
        for (int i = from; i < j; ++i) sum += e[static_cast<std::size_t>(i)];
        a[static_cast<std::size_t>(j)] = static_cast<float>(sum / (j - from));
    }
    WriteCurve(p, "3_SelfNumberAfter.dtu", "Максимальное собственное число эллипсоида после фильтрации", a);

    f.nTpEnd = ZigZagForward(a.data(), n, f.nTp, f.nTsMax, zz);
    if (f.nTpEnd == 0) {
        p.type = kEventNone;
        return finish(1);
    }
    if (f.nTpEnd < f.nTp) {
        p.type = kEventNone;
        return finish(kCalcPhaseEndBelow);
    }
    f.nTsStart = ZigZagBackward(a.data(), n, f.nTsMax, f.nTp, zz);
    if (f.nTsStart == 0) {
        p.type = kEventNone;
        return finish(1);
    }
    if (f.nTsStart < f.nTp) {
        p.type = kEventNone;
        return finish(kCalcSStartBelow);
    }

    // The P window: around the largest measure of the P phase, down to half of it.
    f.nTpMax = IndexOfMaximum(e, f.nTp, f.nTpEnd);
    // With e = 2, 5, 10, 8, 4 at samples 100 to 104, all inside the P phase, half is 5. tp1 passes
    // 101, since 5 is not below 5, and stops at 100; tp2 stops at 104.
    const float half = e[static_cast<std::size_t>(f.nTpMax)] * 0.5f;
    f.tp1 = f.nTpMax;
    while (f.tp1 > f.nTp && !(e[static_cast<std::size_t>(f.tp1)] < half)) --f.tp1;
    f.tp2 = f.nTpMax;
    while (f.tp2 < f.nTpEnd && !(e[static_cast<std::size_t>(f.tp2)] < half)) ++f.tp2;
    const auto p1 = static_cast<std::size_t>(f.tp1);
    // The window is samples tp1 to tp2 - 1 of the received signals; fewer than two samples make it
    // fail.
    if (!Polarisation(&received[0][p1], &received[1][p1], &received[2][p1], f.tp2 - f.tp1,
                      PolarisationMode::Direction, nullptr, &f.azimuth, nullptr)) {
        p.type = kEventNone;
        return finish(kCalcDirection);
    }
    if (Cancelled(p)) return finish(kCalcCancelled);

    // The second denoising: the P phase is the noise, what differs from it stays.
    if (const int r = Denoise(p, f.nTp, f.nTsStart, kCalcDenoise2Setup); r != 0) return finish(r);
    WriteSignals(p, "4_SignalAfter_2.dtu", "Cигнал после вейвлет-фильтрации первой фазы");

    // S onset: walking down from the largest measure, just after the last silence.
    if (f.nTsMax <= f.nTsStart) {
        p.type = kEventNone;
        return finish(1);
    }
    // Without a silent sample on the way down, the S onset stays at the start of the search.
    f.nTs = f.nTsStart;
    for (int k = f.nTsMax; k > f.nTsStart; --k) {
        const auto at = static_cast<std::size_t>(k);
        // If 5200 is the last silent sample below a maximum at 5400, nTs becomes 5201.
        if (p.signal[0][at] == 0.0f && p.signal[1][at] == 0.0f && p.signal[2][at] == 0.0f) {
            f.nTs = k + 1;
            break;
        }
    }
    // Silence at nTsMax or at the sample before it puts the onset at or past the maximum, which
    // leaves no S phase to measure.
    if (f.nTs >= f.nTsMax) {
        p.type = kEventNone;
        return finish(1);
    }
    f.ts = p.recordStartSeconds + f.nTs * period;
    p.sDate = p.recordStartDate + f.nTs * period / 86400.0;

    // The P window ends where the P phase does, the S window runs to the end of the record. The
    // signals are replaced here, so whatever needs the denoised ones has to come before.
    if (!EventAmplitudes(p, f.nTp, f.nTpEnd - f.nTp, &f.maxP, f.nTs, n - f.nTs, &f.maxS))
        return finish(kCalcAmplitudes);
    // Equal amplitudes count as P not smaller, and the magnitude, distance and bearing then keep
    // their -1.
    if (f.maxP < f.maxS) {
        p.magnitude = Magnitude(f.maxS);
        // Speeds of 4.9 and 3.2 km/s give the factor 15.68 / 1.7, about 9.22, so onsets 10 s apart
        // mean about 92 km.
        p.distance = Distance(f.tp, f.ts, p.speedP, p.speedS);
        p.bearing = Bearing(p.bearingY0, f.azimuth);
        // A magnitude equal to the threshold still counts as weak.
        if (p.magnitude > p.thresholdMagnitude) {
            p.type = kEventQuake;
            return finish(0);
        }
        p.type = kEventWeak;
        return finish(3);
    }
    p.type = kEventPNotSmaller;
    return finish(2);
}

}  // namespace orv::detectors
