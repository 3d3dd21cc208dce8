/*
 * Walks the data server's flat channel list to find one device's channels, or its place among the
 * devices, by type and number.
 */
#include "components/daq/common/server.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/dsrv.h"

namespace orv::daq {

std::optional<std::string> NthDeviceChannel(CDSRV& server, int type, int number, int n) {
    int counted = 0;
    // The count is asked again at every step: the list may change under the walk.
    for (int i = 0; i < server.QuanChannel(); ++i) {
        if (server.DeviceType(i) != type || server.DeviceNumber(i) != number) continue;
        // Only this device's channels are counted, so an n below 1 finds nothing.
        if (++counted == n) return server.ChannelName(i);
    }
    return std::nullopt;
}

int ServerDevicePosition(CDSRV& server, int type, int number) {
    std::vector<std::pair<int, int>> seen;
    const int channels = server.QuanChannel();
    for (int i = 0; i < channels; ++i) {
        const std::pair<int, int> device{server.DeviceType(i), server.DeviceNumber(i)};
        // A device counts once, at its first channel: for channels of A, A, B, A, device B is at
        // position 1.
        if (std::find(seen.begin(), seen.end(), device) != seen.end()) continue;
        if (device == std::pair{type, number}) return static_cast<int>(seen.size());
        seen.push_back(device);
    }
    return -1;
}

}  // namespace orv::daq
