/*
 * Finds where an event starts in a window of samples from one or more channels. RunStaLtaEvent
 * computes the amplitude from the raw samples, has DenoiseEventWindow write wavelet-denoised
 * copies into scratch buffers, and searches those copies for the first non-zero sample after the
 * leading noise. The small functions turn times and a rate into sample counts for the window, the
 * noise and the output. The onset fields of the block are written only when an onset is found; a
 * stop request or failure returns a code before that.
 */
#include "components/detectors/common/stalta_event.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/dsp/wavelet_packet.h"

namespace corvane::dsp {

namespace {

constexpr int kWaveletDb2 = 2;
constexpr int kWaveletLevels = 4;

// Clears the running flag however the calculation ends.
struct Running {
    // The flag is held by reference and must outlive this object. Being the first local of
    // RunStaLtaEvent, it is destroyed last, so the flag drops after the results are in the block.
    explicit Running(std::atomic<bool>& flag) : flag(flag) { flag = true; }
    ~Running() { flag = false; }
    std::atomic<bool>& flag;
};

}  // namespace

double EventWindowLength(double before, double after, double sta, double rate) {
    // With before 1, after 2, sta 0.5 and rate 100 this is (1.5 + 2) × 100 = 350. The result stays
    // a double so that EventWindowFits can reject an oversized or NaN length before it is made an
    // int.
    return std::trunc((std::max(before, 3.0 * sta) + after) * rate);
}

bool EventWindowFits(double length) { return length > 0.0 && length < kEventHistoryLength; }

int EventNoiseLength(double before, double sta, double rate) {
    // The last sta before the event is left out of the noise: with before 1, sta 0.5 and rate 100,
    // (1.5 - 0.5) × 100 = 100 samples. A length out of range becomes 0.
    const double noise = std::trunc((std::max(3.0 * sta, before) - sta) * rate);
    return noise > 0.0 && noise < kEventHistoryLength ? static_cast<int>(noise) : 0;
}

int EventOutputCount(double before, double after, double rate, int onset, int length) {
    const double wanted = std::trunc((after + before) * rate);
    const int left = std::max(length - onset, 0);
    // The minimum is taken in double, before the cast, so a huge request cannot overflow. If 300
    // samples are wanted from onset 150 in a window of 350, 200 are returned.
    return wanted > 0.0 ? static_cast<int>(std::min(wanted, static_cast<double>(left))) : 0;
}

int DenoiseEventWindow(int channels, int length, int noise, const std::vector<std::vector<float>>& buffers,
                       std::vector<std::vector<float>>& scratch, std::stop_token stop) {
    if (channels <= 0 || length <= 0 || static_cast<int>(buffers.size()) < channels ||
        static_cast<int>(scratch.size()) < channels)
        return kEventDenoiseFailed;
    COncePacketFDWT transform;
    transform.m_bPeriodic = true;
    if (transform.Init(kWaveletDb2, kWaveletLevels, true, length) < 0) return kEventDenoiseFailed;
    std::vector<float> out;
    try {
        // The padded length may exceed the window, so reconstruction needs its own buffer; the
        // copy below takes just the first length samples.
        out.resize(static_cast<std::size_t>(transform.GetPaddedLength()));
    } catch (const std::bad_alloc&) {
        return kEventDenoiseFailed;
    }
    for (int c = 0; c < channels; ++c) {
        const auto& in = buffers[static_cast<std::size_t>(c)];
        auto& to = scratch[static_cast<std::size_t>(c)];
        if (static_cast<int>(in.size()) < length || static_cast<int>(to.size()) < length) return kEventDenoiseFailed;
        // One transform serves the channels in turn and has to be prepared again before each one
        // after the first.
        if (c > 0 && !transform.PrepareNext()) return kEventDenoiseFailed;
        if (stop.stop_requested()) return kEventStopped;
        if (!transform.Decompose(in.data()) || !transform.ComputeThresholds(noise)) return kEventDenoiseFailed;
        if (stop.stop_requested()) return kEventStopped;
        if (!transform.ApplyThresholds() || !transform.Reconstruct(out.data())) return kEventDenoiseFailed;
        std::copy(out.begin(), out.begin() + length, to.begin());
    }
    return 0;
}

int RunStaLtaEvent(EventCalcBlock& block, std::stop_token stop) {
    Running running(block.running);
    const int channels = block.channels, length = block.length;
    // The extra buffer after the channels receives the amplitude.
    if (channels <= 0 || length <= 0 || static_cast<int>(block.buffers.size()) < channels + 1)
        return kEventDenoiseFailed;
    for (const auto& b : block.buffers)
        if (static_cast<int>(b.size()) < length) return kEventDenoiseFailed;
    std::vector<std::vector<float>> scratch;
    try {
        scratch.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(length)));
    } catch (const std::bad_alloc&) {
        return kEventDenoiseFailed;
    }
    if (stop.stop_requested()) return kEventStopped;

    // The amplitude: |x| for one channel, the length of the vector for more.
    auto& amplitude = block.buffers[static_cast<std::size_t>(channels)];
    for (int i = 0; i < length; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            const float x = block.buffers[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            sum += x * x;
        }
        // A single channel skips the square and root, which could overflow or underflow; channels
        // of 3 and 4 give 5.
        amplitude[static_cast<std::size_t>(i)] = channels == 1 ? std::fabs(block.buffers[0][static_cast<std::size_t>(i)])
                                                               : std::sqrt(sum);
    }

    const double rate = block.rate;
    const int noise = EventNoiseLength(block.before, block.sta, rate);
    if (const int r = DenoiseEventWindow(channels, length, noise, block.buffers, scratch, stop); r != 0) return r;
    if (stop.stop_requested()) return kEventStopped;

    // The onset: the first sample after the noise that the denoising kept on any channel.
    int onset = noise;
    // The comparison is with exact zero, so even a tiny remainder counts as kept. With noise 0 the
    // search starts at the first sample.
    for (; onset < length; ++onset) {
        bool kept = false;
        for (int c = 0; c < channels && !kept; ++c) kept = scratch[static_cast<std::size_t>(c)][static_cast<std::size_t>(onset)] != 0.0f;
        if (kept) break;
    }
    // Also reached when the noise covers the whole window, since the loop then does not run.
    if (onset >= length) return kEventNoOnset;
    block.onset = onset;
    // Onset 150 at rate 100 lies 1.5 after windowStart.
    block.onsetTime = onset / rate + block.windowStart;
    block.outputCount = EventOutputCount(block.before, block.after, rate, onset, length);
    return kEventDone;
}

}  // namespace corvane::dsp
