// "DAC_OCX" with all thirteen signal kinds applied to one 50 kHz DAC output:
// one second of the output rendered and written to the stand per iteration.
// "x_realtime" is how many times faster than real time that is (goal: 20).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/dataserver/stand.h"
#include "platform/unit/program.h"

namespace {

// The one DAC output, "Генератор 1", runs at 50000 samples a second, which is the load the
// benchmark's goal refers to.
const char* kStand = R"xml(<stand configuration="1" buffer-size="200000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вход" unit="В" frequency="50000"><sine frequency="330" amplitude="1"/></channel>
    <channel name="Генератор 1" unit="В" frequency="50000" kind="dac"><constant value="0"/></channel>
  </device>
</stand>)xml";

// The program's view of the stand, without a Unit control around it.
class BenchContext : public orv::unit::Context {
public:
    // AllKinds declares the context after the stand, so the session held here is destroyed before
    // the stand that opened it. Keep that order.
    explicit BenchContext(orv::dataserver::Stand& stand) : session_(stand.openSession()) { session_->connect(); }
    orv::dataserver::Session* server() override { return session_.get(); }
    int createChannel(const orv::unit::ChannelSpec&, std::string*) override { return 0; }
    int writeChannel(int, double, std::span<const float>) override { return 0; }
    int channelId(int) override { return 0; }
    void deleteChannel(int) override {}
    void emitResult(orv::unit::Result) override {}
    // A later failure overwrites an earlier one, and nothing stops at this point. AllKinds reads
    // the text after the timed loop.
    void fail(const std::string& reason) override { error = reason; }
    // Time stands still through this interface. What moves the run forward is the manual clock
    // shared with the stand.
    std::int64_t nowMs() const override { return 0; }
    std::string error;

private:
    std::unique_ptr<orv::dataserver::Session> session_;
};

void AllKinds(benchmark::State& state) {
    auto clock = std::make_shared<orv::dataserver::ManualClock>(1.0);
    auto config = orv::dataserver::parseStandConfig(kStand);
    auto stand = orv::dataserver::Stand::create(*config, clock);
    const auto file = std::filesystem::temp_directory_path() / "dac_bench_samples.txt";
    {
        // The inner block closes the file, and so flushes it, before the program is given its
        // path. The 5000 lines are a ramp from 0 to 0.99 repeated 50 times.
        std::ofstream out(file);
        for (int i = 0; i < 5000; ++i) out << (i % 100) / 100.0 << "\n";
    }
    BenchContext ctx(*stand);
    auto program = orv::unit::ProgramRegistry::make("DAC_OCX");
    if (!program) {
        state.SkipWithError("no program DAC_OCX");
        return;
    }
    // Row kind - 1 holds the index and value pairs of that kind, so the rows must stay in kind
    // order. The fourth and fifth rows differ only in index 4, 1000 against 60.
    const std::initializer_list<std::pair<int, double>> kinds[] = {
        {{1, 100}, {2, 1}, {5, 0}},
        {{8, 1000}, {9, 1}, {10, 10}, {11, 5}},
        {{12, 1}, {13, 100}, {14, 5000}, {15, 2}},
        {{1, 10}, {6, 10000}, {2, 1}, {3, 1}, {4, 1000}},
        {{1, 10}, {6, 10000}, {2, 1}, {3, 1}, {4, 60}},
        {{16, 100}, {17, 1}, {18, 0}, {19, 0.5}},
        {{70, 1}, {71, 1}},
        {{20, 300}, {21, 1}, {22, 0}},
        {{23, 1000}, {24, 1}, {25, 10}, {26, 0.5}},
        {{27, 1000}, {28, 1}, {29, 10}, {30, 100}},
        {{31, 100}, {32, 1}, {33, 0}, {34, 2}, {35, 1}},
        {{43, 0}, {44, 0.5}},
        {{37, 1}, {38, 13}, {39, 2000}, {40, 500}, {41, 1}, {42, 3}},
    };
    program->start(ctx);
    program->setParameter(ctx, 126, 0);
    // Each pass names the kind under index 0, gives its values and closes with 256. Kind 7 also
    // needs its file path, which is text and goes through setBuffer before the 256.
    for (int kind = 1; kind <= 13; ++kind) {
        program->setParameter(ctx, 0, kind);
        for (const auto& [index, value] : kinds[kind - 1]) program->setParameter(ctx, index, value);
        if (kind == 7) program->setBuffer(ctx, 72, file.string());
        if (program->setParameter(ctx, 256, 0) != 0) {
            state.SkipWithError(("kind " + std::to_string(kind) + ": " + ctx.error).c_str());
            return;
        }
    }
    // The start and the first step stay outside the timed loop, so their cost is not measured.
    program->setParameter(ctx, 255, 0);
    program->step(ctx);
    double seconds = 0;
    for (auto _ : state) {
        // A second of output, in the program's 20 ms steps.
        for (int i = 0; i < 50; ++i) {
            // The clock moves before each step, so that a step finds 20 ms of new time to fill; 50
            // steps of 0.02 s make the one second counted below.
            clock->advance(0.02);
            program->step(ctx);
        }
        seconds += 1.0;
    }
    program->stop(ctx);
    std::filesystem::remove(file);
    // A rate counter is divided by processor time here, as UseRealTime is not set: 200 rendered
    // seconds that took 4 s of processor time show as 50.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    if (!ctx.error.empty()) state.SkipWithError(ctx.error.c_str());
}

}  // namespace

BENCHMARK(AllKinds)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
