// "DAC_OCX": the waveform generator program. It drives one DAC output of the
// data server (parameter 126, the output's number among the server's DAC
// channels from 0) with the sum of the signal kinds applied to it; see
// dacgenerator.h for the kinds and their parameters.
//   126 output; 0 kind; 256 apply the kind; 128 take it off; 255 start; 127 stop
//   23/72 the file of the file kind (CP1251 bytes of its absolute path)
// The program owns the output's samples while it runs and renders them up
// to the data server's time at every step.

#include "platform/unit/programs/dacgenerator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/dataserver/session.h"
#include "platform/dataserver/stand.h"
#include "platform/fileio/readfile.h"
#include "platform/text/cp1251.h"
#include "platform/unit/program.h"

namespace orv::unit::dac {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Type codes.
enum : int {
    // Each code is the value sent as parameter 0 and, less one, the position in kinds_, so
    // renumbering would change both the protocol and the storage.
    kSine = 1,
    kRadio = 2,
    kNoise = 3,
    kLinSweep = 4,
    kLogSweep = 5,
    kPulse = 6,
    kFile = 7,
    kSine2 = 8,
    kAm = 9,
    kFm = 10,
    kSaw = 11,
    kInput = 12,
    kBarker = 13,
};

// Only the first count entries of list are meaningful. The rest are zero filled, and searching
// them would make index 0 look like a parameter of a kind with a shorter list.
struct Indices {
    int kind;
    std::array<int, 6> list;
    int count;
};
constexpr Indices kIndices[] = {
    {kSine, {1, 2, 5}, 3},
    {kRadio, {8, 9, 10, 11}, 4},
    {kNoise, {12, 13, 14, 15}, 4},
    {kLinSweep, {1, 2, 3, 4, 6, 7}, 6},
    {kLogSweep, {1, 2, 3, 4, 6, 7}, 6},
    {kPulse, {16, 17, 18, 19}, 4},
    {kFile, {70, 71}, 2},
    {kSine2, {20, 21, 22}, 3},
    {kAm, {23, 24, 25, 26}, 4},
    {kFm, {27, 28, 29, 30}, 4},
    {kSaw, {31, 32, 33, 34, 35}, 5},
    {kInput, {43, 44}, 2},
    {kBarker, {37, 38, 39, 40, 41, 42}, 6},
};

// The Barker codes by length.
int BarkerChip(int length, int i) {
    // Indexed directly by length, so callers must check BarkerLength() first and keep i below
    // length. Length 3 gives +1, +1, -1.
    static const char* const codes[] = {"", "", "++", "++-", "++-+", "+++-+", "", "+++--+-", "", "", "",
                                        "+++---+--+-", "", "+++++--++-+-+"};
    return codes[length][i] == '+' ? 1 : -1;
}
// Takes a double so that a fractional length such as 4.5 is refused instead of being truncated to
// 4.
bool BarkerLength(double l) {
    for (int n : {2, 3, 4, 5, 7, 11, 13})
        if (l == n) return true;
    return false;
}

// Phases are kept in turns, not radians. Taking the floor also brings negative values into range:
// 2.25 becomes 0.25 and -0.25 becomes 0.75.
double Wrap(double phase) { return phase - std::floor(phase); }

// Uniform in [-1, 1).
double Uniform(std::uint64_t& s) {
    // A xorshift step on the caller's state, which must not be zero: zero maps to itself and the
    // result would stay at -1. The top 53 bits fill a double's mantissa exactly, and scaling by
    // 2/2^53 spreads them from -1 up to just under 1.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

}  // namespace

bool KindTakes(int kind, int index) {
    for (const auto& k : kIndices)
        if (k.kind == kind)
            return std::find(k.list.begin(), k.list.begin() + k.count, index) != k.list.begin() + k.count;
    return false;
}

std::string ParseSampleText(std::string_view text, std::vector<float>& samples) {
    // Values gather in a local vector, so a file that fails on its last line leaves the caller's
    // samples untouched. An empty returned string means success.
    std::vector<float> out;
    std::size_t line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        if (l.empty()) {
            // Blank lines may only close the file.
            if (text.find_first_not_of(" \t\r\n", pos) == std::string_view::npos) break;
            return "line " + std::to_string(line) + " is empty";
        }
        // strtod needs a terminated string, which a view into the text does not provide.
        const std::string s(l);
        char* stop = nullptr;
        errno = 0;
        const double v = std::strtod(s.c_str(), &stop);
        // The whole line must be consumed, so two numbers on one line, as in "1.5 2", are an error
        // rather than a lost value.
        if (stop != s.c_str() + s.size() || s.empty())
            return "line " + std::to_string(line) + " is not a number: \"" + s.substr(0, 40) + "\"";
        // Catches the words "nan" and "inf", which strtod accepts, overflow to infinity, and
        // finite doubles too large for the float they are stored in.
        if (!std::isfinite(v) || std::fabs(v) > 3.4e38)
            return "line " + std::to_string(line) + " holds a number out of range";
        out.push_back(static_cast<float>(v));
    }
    if (out.empty()) return "the file holds no numbers";
    samples = std::move(out);
    return {};
}

// Each kind has its own p array, addressed by the parameter number itself. Sine and sweeps
// therefore share numbers 1 and 2 without overwriting each other's values.
Output::Output() {
    // What a kind plays before it is set.
    auto& sine = kinds_[kSine - 1].p;
    sine[1] = 100, sine[2] = 1;
    auto& sine2 = kinds_[kSine2 - 1].p;
    sine2[20] = 100, sine2[21] = 1;
    auto& radio = kinds_[kRadio - 1].p;
    radio[8] = 100, radio[9] = 1, radio[10] = 1, radio[11] = 1;
    auto& noise = kinds_[kNoise - 1].p;
    noise[12] = 1, noise[14] = 1000;
    for (int k : {kLinSweep, kLogSweep}) {
        auto& s = kinds_[k - 1].p;
        s[1] = 10, s[2] = 1, s[3] = 1, s[4] = 1, s[6] = 1000;
        s[7] = std::nan("");  // worked out from start, end and speed until sent
    }
    auto& pulse = kinds_[kPulse - 1].p;
    pulse[16] = 100, pulse[17] = 1, pulse[19] = 0.5;
    auto& file = kinds_[kFile - 1].p;
    file[70] = 1, file[71] = 1;
    auto& am = kinds_[kAm - 1].p;
    am[23] = 1000, am[24] = 1, am[25] = 1;
    auto& fm = kinds_[kFm - 1].p;
    fm[27] = 1000, fm[28] = 1, fm[29] = 1;
    auto& saw = kinds_[kSaw - 1].p;
    saw[31] = 100, saw[32] = 1, saw[35] = 1;
    auto& input = kinds_[kInput - 1].p;
    // Channel -1 means no source is chosen, and Add() then contributes nothing for this kind.
    input[43] = -1, input[44] = 1;
    auto& barker = kinds_[kBarker - 1].p;
    barker[37] = 1, barker[38] = 13, barker[40] = 1000, barker[41] = 1;
}

// The sweep time a sweep plays with: index 7 when it was sent, else what
// start, end and speed give.
static double SweepTime(const std::array<double, kMaxIndex + 1>& p, bool logarithmic) {
    if (!std::isnan(p[7])) return p[7];
    // The speed is in octaves per minute here. From 10 to 1000 Hz is 6.64 octaves, which at speed
    // 1 takes about 399 s.
    if (logarithmic) return 60.0 * std::log10(p[6] / p[1]) / std::log10(2.0) / p[4];
    // The speed is in Hz per second here: from 10 to 1000 Hz at speed 1 takes 990 s. A downward
    // sweep with a positive speed comes out negative, and Add() uses the magnitude.
    return (p[6] - p[1]) / p[4];
}

// Tells why a kind cannot play, or returns an empty string when it can. SetParameter() asks before
// applying a kind and after every change to an applied one, so Add() can divide by the sweep time
// and look up Barker chips.
std::string Output::Fault(int kind) const {
    const auto& p = kinds_[kind - 1].p;
    switch (kind) {
        case kLinSweep:
        case kLogSweep: {
            const bool log = kind == kLogSweep;
            // The logarithmic sweep takes the logarithm of end over start, so neither may be zero
            // or negative.
            if (log && !(p[1] > 0 && p[6] > 0))
                return "a logarithmic sweep needs start and end frequencies above 0";
            const double t = SweepTime(p, log);
            // Speed 0 gives an infinite or undefined time, and equal start and end give 0 unless a
            // time was sent. Add() divides by this value, so both cases are refused.
            if (!std::isfinite(t) || !(std::fabs(t) > 0))
                return "the sweep's start, end and speed give no finite sweep time";
            return {};
        }
        case kFile:
            return file_.empty() ? "no file to play" : std::string();
        case kBarker:
            return BarkerLength(p[38]) ? std::string() : "a Barker code is 2, 3, 4, 5, 7, 11 or 13 chips long";
        default:
            return {};
    }
}

bool Output::SetParameter(int index, double value, std::string& error) {
    // Checked ahead of everything else, control codes included. NaN in a sweep's index 7 can
    // therefore only be the internal mark for a time still to be worked out.
    if (!std::isfinite(value)) {
        error = "parameter " + std::to_string(index) + " is not a finite number";
        return false;
    }
    switch (index) {
        case 0:
            if (value < 1 || value > kKinds || value != std::floor(value)) {
                error = "no signal kind " + std::to_string(value);
                return false;
            }
            // Choosing a kind only directs the parameters that follow to it. Kinds applied earlier
            // keep playing, which is how several are summed.
            current_ = static_cast<int>(value);
            return true;
        case 255:
            started_ = true;
            return true;
        case 127:
            started_ = false;
            return true;
        case 256:
        case 128: {
            if (current_ == 0) {
                error = "no signal kind chosen (parameter 0)";
                return false;
            }
            Kind& k = kinds_[current_ - 1];
            if (index == 128) {
                k.applied = false;
                return true;
            }
            if (std::string why = Fault(current_); !why.empty()) {
                error = why;
                k.applied = false;  // nothing that cannot play stays on the output
                return false;
            }
            // A repeated 256 leaves a playing kind's phase and counters alone, so the wave does
            // not jump. To replay a finished one-shot signal, send 128 and then 256.
            if (!k.applied) Reset(k, current_);
            k.applied = true;
            return true;
        }
        default:
            break;
    }
    // Besides reporting a wrong number, this keeps the index used on p below to those listed in
    // kIndices.
    if (current_ == 0 || !KindTakes(current_, index)) {
        error = current_ == 0 ? "no signal kind chosen (parameter 0)"
                              : "signal kind " + std::to_string(current_) + " has no parameter " + std::to_string(index);
        return false;
    }
    Kind& k = kinds_[current_ - 1];
    k.p[static_cast<std::size_t>(index)] = value;
    // A new start, end or speed discards a sweep time sent earlier. With start 10, speed 1 and a
    // sent time of 5 s, setting the end to 2000 makes the time 1990 s, so a wanted time has to be
    // sent last.
    if ((current_ == kLinSweep || current_ == kLogSweep) && (index == 1 || index == 4 || index == 6))
        k.p[7] = std::nan("");  // index 7, when it comes, follows the others
    // A kind on the output that can no longer play is taken off it.
    if (k.applied) {
        // The refused value stays stored. Correcting it later does not bring the kind back by
        // itself; 256 has to be sent again.
        if (std::string why = Fault(current_); !why.empty()) {
            k.applied = false;
            error = why;
            return false;
        }
    }
    return true;
}

// The old samples are replaced only after both reading and parsing succeed, so a bad file leaves
// the previous one playing. Loading does not apply the file kind, but applying it needs a loaded
// file.
bool Output::LoadFile(const std::string& path, std::string& error) {
    std::string text;
    const auto status = fileio::ReadWholeFile(path, kMaxFileBytes, text);
    if (status != fileio::ReadStatus::Ok) {
        error = "\"" + path + "\": " + fileio::StatusText(status, kMaxFileBytes);
        return false;
    }
    std::vector<float> samples;
    if (std::string why = ParseSampleText(text, samples); !why.empty()) {
        error = "\"" + path + "\": " + why;
        return false;
    }
    file_ = std::move(samples);
    // A playing file kind goes over to the start of the new samples instead of continuing at the
    // old position.
    kinds_[kFile - 1].filePos = 0;
    return true;
}

// Returns a kind to the beginning of its signal. The parameters and the noise seed are kept, so
// random noise applied again continues its sequence rather than repeating it.
void Output::Reset(Kind& k, int kind) {
    k.n = 0;
    k.phase = k.phase2 = 0;
    k.f = kind == kLinSweep || kind == kLogSweep ? k.p[1] : 0;
    k.lp = k.hp = k.hpIn = 0;
    k.pink.fill(0);
    k.filePos = 0;
}

void Output::Render(std::int64_t first, int count, double fs, float* out, const InputReader& input) {
    // Cleared before the started check, so a stopped output yields silence. The kinds' states do
    // not advance meanwhile, and a later start resumes each signal where it froze.
    std::fill(out, out + count, 0.0f);
    if (!started_ || count <= 0 || !(fs > 0)) return;
    // Signals run on their own counters and phases, not on first, so successive calls must pass
    // consecutive blocks for the waves to join. The input kind alone uses first, to fetch matching
    // samples.
    for (int kind = 1; kind <= kKinds; ++kind) {
        Kind& k = kinds_[kind - 1];
        if (k.applied) Add(k, kind, first, count, fs, out, input);
    }
    // Large amplitudes can push the float sum to infinity; such a sample goes out as 0.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(out[i])) out[i] = 0.0f;
}

void Output::Add(Kind& k, int kind, std::int64_t first, int count, double fs, float* out, const InputReader& input) {
    const auto& p = k.p;
    const double dt = 1.0 / fs;
    auto add = [&](int i, double v) { out[i] += static_cast<float>(v); };
    switch (kind) {
        case kSine:
        case kSine2: {
            const int base = kind == kSine ? 1 : 20;
            // Step is the part of a turn covered by one sample: 100 Hz at 48000 samples a second
            // gives 1/480. Accumulating it, rather than computing the phase from time, keeps the
            // wave continuous when the frequency changes while playing.
            const double step = p[base] * dt, a = p[base + 1], offset = p[kind == kSine ? 5 : 22];
            for (int i = 0; i < count; ++i) {
                add(i, a * std::sin(kTwoPi * k.phase) + offset);
                k.phase = Wrap(k.phase + step);
            }
            break;
        }
        case kRadio: {
            const double fill = p[8], a = p[9], repeat = p[10], periods = p[11];
            // A repeat rate of zero or less makes the frame endless, which leaves a single burst.
            const double frame = repeat > 0 ? 1.0 / repeat : INFINITY;
            // The burst lasts a number of carrier periods: with the defaults, one period of 100 Hz
            // is 10 ms of sine in each frame of 1 s.
            const double burst = fill > 0 ? periods / fill : 0;
            for (int i = 0; i < count; ++i, ++k.n) {
                const double t = static_cast<double>(k.n) * dt;
                const double tau = std::isfinite(frame) ? std::fmod(t, frame) : t;
                // The phase comes from the time within the frame, so every burst starts at a zero
                // crossing even if the frame is not a whole number of periods.
                if (tau < burst) add(i, a * std::sin(kTwoPi * Wrap(fill * tau)));
            }
            break;
        }
        case kNoise: {
            const double a = p[12], lo = std::max(0.0, p[13]), hi = p[14];
            const int type = static_cast<int>(p[15]);
            // One-pole filters for the band: high-pass at the low edge, low-pass at the high edge.
            const double hpA = lo > 0 ? std::exp(-kTwoPi * lo * dt) : 1.0;
            const double lpA = hi > 0 && hi < fs / 2 ? std::exp(-kTwoPi * hi * dt) : 0.0;
            for (int i = 0; i < count; ++i, ++k.n) {
                double v = Uniform(k.seed);
                switch (type) {
                    case 0:
                        break;
                    case 1: {
                        // Uses the previous input, so hpIn may be overwritten only after this
                        // line.
                        const double h = hpA * (k.hp + v - k.hpIn);
                        k.hpIn = v;
                        k.hp = lo > 0 ? h : v;
                        k.lp = (1 - lpA) * k.hp + lpA * k.lp;
                        v = k.lp;
                        break;
                    }
                    case 2: {  // pink: the sum of octave-spaced one-pole filters
                        auto& b = k.pink;
                        b[0] = 0.99886 * b[0] + v * 0.0555179;
                        b[1] = 0.99332 * b[1] + v * 0.0750759;
                        b[2] = 0.96900 * b[2] + v * 0.1538520;
                        b[3] = 0.86650 * b[3] + v * 0.3104856;
                        b[4] = 0.55000 * b[4] + v * 0.5329522;
                        b[5] = -0.7616 * b[5] - v * 0.0168980;
                        v = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + v * 0.5362) * 0.11;
                        b[6] = v * 0.115926 / 0.11;
                        break;
                    }
                    default: {  // deterministic: eight fixed lines across the band
                        const double t = static_cast<double>(k.n) * dt;
                        double s = 0;
                        for (int j = 0; j < 8; ++j) {
                            // Lines sit at the middles of eight equal parts of the band: 0 to 1000
                            // Hz gives 62.5, 187.5 and so on up to 937.5. They depend on the
                            // sample counter alone, so the signal repeats exactly after a reset.
                            const double f = lo + (hi - lo) * (j + 0.5) / 8.0;
                            s += std::sin(kTwoPi * Wrap(f * t) + j * 0.7);
                        }
                        v = s / 8.0;
                        break;
                    }
                }
                // The amplitude is thus a hard peak limit for every noise type, whatever the
                // filters produce.
                add(i, a * std::clamp(v, -1.0, 1.0));
            }
            break;
        }
        case kLinSweep:
        case kLogSweep: {
            const bool log = kind == kLogSweep;
            const double f0 = p[1], f1 = p[6], a = p[2], period = std::fabs(SweepTime(p, log));
            const bool cyclic = p[3] != 0;
            const double ln = log ? std::log(f1 / f0) : 0;
            for (int i = 0; i < count; ++i, ++k.n) {
                double tau = static_cast<double>(k.n) * dt;
                if (tau >= period) {
                    // The sample is skipped but k.n still counts, so a single sweep stays finished
                    // in later blocks.
                    if (!cyclic) continue;
                    tau = std::fmod(tau, period);
                }
                const double x = tau / period;
                // Halfway from 10 to 1000 Hz the linear sweep is at 505 Hz and the logarithmic one
                // at 100 Hz.
                const double f = log ? f0 * std::exp(ln * x) : f0 + (f1 - f0) * x;
                add(i, a * std::sin(kTwoPi * k.phase));
                // The phase sums the momentary frequency, so a cyclic sweep jumps back to its
                // start frequency without a step in the wave.
                k.phase = Wrap(k.phase + f * dt);
            }
            break;
        }
        case kPulse: {
            const double step = p[16] * dt, a = p[17], offset = p[18], duty = p[19];
            for (int i = 0; i < count; ++i) {
                // The level swings between +a and -a around the offset, not between 0 and a. A
                // duty of 0.25 holds the upper level for a quarter of the period.
                add(i, (k.phase < duty ? a : -a) + offset);
                k.phase = Wrap(k.phase + step);
            }
            break;
        }
        case kFile: {
            const double gain = p[70];
            const bool cyclic = p[71] != 0;
            // One file sample goes to each output sample whatever fs is, so the playing speed
            // follows the output's rate. The emptiness test is needed because a cyclic wrap would
            // otherwise read element 0 of nothing.
            for (int i = 0; i < count && !file_.empty(); ++i) {
                if (k.filePos >= file_.size()) {
                    // The position stays at the end, so following blocks add nothing until the
                    // file is made cyclic, reloaded or reset.
                    if (!cyclic) break;
                    k.filePos = 0;
                }
                add(i, gain * file_[k.filePos++]);
            }
            break;
        }
        case kAm: {
            const double a = p[24], depth = p[26], cs = p[23] * dt, ms = p[25] * dt;
            for (int i = 0; i < count; ++i) {
                // The peak exceeds the set amplitude: with a = 1 and depth 0.5 the envelope runs
                // from 0.5 to 1.5.
                add(i, a * (1.0 + depth * std::sin(kTwoPi * k.phase2)) * std::sin(kTwoPi * k.phase));
                k.phase = Wrap(k.phase + cs);
                k.phase2 = Wrap(k.phase2 + ms);
            }
            break;
        }
        case kFm: {
            const double a = p[28], carrier = p[27], deviation = p[30], ms = p[29] * dt;
            for (int i = 0; i < count; ++i) {
                add(i, a * std::sin(kTwoPi * k.phase));
                // The deviation is in Hz: a carrier of 1000 with 50 moves between 950 and 1050.
                // The modulation changes the phase step rather than the phase, so the output has
                // no jumps.
                k.phase = Wrap(k.phase + (carrier + deviation * std::sin(kTwoPi * k.phase2)) * dt);
                k.phase2 = Wrap(k.phase2 + ms);
            }
            break;
        }
        case kSaw: {
            const double step = p[31] * dt, a = p[32], offset = p[33];
            const int shape = static_cast<int>(p[34]);
            const bool cyclic = p[35] != 0;
            for (int i = 0; i < count; ++i, ++k.n) {
                if (!cyclic && static_cast<double>(k.n) * step >= 1.0) continue;  // one tooth only
                const double x = k.phase;
                // Shape 0 rises from -1 to 1 and shape 1 falls from 1 to -1. Other values give a
                // triangle: -1 at x = 0, 0 at 0.25, 1 at 0.5 and 0 again at 0.75.
                const double v = shape == 0 ? 2 * x - 1 : shape == 1 ? 1 - 2 * x : (x < 0.5 ? 4 * x - 1 : 3 - 4 * x);
                add(i, a * v + offset);
                k.phase = Wrap(k.phase + step);
            }
            break;
        }
        case kInput: {
            const int channel = static_cast<int>(p[43]);
            if (channel < 0 || !input) break;
            scratch_.resize(static_cast<std::size_t>(count));
            // A failed read leaves out this kind for the whole block, while the other kinds still
            // play.
            if (!input(channel, first, count, fs, scratch_.data())) break;
            for (int i = 0; i < count; ++i) add(i, p[44] * scratch_[static_cast<std::size_t>(i)]);
            break;
        }
        case kBarker: {
            const double a = p[37], carrier = p[39], rate = p[40];
            const int length = static_cast<int>(p[38]);
            const bool cyclic = p[41] != 0;
            const double pause = std::max(0.0, p[42]);
            // Fault() does not look at the chip rate, so a rate of zero or less is caught here and
            // the kind stays silent.
            if (!(rate > 0) || !BarkerLength(length)) break;
            // The pause is counted in chips. At 48000 samples and 1000 chips a second a chip is 48
            // samples, so 13 chips and a pause of 7 repeat every 960 samples.
            const double frameChips = length + pause;
            for (int i = 0; i < count; ++i, ++k.n) {
                double chips = static_cast<double>(k.n) * dt * rate;
                if (chips >= frameChips) {
                    if (!cyclic) continue;
                    chips = std::fmod(chips, frameChips);
                }
                const int chip = static_cast<int>(chips);
                if (chip < length) {
                    const double sign = BarkerChip(length, chip);
                    // Without a carrier the chips go out as plain levels of +a and -a; with one,
                    // each minus chip inverts the sine.
                    add(i, a * sign * (carrier > 0 ? std::sin(kTwoPi * k.phase) : 1.0));
                }
                // The carrier runs on through the pause, so it is not restarted with each code.
                k.phase = Wrap(k.phase + carrier * dt);
            }
            break;
        }
        default:
            break;
    }
}

namespace {

// The program: the output above on one of the data server's DAC outputs.
class DacGenerator : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (index == 126) {
            // Written as a negated comparison so that NaN is refused too, before the cast to int.
            if (!(value >= 0) || value > 4096 || value != std::floor(value)) {
                ctx.fail("no DAC output " + std::to_string(value));
                return kRefused;
            }
            if (static_cast<int>(value) != output_) {
                // The old output is released before the number changes, because letGo() releases
                // whatever output_ names. Sending the same number again changes nothing.
                letGo(ctx);
                output_ = static_cast<int>(value);
            }
            return kOk;
        }
        std::string error;
        if (!signal_.SetParameter(index, value, error)) {
            ctx.fail(error);
            return kRefused;
        }
        return kOk;
    }

    int setBuffer(Context& ctx, int index, std::string_view bytes) override {
        if (index != 72) {
            ctx.fail("parameter " + std::to_string(index) + " takes no text");
            return kUnknownIndex;
        }
        std::string error;
        if (!signal_.LoadFile(ansi::FromAnsi(bytes), error)) {
            ctx.fail(error);
            return kRefused;
        }
        return kOk;
    }

    void stop(Context& ctx) override { letGo(ctx); }

    void step(Context& ctx) override {
        if (output_ < 0) return;
        auto* server = ctx.server();
        if (!server) return;
        const int position = outputPosition(*server);
        if (position < 0) {
            // Outputs count from 0 inside the program, but the message shows them from 1.
            ctx.fail("the data server has no DAC output " + std::to_string(output_ + 1));
            return;
        }
        // Ownership is taken at the first step that finds the output, and a refusal is simply
        // tried again on the next step.
        if (!owned_) {
            if (int rc = server->ownDac(output_); rc != dataserver::kOk) {
                ctx.fail("\"" + server->channelName(position) + "\" cannot be driven (" + std::to_string(rc) +
                         (rc == dataserver::kDacTaken ? ": another client drives it)" : ")"));
                return;
            }
            owned_ = true;
            next_ = -1;
        }
        const double fs = server->frequency(position);
        if (!(fs > 0)) return;
        const std::int64_t newest = dataserver::Stand::sampleIndexAt(server->totalTime(), fs);
        // On the first block, or after falling a whole buffer behind, rendering starts half a
        // buffer back. With a buffer of 8000 and newest at 20000 it begins at 16000 and writes
        // 4001 samples. The signals themselves continue from their own state across such a jump.
        if (next_ < 0 || newest - next_ >= server->bufferSize()) next_ = std::max<std::int64_t>(0, newest - server->bufferSize() / 2);
        // No new sample has fallen due since the last step; next_ is then newest + 1.
        if (newest < next_) return;
        const auto count = static_cast<int>(newest - next_ + 1);
        block_.resize(static_cast<std::size_t>(count));
        // After parameter 127 this yields zeros, which are still written, so the output goes
        // silent while staying owned.
        signal_.Render(next_, count, fs, block_.data(),
                       [server](int channel, std::int64_t first, std::int64_t n, double rate, float* out) {
                           return ReadInput(*server, channel, first, n, rate, out);
                       });
        // The time passed is that of the block's last sample, not its first.
        const int rc = server->putDacData(output_, static_cast<double>(newest) / fs, count, block_.data());
        if (rc == dataserver::kDacNotOwned) owned_ = false;  // the stand was set up anew: take it again
        next_ = newest + 1;
    }

    int stepPeriodMs() const override { return 20; }

private:
    // Another channel's samples at the output's sample times (nearest sample before).
    static bool ReadInput(dataserver::Session& server, int channel, std::int64_t first, std::int64_t count, double fs,
                          float* out) {
        // The input may run at another rate, so indices are converted through time. For outputs 0
        // .. 959 at 48000 and an input at 8000, a is 0, b is 159, and each input sample serves six
        // outputs.
        const double fi = server.frequency(channel);
        if (!(fi > 0) || count <= 0) return false;
        const double t0 = static_cast<double>(first) / fs, t1 = static_cast<double>(first + count - 1) / fs;
        const std::int64_t a = dataserver::Stand::sampleIndexAt(t0, fi), b = dataserver::Stand::sampleIndexAt(t1, fi);
        const std::int64_t n = b - a + 1;
        // A span longer than the server's buffer cannot be fetched whole, so the read is refused.
        if (n <= 0 || n > server.bufferSize()) return false;
        std::vector<float> in(static_cast<std::size_t>(n));
        if (server.getData(channel, 0, static_cast<double>(b) / fi, static_cast<int>(n), in.data()) != dataserver::kOk)
            return false;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t j = dataserver::Stand::sampleIndexAt(static_cast<double>(first + i) / fs, fi) - a;
            // The clamp keeps a rounding difference between the two index conversions from
            // reaching outside the fetched samples.
            out[i] = in[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, n - 1))];
        }
        return true;
    }

    // The position of the output's channel in the server's list, -1 when there is none.
    int outputPosition(dataserver::Session& server) const {
        // Only DAC channels advance k. In a list of input, DAC, input, DAC, output 1 is found at
        // position 3.
        int k = 0;
        const int n = server.quanChannel();
        for (int i = 0; i < n; ++i)
            if (server.channelKind(i) == dataserver::kKindDac && k++ == output_) return i;
        return -1;
    }

    void letGo(Context& ctx) {
        // Ownership is forgotten even when there is no server left to tell, and next_ is cleared
        // so that the next output starts near the current time.
        if (owned_) {
            if (auto* server = ctx.server()) server->releaseDac(output_);
        }
        owned_ = false;
        next_ = -1;
    }

    Output signal_;
    int output_ = -1;
    bool owned_ = false;
    // Index of the first sample not yet rendered, or -1 when step() must choose a new starting
    // point.
    std::int64_t next_ = -1;
    std::vector<float> block_;
};

}  // namespace
}  // namespace orv::unit::dac

ORV_UNIT_PROGRAM(orv::unit::dac::DacGenerator, "DAC_OCX")
