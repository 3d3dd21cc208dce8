// The telemetry programs at rest in a run: the receiver waiting on a silent
// line and the sender sending one frame a second, each stepped at its own
// period as the Unit control's timer steps it, for 10 s of real time. Prints
// the share of one core the process took beside the goal (under 1 %).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/registry/store.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/unit/program.h"

namespace {

// Stands in for the Unit control that normally hosts the programs: there is no data server, the
// channel calls answer 0 and drop their data, and results are discarded. The host side thus adds
// almost nothing to the measured time, while a program's failure still shows on stderr.
class BenchContext : public orv::unit::Context {
public:
    orv::dataserver::Session* server() override { return nullptr; }
    int createChannel(const orv::unit::ChannelSpec&, std::string*) override { return 0; }
    int writeChannel(int, double, std::span<const float>) override { return 0; }
    int channelId(int) override { return 0; }
    void deleteChannel(int) override {}
    void emitResult(orv::unit::Result) override {}
    void fail(const std::string& reason) override { std::fprintf(stderr, "%s\n", reason.c_str()); }
    // Milliseconds of a steady clock, which never jumps back; its zero point is arbitrary, so only
    // differences between two readings mean anything.
    std::int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// User and system time together, for all threads of the process, so work the pseudo-terminal
// instruments do in this process counts too. 1 s and 250000 us add up to 1.25.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    // The process id in the name keeps two runs at the same time from sharing one settings file.
    const std::string settings = "/tmp/telemetry-bench-" + std::to_string(::getpid()) + ".reg";
    setenv("CORVANE_SETTINGS", settings.c_str(), 1);
    orv::serial::testing::PtyInstrument senderLine, receiverLine;
    if (!senderLine.ok() || !receiverLine.ok()) {
        std::fprintf(stderr, "no pseudo-terminal: %s%s\n", senderLine.error().c_str(), receiverLine.error().c_str());
        return 1;
    }
    orv::registry::Profile profile;
    profile.writeString("Ports", "COM1", senderLine.SlaveName());
    profile.writeString("Ports", "COM2", receiverLine.SlaveName());

    BenchContext ctx;
    auto sender = orv::unit::ProgramRegistry::make("TelemetrySender");
    auto receiver = orv::unit::ProgramRegistry::make("TelemetryReceiver");
    sender->start(ctx);
    receiver->start(ctx);
    sender->setParameter(ctx, 0, 1);
    sender->setParameter(ctx, 255, 0);
    receiver->setParameter(ctx, 0, 2);
    receiver->setParameter(ctx, 255, 0);

    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = CpuSeconds();
    auto nextSender = begin, nextReceiver = begin;
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(10)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextSender) {
            sender->step(ctx);
            // The next deadline is counted from the last one, not from now, so a late wake-up does
            // not shift the later steps. With a period of 100 ms, a step due at 100 but run at 130
            // is followed by one at 200.
            nextSender += std::chrono::milliseconds(sender->stepPeriodMs());
        }
        if (now >= nextReceiver) {
            receiver->step(ctx);
            nextReceiver += std::chrono::milliseconds(receiver->stepPeriodMs());
        }
        // Without this sleep the loop would spin and measure mostly itself. It may wake after the
        // 10 s are over, which is why the share is divided by the measured time and not by 10.
        std::this_thread::sleep_until(std::min(nextSender, nextReceiver));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Taken before the programs are stopped, so their shutdown is not counted. 0.05 s of processor
    // time over 10 s gives 0.5 %.
    const double share = (CpuSeconds() - cpuBegin) / wall * 100.0;
    sender->stop(ctx);
    receiver->stop(ctx);
    std::printf("telemetry programs at rest for %.1f s: %.3f %% of a core (goal: under 1 %%); frames sent: %zu\n", wall,
                share, senderLine.ReceivedBytes().size() / 2);
    std::remove(settings.c_str());
    return 0;
}
