// network_archive_download_bench [values]: one download job fetching a
// signal of 10 million values (by default) from a synthetic archive server on
// 127.0.0.1, run in a child process of its own so that its memory is not
// counted. It prints the time from the start of the job to its result
// (goal: under 5 s), the part of it from the header on, and the growth of the process's peak memory against the
// 4-byte payload (goal: at most 1.5 times it).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "components/network/archive_client/downloader.h"
#include "components/network/archive_client/testing/peer.h"

namespace {

using namespace orv::archive;
using Clock = std::chrono::steady_clock;

// The process's peak resident memory in bytes (VmHWM).
std::size_t PeakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
    return 0;
}

struct Owner : DataDownloader::CallBack {
    void OnHeader(int, const ArchiveSignalInfo&, std::int64_t) override { header = Clock::now(); }
    void OnData(int, const ArchiveSignalInfo&, std::span<const float>, std::int64_t) override {}
    void OnFinished(int, const ArchiveSignalInfo&, std::vector<float>& values, const std::atomic<bool>*) override {
        std::lock_guard<std::mutex> lock(mutex);
        taken = std::move(values);
        done = true;
        changed.notify_all();
    }
    void OnError(int, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        error = text;
        done = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::vector<float> taken;
    std::string error;
    Clock::time_point header;
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t values = argc > 1 ? std::size_t(std::strtoull(argv[1], nullptr, 10)) : 10000000;
    constexpr double kFrequency = 1000.0;

    // The server, in a child process.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        testing::SyntheticRecord record;
        record.frequency = kFrequency;
        record.blockValues = 16000;
        record.maxValues = values;
        testing::ArchivePeer peer(record, {});
        const std::uint16_t port = peer.Listening() ? peer.Port() : 0;
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &port, sizeof port);
        ::pause();
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    std::uint16_t port = 0;
    if (::read(pipeFds[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "the archive peer did not start\n");
        return 1;
    }

    ArchiveClientSettings settings;
    settings.port = port;
    settings.replyWait = std::chrono::milliseconds(60000);
    const std::size_t before = PeakMemory();
    Owner owner;
    double seconds = 0;
    double receiving = 0;
    {
        DataDownloaderManager manager(settings);
        const auto start = Clock::now();
        const ArchiveSignalInfo request =
            SignalRequestInfo("Канал 1", 0, double(values) / kFrequency, Averaging::None, 0);
        if (manager.StartJob("127.0.0.1", "", request, &owner) < 0) return 1;
        std::unique_lock<std::mutex> lock(owner.mutex);
        owner.changed.wait(lock, [&] { return owner.done; });
        const auto end = Clock::now();
        seconds = std::chrono::duration<double>(end - start).count();
        receiving = std::chrono::duration<double>(end - owner.header).count();
    }
    const std::size_t peak = PeakMemory();
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);

    if (!owner.error.empty()) {
        std::fprintf(stderr, "the download failed: %s\n", owner.error.c_str());
        return 1;
    }
    const double payload = double(values) * 4;
    const double grown = double(peak > before ? peak - before : 0);
    std::printf("values received: %zu of %zu\n", owner.taken.size(), values);
    std::printf("download: %.2f s (goal: under 5 s), of which %.2f s from the signal's header to the result (the\n"
                "test server makes its whole answer before it sends the header)\n",
                seconds, receiving);
    std::printf("peak memory growth: %.1f MB for a payload of %.1f MB: %.2f times (goal: at most 1.5)\n", grown / 1e6,
                payload / 1e6, grown / payload);
    return owner.taken.size() == values ? 0 : 1;
}
