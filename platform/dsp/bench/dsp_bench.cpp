// Speed of the signal-processing core: an order-8 Butterworth section over
// 10^6 samples, the double-precision band of order 12 at both edges, and a
// 10-level wavelet-packet decomposition of 2^16 samples.
// After the Google Benchmark runs it times the same filtering side by side
// with scipy.signal.lfilter on the same samples and the same design in double
// precision, when Debian's python3 with scipy is present.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dsp/iir_filters.h"
#include "platform/dsp/iir_filters_double.h"
#include "platform/dsp/wavelet_packet.h"

// posix_spawn takes the child's environment explicitly, so RunPython passes this one and python3
// runs with the same settings as the benchmark.
extern char** environ;

namespace {

using namespace corvane::dsp;

constexpr int kFilterSamples = 1000000;
constexpr int kPacketSamples = 1 << 16;
constexpr int kPacketLevel = 10;

// A sine plus repeatable noise. The generator starts from a fixed seed and wraps modulo 2^32, so
// every call with the same n gives the same samples. Sixteen of its bits are scaled to 0 ..
// 65535/65536 and shifted by -0.5, so the noise stays within [-0.5, 0.5).
std::vector<float> Signal(int n) {
  std::vector<float> x(static_cast<size_t>(n));
  unsigned s = 12345;
  for (int i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    x[i] = static_cast<float>(std::sin(0.01 * i)) + static_cast<float>((s >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  }
  return x;
}

// Low-pass at 15 Hz of 100 Hz: relative cut-off 0.15, order 8.
struct Order8 {
  // SetRate is given this field's address. It is declared before the filter, so it is built first
  // and destroyed last.
  float rate = 100;
  CIirFiltrInternal filter;
  Order8() {
    filter.SetRate(&rate);
    filter.SetType(IirLowPass, 15);
  }
};

void BM_FilterOrder8(benchmark::State& state) {
  Order8 f;
  // After SkipWithError the measuring loop makes no passes, so a changed design shows up as an
  // error and not as a misleading speed.
  if (f.filter.Order() != 8) state.SkipWithError("design is not of order 8");
  const std::vector<float> x = Signal(kFilterSamples);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    f.filter.Filter(x.data(), y.data(), kFilterSamples);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kFilterSamples);
}
BENCHMARK(BM_FilterOrder8)->Unit(benchmark::kMillisecond);

// Band-pass 15 to 35 Hz at 100 Hz: both edges at a relative 0.15 take order
// 12, so the band is one design of 24 poles (twelve sections).
struct DoubleBand12 {
  // Declared ahead of the band for the same reason as in Order8: Create receives its address.
  double rate = 100;
  CIirFiltrBandDouble band;
  DoubleBand12() {
    band.Create(&rate);
    band.SetBand(IirBandPass, 15, 35);
  }
};

std::vector<double> DoubleSignal(int n) {
  const std::vector<float> x = Signal(n);
  return std::vector<double>(x.begin(), x.end());
}

void BM_DoubleBandOrder12(benchmark::State& state) {
  DoubleBand12 f;
  if (f.band.LowPass()->Order() != 12 || f.band.HighPass()->Order() != 12) state.SkipWithError("edges not of order 12");
  const std::vector<double> x = DoubleSignal(kFilterSamples);
  std::vector<double> y(x.size());
  for (auto _ : state) {
    // The band filters in place, so each pass needs fresh input. The copy is inside the timed loop
    // and counts towards the reported time.
    std::copy(x.begin(), x.end(), y.begin());
    f.band.Filter(y.data(), kFilterSamples);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kFilterSamples);
}
BENCHMARK(BM_DoubleBandOrder12)->Unit(benchmark::kMillisecond);

void BM_PacketDecompose(benchmark::State& state) {
  // The argument is the wavelet's index, used both for Init and for the label; the registration
  // below runs 4, 11 and 22.
  const int type = static_cast<int>(state.range(0));
  state.SetLabel(kWaveletNames[type]);
  COncePacketFDWT w;
  w.m_bPeriodic = true;
  // Init reports success as 0. The length halves evenly through all ten levels: 65536 / 2^10 = 64.
  if (w.Init(type, kPacketLevel, true, kPacketSamples) != 0) state.SkipWithError("Init failed");
  const std::vector<float> x = Signal(kPacketSamples);
  for (auto _ : state) {
    w.Decompose(x.data());
    benchmark::DoNotOptimize(w.Node(kPacketLevel, 0));
  }
  state.SetItemsProcessed(state.iterations() * kPacketSamples);
}
BENCHMARK(BM_PacketDecompose)->Arg(4)->Arg(11)->Arg(22)->Unit(benchmark::kMillisecond);

// Times a whole denoising round on one object: decompose, derive thresholds, apply them,
// reconstruct, then PrepareNext before the next pass decomposes again. The item rate therefore
// covers the full chain, not the decomposition alone.
void BM_PacketDenoise(benchmark::State& state) {
  COncePacketFDWT w;
  w.m_bPeriodic = true;
  if (w.Init(4, kPacketLevel, true, kPacketSamples) != 0) state.SkipWithError("Init failed");
  const std::vector<float> x = Signal(kPacketSamples);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    w.Decompose(x.data());
    w.ComputeThresholds(kPacketSamples / 4);
    w.ApplyThresholds();
    w.Reconstruct(y.data());
    w.PrepareNext();
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kPacketSamples);
}
BENCHMARK(BM_PacketDenoise)->Unit(benchmark::kMillisecond);

// Returns the shortest of the timed runs, since interference from other work can only lengthen
// one. The steady clock keeps clock adjustments out of the result. With no repeats the starting
// value 1e300 comes back.
double BestSeconds(int repeats, const std::function<void()>& run) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Runs python3 on the timing script; returns its standard output and exit status.
int RunPython(const std::vector<std::string>& args, std::string* output) {
  // A result of -1 covers a failed pipe, a failed spawn and a child that did not exit normally;
  // anything else is the child's own exit status.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the spawn call. The list must end
  // with a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument has to be a full path. It returns an
  // error number directly, with 0 for success.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end: while it stays open, the read loop below would never
  // see the end of the output.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after the output is drained. In the other order a child that filled the pipe
  // would block on writing while the parent blocked here.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CompareWithScipy() {
  Order8 f;
  const std::vector<float> x = Signal(kFilterSamples);
  std::vector<float> y(x.size());
  const double ours = BestSeconds(5, [&] {
    // Each repeat starts from a reset filter, so no pass depends on what the one before it left
    // behind.
    f.filter.Reset();
    f.filter.Filter(x.data(), y.data(), kFilterSamples);
  });
  std::printf("\norder-8 filter (%zu double second-order sections), %d samples: %.1f Msamples/s\n",
              f.filter.Sections().size(), kFilterSamples, kFilterSamples / ours / 1e6);

  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) {
    std::printf("scipy not installed (no %s)\n", python);
    return;
  }
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/corvane-dsp-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::printf("scipy comparison skipped: no temporary folder\n");
    return;
  }
  const std::filesystem::path dir = pattern;
  const auto taps = dir / "taps.f64", data = dir / "data.f32";
  {
    // The enclosing block closes both streams, which flushes them before python3 opens the files.
    std::ofstream t(taps, std::ios::binary), d(data, std::ios::binary);
    // For order 8 this is 2 * 8 + 2 = 18 doubles, nine for each of the two coefficient sets.
    t.write(reinterpret_cast<const char*>(f.filter.DoubleTaps()), sizeof(double) * (2 * f.filter.Order() + 2));
    d.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(sizeof(float) * x.size()));
  }
  std::string out;
  const int status = RunPython({python, CORVANE_DSP_SCIPY_SCRIPT, taps.string(), data.string(), "5"}, &out);
  // The overload with an error code does not throw when removal fails. Removing the folder here,
  // before the status is looked at, covers every return below.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (status == 3) {
    std::printf("scipy not installed\n");
    return;
  }
  const double theirs = status == 0 ? std::strtod(out.c_str(), nullptr) : 0.0;
  // Written as a negation so that a NaN is refused too. Unparsable output gives 0 from strtod and
  // lands here as well.
  if (!(theirs > 0)) {
    std::printf("scipy comparison failed (python3 exit status %d)\n", status);
    return;
  }
  std::printf("scipy.signal.lfilter, same design (double b, a) and data: %.1f Msamples/s\n",
              kFilterSamples / theirs / 1e6);
  std::printf("time ratio ours / scipy: %.2f (goal: at most 1)\n", ours / theirs);
}

// A hundred three-channel detectors at 25 kHz filter 7.5 Msamples/s.
void DoubleBandAgainstGoal() {
  DoubleBand12 f;
  const std::vector<double> x = DoubleSignal(kFilterSamples);
  std::vector<double> y(x.size());
  const double seconds = BestSeconds(5, [&] {
    std::copy(x.begin(), x.end(), y.begin());
    f.band.Filter(y.data(), kFilterSamples);
  });
  // For example, 0.05 s for 10^6 samples is 20 Msamples/s, and 20 / 7.5 prints a ratio of 2.67.
  const double rate = kFilterSamples / seconds / 1e6;
  std::printf("\ndouble band of order 12 at both edges (%zu sections): %.1f Msamples/s\n",
              f.band.BandSections().size(), rate);
  std::printf("ratio to the goal of 7.5 Msamples/s (100 detectors x 3 channels x 25 kHz): %.2f (goal: at least 1)\n",
              rate / 7.5);
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the flags it knows from argv, so whatever is left afterwards is an unknown
  // argument and ends the program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // These two run after the registered benchmarks whatever filter was given, and only print: a
  // missed goal does not change the exit status.
  DoubleBandAgainstGoal();
  CompareWithScipy();
  return 0;
}
