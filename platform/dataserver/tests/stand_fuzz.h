#pragma once
// One round of the stand configuration on arbitrary bytes, shared by the
// fuzz-style test and the libFuzzer target: the text is read or refused
// without a crash, and a stand made of what was read answers every channel's
// reads and event questions at once.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/dataserver/stand.h"

namespace standfuzz {

// Whether the text made a stand.
inline bool checkText(std::string_view text) {
    using namespace orv::dataserver;
    const auto config = parseStandConfig(text);
    if (!config) return false;
    // Configurations within the budget but too big to fill many times a second are read, not run.
    std::uint64_t samples = 0;
    for (const DeviceConfig& d : config->devices) samples += d.channels.size() * std::uint64_t(config->bufferSize);
    if (samples > (16u << 20)) return true;
    auto clock = std::make_shared<ManualClock>(3600.0);
    const auto stand = Stand::create(*config, clock);
    if (!stand) return false;
    auto session = stand->openSession();
    if (session->connect() != kOk) return false;
    std::vector<float> block(64);
    for (int round = 0; round < 2; ++round) {
        for (int c = 0; c < session->quanChannel(); ++c) {
            const double now = session->currentTime(c);
            session->getData(c, 0, now, int(block.size()), block.data());
            double time = 0;
            int count = 0, number = 0;
            if (session->getEventInfo(c, &time, &count, &number) == kOk) {
                int want = int(block.size());
                session->getEventData(c, number, &time, &want, block.data());
            }
        }
        clock->advance(1e6);
    }
    return true;
}

}  // namespace standfuzz
