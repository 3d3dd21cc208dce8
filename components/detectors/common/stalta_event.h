// One event of the STA/LTA detector: the window cut out of the trigger's
// filtered histories around the trigger, its background noise removed with
// the wavelet-packet transform, and the onset (the first sample after the
// noise segment that survives the denoising).
//
// The window of an event triggered with STA duration S (seconds) holds
// max(before, 3 × S) seconds before the window's last `after` seconds; its
// first (max(3 × S, before) − S) seconds, which end one STA duration before
// the trigger, are taken as the noise. From the onset the event's samples
// go out: (before + after) seconds of them, fewer when the window ends first.
//
//     EventCalcBlock block;                      // filled by the component
//     const int r = RunStaLtaEvent(block, stop);
//     // 0: block.onset, onsetTime and outputCount are set and the last
//     // buffer holds the amplitude; kEventDenoiseFailed, kEventNoOnset or,
//     // when the stop was asked for, kEventStopped (nothing to report)
//
// Qt-free; the calculation runs on a worker of its own and reads only the block.
#pragma once

#include <atomic>
#include <stop_token>
#include <vector>

namespace corvane::dsp {

// The trigger's history: an event window must be shorter.
inline constexpr int kEventHistoryLength = 25000;

// Results of the calculation.
inline constexpr int kEventDone = 0;
inline constexpr int kEventDenoiseFailed = -1;
inline constexpr int kEventNoOnset = -2;
inline constexpr int kEventStopped = 1;

// The window length in samples, as a double so that any setting can be
// checked before it is taken: trunc((max(before, 3 × sta) + after) × rate).
double EventWindowLength(double before, double after, double sta, double rate);
// Whether a window of that length can be cut from the history (0 < L < 25000).
bool EventWindowFits(double length);
// The noise segment at the start of the window: trunc((max(3 × sta, before) − sta) × rate).
int EventNoiseLength(double before, double sta, double rate);
// The samples sent from the onset: trunc((after + before) × rate), at most length − onset.
int EventOutputCount(double before, double after, double rate, int onset, int length);

// What the component and the calculation share for one event. The component
// fills the inputs and the channel buffers before the calculation starts and
// reads the results after it has reported; in between only the calculation
// touches the block.
struct EventCalcBlock {
    std::atomic<bool> running{false};
    unsigned window = 0;  // the component window the result is posted to
    int channels = 3;
    int length = 0;       // L, samples of each buffer
    int outputCount = 0;
    int onset = 0;        // index into the window
    float rate = 100.0f;
    double onsetTime = 0.0;       // seconds of the data server's channel time
    double windowStart = 0.0;
    double windowComplete = 0.0;  // the block clock at which the window is whole
    double sta = 0.0;             // STA duration, seconds
    double before = 5.0, after = 10.0;
    // channels + 1 buffers of length samples: the filtered channels, then the amplitude.
    std::vector<std::vector<float>> buffers;
};

// Removes the noise of each channel's buffer into that channel's scratch
// array (the buffers keep their samples): db2 wavelet packets of 4 levels,
// thresholds from the first `noise` samples. 0, kEventDenoiseFailed, or
// kEventStopped when the stop was asked for between channels or steps.
int DenoiseEventWindow(int channels, int length, int noise, const std::vector<std::vector<float>>& buffers,
                       std::vector<std::vector<float>>& scratch, std::stop_token stop = {});

// The whole calculation of one event (see above); sets and clears `running`.
int RunStaLtaEvent(EventCalcBlock& block, std::stop_token stop = {});

}  // namespace corvane::dsp
