// The sound components in real time, into the WAV-file sink paced like a
// device (two buffers of 0.1 s played as the clock goes):
//   - the channel listener's player on a 100 kHz channel for 10 s of stand
//     time: the share of a core the threads other than the main one take
//     (goal: under 2 %) and the buffer underruns (goal: none);
//   - text to speech: the time a stop takes while a long text is spoken
//     (goal: under 200 ms).
// The stand's clock follows the real one: the main thread moves it on to
// the time that has passed, every 10 ms.

#include <QApplication>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"
#include "platform/sound/audio.h"
#include "platform/win/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace orv::proto;

const char* kStand = R"xml(<stand configuration="7" buffer-size="1048576">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация" unit="м/с²" frequency="100000" max-level="10"><sine frequency="440" amplitude="5"/></channel>
  </device>
</stand>)xml";

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Moves the stand on with the real clock for that many seconds.
void Play(orv::testing::StandHost& host, double seconds) {
    const auto start = Clock::now();
    std::int64_t moved = 0;
    for (;;) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (elapsed >= std::int64_t(seconds * 1000)) break;
        host.advance(elapsed - moved);
        moved = elapsed;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Listener(const std::filesystem::path& folder) {
    orv::sound::WavFileSink wav(folder / "listener", true);
    orv::sound::ScopedAudioOut scoped(wav.maker());
    orv::testing::StandHost host(kStand);
    orv::testing::ComponentBench bench("ORVListener");
    if (!host.ok() || !bench.ok()) {
        std::fprintf(stderr, "ORVListener: %s\n", host.ok() ? bench.error().c_str() : host.error().c_str());
        return 1;
    }
    host.serve(bench);
    bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
    bench.put("Activate", orv::com::Variant(true));
    bench.run();
    bench.pushText(1, "Вибрация;");
    Play(host, 1.0);  // the player settles
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), main = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const std::uint64_t underruns = wav.underruns();
    const auto start = Clock::now();
    Play(host, 10.0);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double others = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main);
    const auto streams = wav.streams();
    const double played = streams.empty() ? 0.0 : double(streams.back().samples) / std::max(1, streams.back().rate);
    std::printf("listener, 100 kHz channel, 10 s of stand time: player %.2f %% of a core (goal: under 2 %%), "
                "%llu underruns (goal: none), %.1f s of sound at %d samples/s\n",
                100.0 * others / wall, static_cast<unsigned long long>(wav.underruns() - underruns), played,
                streams.empty() ? 0 : streams.back().rate);
    bench.run(false);
    return 0;
}

int Speech(const std::filesystem::path& folder) {
    orv::sound::WavFileSink wav(folder / "speech", true);
    orv::sound::ScopedAudioOut scoped(wav.maker());
    orv::testing::ComponentBench bench("ORVTextToSpeech");
    if (!bench.ok()) {
        std::fprintf(stderr, "ORVTextToSpeech: %s\n", bench.error().c_str());
        return 1;
    }
    bench.feed(1, OUT_STRING, VALUE_TEXT);
    std::string text;
    for (int i = 0; i < 100; ++i) text += "Долгий текст для проверки остановки, часть " + std::to_string(i) + ". ";
    bench.run();
    bench.pushText(1, text);
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (wav.writes() < 5 && Clock::now() < until) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = Clock::now();
    bench.run(false);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("text to speech, a stop during a long text: %.1f ms (goal: under 200 ms)\n", ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corvane-sound-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string settings = (folder / "settings.reg").string();
    if (!std::getenv("CORVANE_SETTINGS")) setenv("CORVANE_SETTINGS", settings.c_str(), 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", CORVANE_COMPONENT_DIR, 1);
    QApplication app(argc, argv);
    int failed = Listener(folder);
    failed += Speech(folder);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return failed;
}
