// corvane-archive-peer [--port N] [--relay] [--frequency HZ] [--block VALUES]
//
// Listens on 127.0.0.1 (a free port unless --port gives one), prints the port
// and the setting that points the archive client at it, then answers every
// request as an archive server from a sine of 1 Hz sampled at HZ (100 by
// default), in data blocks of VALUES values (1000), and prints each request.
// With --relay it takes every request inside a relay frame, as a relay does.
// Ends on SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "components/network/archive_client/protocol.h"
#include "components/network/archive_client/settings.h"
#include "components/network/archive_client/testing/peer.h"

namespace {

using namespace orv::archive;

int Usage() {
    std::fprintf(stderr, "usage: corvane-archive-peer [--port N] [--relay] [--frequency HZ] [--block VALUES]\n");
    return 2;
}

const char* AveragingName(const ArchiveSignalInfo& info) {
    if (info.averageMean) return "среднее";
    if (info.averageRms) return "ско";
    if (info.averageMax) return "максимум";
    if (info.averageMin) return "минимум";
    return "нет";
}

std::string LocalTime(std::int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    char text[64] = "?";
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

std::mutex printing;

void Describe(std::size_t connection, std::span<const std::uint8_t> packet) {
    const std::uint32_t tag = ReadU32(packet.data() + 4);
    std::lock_guard<std::mutex> lock(printing);
    if (tag == ARCH_SIGNAL_REQUEST && packet.size() >= kSignalRequestSize) {
        const ArchiveSignalInfo info = FromRecord(ArchiveSignalRecord::Read(
            std::span<const std::uint8_t, kRecordSize>(packet.data() + kRecordOffset, kRecordSize)));
        std::printf("connection %zu: signal \"%s\" from %s (%lld), %g s, averaging %s over %g s\n", connection,
                    info.name.c_str(), info.start ? LocalTime(info.start).c_str() : "now", static_cast<long long>(info.start),
                    info.duration, AveragingName(info), info.interval);
    } else if (tag == ARCH_LIST_REQUEST && packet.size() >= kListRequestSize) {
        std::printf("connection %zu: list of signals (server index %u)\n", connection, ReadU32(packet.data() + 8));
    } else if (tag == ARCH_PROBE) {
        std::printf("connection %zu: probe\n", connection);
    } else {
        std::printf("connection %zu: packet of tag 0x%08x, %zu bytes\n", connection, tag, packet.size());
    }
    std::fflush(stdout);
}

bool Number(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    testing::SyntheticRecord record;
    testing::ArchivePeer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double value = 0;
        if (arg == "--relay") {
            options.relay = true;
        } else if (arg == "--port" && i + 1 < argc && Number(argv[++i], 0, 65535, value)) {
            options.port = std::uint16_t(value);
        } else if (arg == "--frequency" && i + 1 < argc && Number(argv[++i], 0.001, 1e6, value)) {
            record.frequency = value;
        } else if (arg == "--block" && i + 1 < argc && Number(argv[++i], 1, 65535, value)) {
            record.blockValues = std::size_t(value);
        } else {
            return Usage();
        }
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the peer's threads inherit it

    options.onPacket = Describe;
    testing::ArchivePeer peer(record, options);
    if (!peer.Listening()) {
        std::fprintf(stderr, "corvane-archive-peer: cannot listen: %s\n", peer.Error().c_str());
        return 1;
    }
    std::printf("corvane-archive-peer: %s on 127.0.0.1:%u\n", options.relay ? "relay" : "archive server", peer.Port());
    if (peer.Port() != ARCHIVE_PORT)
        std::printf("point the archive client at it: setting \"%.*s\"/\"%.*s\" = %u (the settings store's section of the "
                    "host's profile)\n",
                    int(kSettingsSection.size()), kSettingsSection.data(), int(kPortEntry.size()), kPortEntry.data(),
                    peer.Port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    peer.Stop();
    return 0;
}
