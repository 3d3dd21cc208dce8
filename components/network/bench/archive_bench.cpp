// network_archive_bench: the archive client's reply reader and socket set.
//
// 1. 100 MB of ARCH_SIGNAL_DATA blocks (random block sizes) fed to the reader
//    in random reads of 1 to 65536 bytes, as the socket set hands them over,
//    against one memcpy of the same 100 MB. Goal: at least half memcpy's
//    throughput (the reader never moves what it has read).
// 2. A Send from another thread while the poller waits in its 1000 ms wait:
//    the time until the poller's cycle returns. Goal: within 10 ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "components/network/archive_client/parser.h"
#include "components/network/archive_client/socketset.h"
#include "components/network/archive_client/testing/peer.h"

namespace {

using namespace orv::archive;
using Clock = std::chrono::steady_clock;

struct CountingSink : ArchiveReplyHandler {
    void OnListReply(const ArchiveListReply&) override {}
    void OnSignalHeader(const ArchiveSignalHeader&) override {}
    void OnSignalData(std::span<const float> values) override {
        count += values.size();
        last = values.empty() ? last : values.back();
    }
    std::size_t count = 0;
    float last = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void ParserThroughput() {
    constexpr std::size_t kBytes = 100u << 20;
    std::mt19937 rng(1802);
    std::vector<std::uint8_t> stream;
    stream.reserve(kBytes + 300000);
    std::size_t values = 0;
    std::vector<float> block;
    while (stream.size() < kBytes) {
        block.resize(1 + rng() % 8000);
        for (float& v : block) v = float(rng() % 1000);
        const auto packet = testing::SignalDataPacket(block);
        stream.insert(stream.end(), packet.begin(), packet.end());
        values += block.size();
    }
    std::vector<std::size_t> reads;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + rng() % 65536);
        reads.push_back(n);
        at += n;
    }
    std::vector<std::uint8_t> copy(stream.size());

    double bestParse = 1e9;
    double bestCopy = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        std::memcpy(copy.data(), stream.data(), stream.size());
        bestCopy = std::min(bestCopy, Seconds(Clock::now() - t0));

        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        CountingSink sink;
        t0 = Clock::now();
        std::size_t at = 0;
        for (std::size_t n : reads) {
            buffer.Append(stream.data() + at, n);
            at += n;
            parser.Parse(buffer, sink);
        }
        bestParse = std::min(bestParse, Seconds(Clock::now() - t0));
        if (sink.count != values || !buffer.Empty()) {
            std::printf("reader lost values: %zu of %zu\n", sink.count, values);
            return;
        }
    }
    const double mb = double(stream.size()) / (1 << 20);
    const double ratio = bestCopy / bestParse;
    std::printf("reader: %.0f MB in %zu random reads: %.0f MB/s; memcpy %.0f MB/s; ratio %.2f (goal at least 0.50) %s\n", mb,
                reads.size(), mb / bestParse, mb / bestCopy, ratio, ratio >= 0.5 ? "met" : "MISSED");
}

void WakeLatency() {
    testing::ArchivePeer peer{testing::PeerScript{}};
    ArchiveSocketSet set(peer.Port());
    ArchivePollResult r;
    if (set.Connect(peer.Address()) != 0) return;
    while (!(r.events & kEventConnect)) {
        if (set.Poll(r) != 0) {
            std::printf("cannot connect to the peer\n");
            return;
        }
    }
    while (set.Poll(r) != WAIT_TIMED_OUT) {
    }
    const auto probe = BuildProbe();
    std::vector<double> ms;
    for (int round = 0; round < 50; ++round) {
        std::promise<void> polling;
        std::future<Clock::time_point> cycle = std::async(std::launch::async, [&] {
            ArchivePollResult mine;
            polling.set_value();
            set.Poll(mine);
            return Clock::now();
        });
        polling.get_future().wait();
        // Give the poller the time to block in its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto sent = Clock::now();
        set.Send(r.socket, probe.data(), probe.size());
        ms.push_back(std::chrono::duration<double, std::milli>(cycle.get() - sent).count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("wake-up: a Send from another thread ends the poller's wait after %.3f ms (median of %zu; worst %.3f) "
                "(goal within 10 ms) %s\n",
                median, ms.size(), ms.back(), median <= 10 ? "met" : "MISSED");
}

}  // namespace

int main() {
    ParserThroughput();
    WakeLatency();
    return 0;
}
