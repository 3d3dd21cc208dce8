#pragma once
// Reading data-server channels for the programs: a stream that hands out each
// new sample of a channel once, and a window of a channel's newest samples.

#include <cstdint>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/dataserver/stand.h"

namespace orv::unit {

// Every sample of one channel once, from the first read on.
class ChannelStream {
public:
    // At most this many samples per read; older unread ones are skipped.
    static constexpr int kMaxBlock = 1 << 18;

    void reset() { next_ = -1; }
    // The samples that arrived since the last read, and the time of the last
    // of them. False when the channel cannot be read; true with no samples
    // when nothing is new (the first read only marks where the stream starts).
    bool read(dataserver::Session& server, int channel, std::vector<float>& out, double& lastTime) {
        out.clear();
        const double f = server.frequency(channel);
        if (!(f > 0)) return false;
        const double now = server.currentTime(channel);
        const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, f);
        if (newest < 0) return true;
        if (next_ < 0) {
            next_ = newest + 1;
            return true;
        }
        if (newest < next_) return true;
        const int limit = std::min(kMaxBlock, std::max(1, server.bufferSize()));
        std::int64_t count = newest - next_ + 1;
        if (count > limit) count = limit;
        out.resize(static_cast<std::size_t>(count));
        lastTime = static_cast<double>(newest) / f;
        if (server.getData(channel, 0, now, static_cast<int>(count), out.data()) != dataserver::kOk) {
            out.clear();
            return false;
        }
        next_ = newest + 1;
        return true;
    }

private:
    std::int64_t next_ = -1;
};

// The newest `seconds` of a channel (at most what the server keeps). False
// when the channel cannot be read.
inline bool readWindow(dataserver::Session& server, int channel, double seconds, std::vector<float>& out,
                       double* frequency = nullptr) {
    out.clear();
    const double f = server.frequency(channel);
    if (!(f > 0)) return false;
    if (frequency) *frequency = f;
    const double now = server.currentTime(channel);
    const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, f);
    if (newest < 0) return false;
    std::int64_t count = static_cast<std::int64_t>(seconds * f + 0.5);
    count = std::max<std::int64_t>(1, std::min<std::int64_t>({count, newest + 1, server.bufferSize(), 1 << 20}));
    out.resize(static_cast<std::size_t>(count));
    if (server.getData(channel, 0, now, static_cast<int>(count), out.data()) != dataserver::kOk) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace orv::unit
