#pragma once
// The test side of the driver library: faults a device of the stand shows to
// its driver, and what the library counts (open handles, calls). Tests link
// libdaqlib.so and use these; components see only daqlib.h.

#include <string>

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
};

// Faults of the device of that type and number (all devices' faults are
// cleared by clearFaults); they hold until changed.
void setFaults(int type, int number, const Faults& faults);
void clearFaults();

// Handles open now: of one device, and of all.
int openHandles(int type, int number);
int openHandles();
// Calls of a function by name ("DqSetAmpADC") since the last resetCounts,
// and the last command code sent to any device.
int calls(const std::string& function);
int lastCommand();
// Forgets the counts and closes every handle.
void resetCounts();

}  // namespace orv::daqlib
