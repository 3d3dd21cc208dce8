#pragma once
// The autonomous recorder of the driver library: a device of the stand with
// recorder="true" keeps its files on a medium, a folder of its own named by
// its serial number, and has a clock of its own. It answers the recorder
// commands of daqlib.h (261 to 280).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/daqlib/daqlib.h"
#include "platform/daqlib/simulator.h"
#include "platform/dataserver/driver.h"

namespace orv::daqlib {

// What the library keeps of a recorder between commands.
struct RecorderState {
    std::int64_t clockOffsetSeconds = 0;  // the recorder's clock minus the computer's
    bool uploading = false;
    std::string uploadName;
    std::vector<std::uint8_t> uploadBytes;
};

// The medium folder of a recorder with that serial number.
std::filesystem::path RecorderMediumOf(std::uint32_t serial);

// True for the codes a recorder answers.
bool IsRecorderCommand(int code);

// Answers one command sent to the recorder: the replies it queues, in order.
void AnswerRecorder(dataserver::DriverDevice& device, RecorderState& state, const Faults& faults,
                    const DeviceCommandBlock& request, std::deque<DeviceCommandBlock>& replies);

// An upload not ended with 280 when the device is closed is dropped.
inline void AbandonUpload(RecorderState& state) {
    state.uploading = false;
    state.uploadName.clear();
    state.uploadBytes.clear();
}

}  // namespace orv::daqlib
