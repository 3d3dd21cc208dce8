#pragma once
// The signal kinds of the waveform generator program "DAC_OCX" and the sum
// it puts on one DAC output. A kind is chosen by its type code (parameter 0),
// set by its own numbered parameters, applied to the output (256) or taken
// off it (128); the output carries the sum of the applied kinds while it is
// started (255) and silence while stopped (127).
//
// Kinds and their parameters (program indices):
//   1  sine            1 frequency, 2 amplitude, 5 offset
//   2  radio pulse     8 fill frequency, 9 amplitude, 10 repetition frequency, 11 burst length in fill periods
//   3  noise           12 amplitude, 13 low edge, 14 high edge, 15 type (0 white, 1 band, 2 pink, 3 deterministic)
//   4  linear sweep    1 start, 6 end (Hz), 2 amplitude, 3 cyclic, 4 speed (Hz/s), 7 sweep time (s)
//   5  log sweep       1 start, 6 end (Hz), 2 amplitude, 3 cyclic, 4 speed (octaves/min), 7 sweep time (s)
//   6  pulse           16 frequency, 17 amplitude, 18 offset, 19 duty cycle (0..1)
//   7  file            70 gain, 71 cyclic, 72 file (a text buffer: the absolute path, CP1251)
//   8  second sine     20 frequency, 21 amplitude, 22 offset
//   9  AM              23 carrier, 24 amplitude, 25 modulation frequency, 26 depth (0..1)
//   10 FM              27 carrier, 28 amplitude, 29 modulation frequency, 30 deviation (Hz)
//   11 saw tooth       31 frequency, 32 amplitude, 33 offset, 34 shape (0 rising, 1 falling, 2 triangle), 35 cyclic
//   12 input-fed       43 channel position on the data server, 44 coefficient
//   13 Barker code     37 amplitude, 38 code length (2, 3, 4, 5, 7, 11, 13), 39 carrier (0: none),
//                      40 chip rate (chips/s), 41 cyclic, 42 pause between repeats (chips)
//
// A sweep whose start, end and speed give no finite sweep time, a file that
// is not numbers one a line, and values that are not finite are refused with
// the reason; the output never carries a value that is not finite.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::unit::dac {

inline constexpr int kKinds = 13;
inline constexpr int kMaxIndex = 72;
// The longest file the generator plays.
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

// Reads samples of another channel for the input-fed kind: count values at
// the output's sample times first / fs … (first + count - 1) / fs. False
// when the channel cannot give them (the block is silent then).
using InputReader = std::function<bool(int channel, std::int64_t first, std::int64_t count, double fs, float* out)>;

// Why a file cannot be played, empty when it can; samples holds its numbers.
std::string ParseSampleText(std::string_view text, std::vector<float>& samples);

class Output {
public:
    Output();

    // The parameters as the program receives them: 0 on success, else the
    // reason is in error and nothing changed.
    bool SetParameter(int index, double value, std::string& error);
    // The file of the file kind (a path in UTF-8).
    bool LoadFile(const std::string& path, std::string& error);

    void SetStarted(bool on) { started_ = on; }
    bool Started() const { return started_; }
    bool Applied(int kind) const { return kind >= 1 && kind <= kKinds && kinds_[kind - 1].applied; }
    int CurrentKind() const { return current_; }

    // Renders samples first … first + count - 1 at fs into out: the sum of
    // the applied kinds while started, zeros otherwise.
    void Render(std::int64_t first, int count, double fs, float* out, const InputReader& input);

private:
    struct Kind {
        std::array<double, kMaxIndex + 1> p{};
        bool applied = false;
        // Running state, from the moment the kind was applied.
        std::int64_t n = 0;  // samples rendered since
        double phase = 0;    // cycles, in [0, 1)
        double phase2 = 0;
        double f = 0;        // a sweep's running frequency
        double lp = 0, hp = 0, hpIn = 0;  // band noise filters
        std::array<double, 7> pink{};
        std::uint64_t seed = 0x9E3779B97F4A7C15ull;
        std::size_t filePos = 0;
    };

    // Why the kind cannot be applied as set, empty when it can.
    std::string Fault(int kind) const;
    void Reset(Kind& k, int kind);
    void Add(Kind& k, int kind, std::int64_t first, int count, double fs, float* out, const InputReader& input);

    std::array<Kind, kKinds> kinds_;
    std::vector<float> file_;
    int current_ = 0;
    bool started_ = false;
    std::vector<float> scratch_;
};

// The indices a kind takes (besides the common 0, 126, 127, 128, 255, 256).
bool KindTakes(int kind, int index);

}  // namespace orv::unit::dac
