// The tone sinks: a sink put in place receives the tones, taking it away
// brings back the device's sink, which takes tones whether or not a device
// opens (a machine without sound stays silent) and ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sound/tone.h"

using namespace orv::sound;

namespace {

TEST(ToneSink, APutInSinkGetsTheTonesUntilItIsTakenAway) {
    const auto device = CurrentToneSink();
    ASSERT_NE(device, nullptr);
    auto recorder = std::make_shared<RecordingToneSink>();
    {
        ScopedToneSink scoped(recorder);
        const Tone tones[] = {{500, 250}, {800, 250}};
        CurrentToneSink()->play(tones);
        CurrentToneSink()->play(std::span(tones, 1));
    }
    EXPECT_EQ(recorder->tones(), (std::vector<Tone>{{500, 250}, {800, 250}, {500, 250}}));
    EXPECT_EQ(CurrentToneSink(), device);
}

TEST(ToneSink, TheDeviceSinkTakesTonesWithOrWithoutADevice) {
    const Tone tones[] = {{500, 20}, {800, 20}, {0, 0}, {440, -5}};
    CurrentToneSink()->play(tones);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CurrentToneSink()->play(tones);  // after the queue ran dry, or went silent
}

}  // namespace
