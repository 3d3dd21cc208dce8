// Cost of a sent message and of a posted message's round trip, each as a
// ratio to a plain virtual call.

#include "platform/win/window.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace orv::win;

constexpr UINT WM_BENCH = WM_USER + 1;

struct Plain {
  virtual ~Plain() = default;
  virtual LRESULT handle(WPARAM w, LPARAM l);
};

// Kept out of line so the compiler cannot turn the call into inlined code.
__attribute__((noinline)) LRESULT Plain::handle(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }

class Trivial : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  LRESULT onBench(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
};

ORV_BEGIN_MESSAGE_MAP(Trivial, Window)
  ORV_ON_MESSAGE(WM_BENCH, &Trivial::onBench)
ORV_END_MESSAGE_MAP()

void BM_VirtualCall(benchmark::State& state) {
  Plain plain;
  Plain* p = &plain;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);  // the compiler may not see through the call
    benchmark::DoNotOptimize(p->handle(1, 2));
  }
}
BENCHMARK(BM_VirtualCall);

void BM_SendMessage(benchmark::State& state) {
  Trivial w;
  w.create(0, {}, 0);
  const HWND h = w.handle();
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, WM_BENCH, 1, 2));
}
BENCHMARK(BM_SendMessage);

void BM_PostAndDispatch(benchmark::State& state) {
  Trivial w;
  w.create(0, {}, 0);
  const HWND h = w.handle();
  for (auto _ : state) {
    PostMessage(h, WM_BENCH, 1, 2);
    processPostedMessages();
  }
}
BENCHMARK(BM_PostAndDispatch);

// Prints the usual table and keeps each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double base = reporter.times["BM_VirtualCall"];
  if (base <= 0) return 0;
  for (const char* name : {"BM_SendMessage", "BM_PostAndDispatch"}) {
    if (reporter.times.count(name))
      std::printf("%-20s %8.1f x a virtual call\n", name, reporter.times[name] / base);
  }
  return 0;
}
