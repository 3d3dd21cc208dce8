#pragma once
// The test side of the driver library: faults a device of the stand shows to
// its driver, and what the library counts (open handles, calls). Tests link
// libdaqlib.so and use these; components see only daqlib.h.

#include <string>
#include <vector>

#include "platform/daqlib/daqlib.h"

namespace orv::daqlib {

struct Faults {
    bool openFails = false;        // DqOpen fails
    bool listsNeverEnd = false;    // past its end a list repeats its last entry and never answers 512
    int listFailsAtEntry = -1;     // this entry of every list (0-based) fails with an I/O error
    double gainFactor = 1.0;       // a gain set comes out as this multiple of the list entry
    bool gainNeverSettles = false; // every gain set comes out 50 % off, a little more each time
    bool sendFails = false;        // DqSendCommand fails
    bool receiveFails = false;     // DqReceiveCommand fails
    int replyStatus = 0;           // the status word of every reply; 0 keeps the device's own
    int sendFailsAfter = -1;       // this many sends succeed from now on, every later one fails
    bool copyRefused = false;      // a recorder refuses every copy (272 answered with status 1)
    bool copyEchoes = false;       // a recorder repeats the 272 reply after a copy's first data block
};

// Faults of the device of that type and number (all devices' faults are
// cleared by clearFaults); they hold until changed.
void setFaults(int type, int number, const Faults& faults);
void clearFaults();

// The folder that is the medium of the recorder of that type and number:
// $CORVANE_RECORDER_DIR/<serial>, by default the folder "recorders" beside
// the settings store. Empty when no such recorder is on the stand.
std::string recorderMedium(int type, int number);

// Handles open now: of one device, and of all.
int openHandles(int type, int number);
int openHandles();
// Calls of a function by name ("DqSetAmpADC") since the last resetCounts,
// and the last command code sent to any device.
int calls(const std::string& function);
int lastCommand();
// The command blocks the devices took since the last resetCounts, in order
// (the first 100,000).
std::vector<DeviceCommandBlock> sentCommands();
// One UART call: the bytes written, or the room a read offered and the
// bytes it got.
struct UartCall {
    bool write = false;
    int type = 0;
    int number = 0;
    int room = 0;  // a read's
    std::string bytes;
};
// The UART calls since the last resetCounts, in order (the first 100,000).
std::vector<UartCall> uartCalls();

// Forgets the counts and closes every handle.
void resetCounts();

}  // namespace orv::daqlib
