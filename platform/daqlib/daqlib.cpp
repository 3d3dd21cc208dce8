// The driver library over the devices of the process's simulated stand.
#include "platform/daqlib/daqlib.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "framework/ansi.h"
#include "platform/daqlib/recorder.h"
#include "platform/daqlib/simulator.h"
#include "platform/dataserver/driver.h"
#include "platform/dataserver/process_stand.h"

// Keeps a function visible to users of the shared library even when it is built with hidden
// symbols by default.
#define DQ_EXPORT __attribute__((visibility("default")))

namespace {

using orv::daqlib::RecorderMediumOf;
using orv::dataserver::DriverDevice;
using orv::dataserver::DriverState;

// kListKinds is not a list but the number of kinds before it, and it sizes Handle::cursor. A new
// kind must go in front of it and needs its own branch in listOf.
enum ListKind { kAdcRates, kDacRates, kGains, kListKinds };

// What the library keeps of a device between calls.
struct Handle {
    // Opens not yet closed. Opens nest: after two DqOpen calls the device stays open until the
    // second DqClose.
    int open = 0;
    int exclusive = 0;
    // The entry last asked for, one position per list, so that reading the rates does not disturb
    // a walk through the gains.
    std::size_t cursor[kListKinds] = {};
    std::deque<DeviceCommandBlock> replies;  // to the last command sent, in order
    int unsettled = 0;  // gain sets of a device that never settles
    orv::daqlib::Faults faults;
    // Sends with valid arguments since setFaults, including those that failed; compared with
    // faults.sendFailsAfter.
    int sendsSinceFaults = 0;
    orv::daqlib::RecorderState recorder;
};

// Callers read the info block by byte position, so its layout is pinned here: eight 4-byte
// integers and the 32-byte name make 64, and 64 + 851 reserved bytes put gpsState at 915. One byte
// more and 244 reserved ones give 1160.
static_assert(sizeof(DqDeviceInfo) == DQ_INFO_SIZE && offsetof(DqDeviceInfo, gpsState) == 915);

// The state shared by the whole process, guarded by mutex. Handles are keyed by device type and
// number and are never erased, so a handle's faults and list positions outlast a close.
struct Library {
    std::mutex mutex;
    std::map<std::pair<int, int>, Handle> handles;
    // Calls by function name, refused ones included.
    std::map<std::string, int> calls;
    int lastCommand = 0;
    std::vector<DeviceCommandBlock> sent;
    std::vector<orv::daqlib::UartCall> uart;
};

// Limits sent and uart separately. Once a log is full, further calls still work but are no longer
// recorded.
constexpr std::size_t kMaxKeptCalls = 100000;

Library& library() {
    static Library* lib = new Library;  // outlives every caller, static destructors included
    return *lib;
}

// Runs f(device, handle) on the stand's device under the library's lock; a
// device that is not open answers DQ_NOT_OPEN unless the call opens it.
template <class F>
int onDevice(const char* function, int type, int number, bool needsOpen, F f) {
    // The mutex is not recursive and stays held while f runs, so f may use library() directly but
    // must not call another exported function of this library, which would block on the same lock.
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Counted before the checks, so a call on a device that is not open still shows up in calls().
    ++lib.calls[function];
    auto stand = orv::dataserver::processStand();
    Handle* handle = nullptr;
    // Looked up with find, so that a refused call does not create a handle as a side effect.
    if (auto it = lib.handles.find({type, number}); it != lib.handles.end()) handle = &it->second;
    // This comes before the device lookup: a call on a device that does not exist answers
    // DQ_NOT_OPEN, and only DqOpen, which passes needsOpen false, can get as far as DQ_NO_DEVICE.
    if (needsOpen && (!handle || handle->open <= 0)) return DQ_NOT_OPEN;
    // Stands as the result when the stand does not run the callback.
    int rc = DQ_NO_DEVICE;
    stand->withDriver(type, number, [&](DriverDevice& d) {
        // The handle is created only once the device is known to exist. The reference stays valid
        // because a std::map does not move its elements.
        Handle& h = handle ? *handle : lib.handles[{type, number}];
        rc = f(d, h);
    });
    return rc;
}

// Stores a result through a caller's pointer, refusing a null one. T is deduced from both
// arguments and must come out the same, which is why callers cast values such as the serial number
// to int first.
template <class T>
int put(T* out, T value) {
    if (!out) return DQ_BAD_ARGUMENT;
    *out = value;
    return DQ_OK;
}

const std::vector<double>& listOf(const DriverState& s, ListKind kind) {
    return kind == kAdcRates ? s.config.adcRates : kind == kDacRates ? s.config.dacRates : s.config.gains;
}

// Walks a list one entry per call through the handle's cursor. With rates 1000 and 2000, step 0
// gives 1000, step 1 gives 2000 and a further step 1 gives DQ_END_OF_LIST with the value 0. A walk
// has to begin with step 0, since the cursor keeps its place between calls and even across a
// close.
int readList(const char* function, int type, int number, ListKind kind, int step, double* value) {
    return onDevice(function, type, number, true, [&](DriverDevice& d, Handle& h) {
        // The casts to int matter: a lambda with several returns needs the same type in each, and
        // the bare enumerators would clash with int results.
        if (!value || (step != 0 && step != 1)) return int(DQ_BAD_ARGUMENT);
        const auto& list = listOf(d.driver, kind);
        if (list.empty()) return int(DQ_NO_LIST);
        std::size_t& at = h.cursor[kind];
        // The cursor moves before the checks below, so a step that fails or runs past the end has
        // still advanced it.
        at = step == 0 ? 0 : at + 1;
        // Tested before the end of the list, so the fault can also replace the end mark: with two
        // entries, listFailsAtEntry 2 makes the third call fail instead of ending the list. A
        // negative number turns the fault off.
        if (h.faults.listFailsAtEntry >= 0 && at == std::size_t(h.faults.listFailsAtEntry)) return int(DQ_IO_ERROR);
        if (at >= list.size()) {
            // Repeats the last entry with DQ_OK for as long as the caller keeps asking, so a
            // caller that waits for DQ_END_OF_LIST needs a limit of its own.
            if (h.faults.listsNeverEnd) {
                *value = list.back();
                return int(DQ_OK);
            }
            *value = 0;
            return int(DQ_END_OF_LIST);
        }
        *value = list[at];
        return int(DQ_OK);
    });
}

// The entry of the list nearest to the value wanted (the value itself when the list is empty).
double nearest(const std::vector<double>& list, double wanted) {
    if (list.empty() || !std::isfinite(wanted)) return list.empty() ? 0 : list.front();
    // The comparison below is strict, so the earlier entry wins a tie. From 1, 10 and 100, a
    // wanted 5 gives 1 (distance 4 against 5), and so does 5.5, where both distances are 4.5.
    double best = list.front();
    for (double v : list)
        if (std::fabs(v - wanted) < std::fabs(best - wanted)) best = v;
    return best;
}

// Rejects negative channels too, which must happen before a caller casts the channel to
// std::size_t, where -1 would become a huge index.
bool channelIn(int channel, int count) { return channel >= 0 && channel < count; }

// Reads the live table, the one setCalibration changes, not the saved or factory copy. The channel
// is checked against the table's own length rather than the device's channel count.
int calibration(const char* function, int type, int number, int channel, bool adc, double* coefficient,
                double* offset) {
    return onDevice(function, type, number, true, [&](DriverDevice& d, Handle&) {
        const auto& list = adc ? d.driver.adcCalibration : d.driver.dacCalibration;
        if (!coefficient || !offset || !channelIn(channel, int(list.size()))) return int(DQ_BAD_ARGUMENT);
        *coefficient = list[std::size_t(channel)].coefficient;
        *offset = list[std::size_t(channel)].offset;
        return int(DQ_OK);
    });
}

// Changes the live table only; DqSaveCalibrData is what copies it to the saved one. Infinities and
// NaN are refused, while a coefficient of zero or below is accepted.
int setCalibration(const char* function, int type, int number, int channel, bool adc, double coefficient,
                   double offset) {
    return onDevice(function, type, number, true, [&](DriverDevice& d, Handle&) {
        auto& list = adc ? d.driver.adcCalibration : d.driver.dacCalibration;
        if (!channelIn(channel, int(list.size())) || !std::isfinite(coefficient) || !std::isfinite(offset))
            return int(DQ_BAD_ARGUMENT);
        list[std::size_t(channel)] = {coefficient, offset};
        return int(DQ_OK);
    });
}

// Copies the bytes rather than writing through a float pointer, because the target is a byte
// buffer that need not be aligned for a float. The bytes go in the host's order.
void putFloat(std::uint8_t* at, float v) { std::memcpy(at, &v, sizeof v); }

// The device's answer to a command.
DeviceCommandBlock answer(DriverState& s, const DeviceCommandBlock& request) {
    // Zeroed first, so a refused request returns just its code and status 1, with length 0 and
    // empty data.
    DeviceCommandBlock reply{};
    reply.code = request.code;
    reply.status = 1;  // not accepted
    switch (request.code) {
    case DQ_CMD_READ_METER_SETTINGS:
        if (!s.config.hasMeterSettings) break;
        // The copy takes its length from the stored block while the reply announces
        // DQ_METER_SETTINGS_SIZE, so the two must agree and fit in the 504 data bytes.
        std::memcpy(reply.data, s.meterSettings.data(), s.meterSettings.size());
        reply.word = DQ_METER_SETTINGS_SIZE;
        reply.status = 0;
        break;
    case DQ_CMD_WRITE_METER_SETTINGS:
        if (!s.config.hasMeterSettings) break;
        // The whole block is replaced without checking its contents, and a following read command
        // returns the same bytes. The reply carries only the status; its word stays 0.
        std::memcpy(s.meterSettings.data(), request.data, s.meterSettings.size());
        reply.status = 0;
        break;
    case DQ_CMD_READ_MEASURED_VALUE:
        if (!s.config.hasMeasuredValue) break;
        putFloat(reply.data, s.config.measuredValue);
        // The length of the 32-bit float in bytes.
        reply.word = 4;
        reply.status = 0;
        break;
    default: break;
    }
    return reply;
}

}  // namespace

// ---- the test side ---------------------------------------------------------------------

namespace orv::daqlib {

// Creates the handle if there is none yet, so that faults, openFails above all, can be set before
// the first DqOpen. The new set replaces the old one entirely and the count for sendFailsAfter
// starts again.
DQ_EXPORT void setFaults(int type, int number, const Faults& faults) {
    std::lock_guard lock(library().mutex);
    Handle& h = library().handles[{type, number}];
    h.faults = faults;
    h.sendsSinceFaults = 0;
}

// Leaves open counts, queued replies and list positions as they are.
DQ_EXPORT void clearFaults() {
    std::lock_guard lock(library().mutex);
    for (auto& [key, h] : library().handles) h.faults = Faults{};
}

// Gives the nesting depth for one device, and 0 for a device without a handle; the lookup does not
// add one.
DQ_EXPORT int openHandles(int type, int number) {
    std::lock_guard lock(library().mutex);
    auto it = library().handles.find({type, number});
    return it == library().handles.end() ? 0 : it->second.open;
}

// Sums the nesting depths, so one device opened twice counts as 2.
DQ_EXPORT int openHandles() {
    std::lock_guard lock(library().mutex);
    int n = 0;
    for (const auto& [key, h] : library().handles) n += h.open;
    return n;
}

DQ_EXPORT int calls(const std::string& function) {
    std::lock_guard lock(library().mutex);
    auto it = library().calls.find(function);
    return it == library().calls.end() ? 0 : it->second;
}

DQ_EXPORT int lastCommand() {
    std::lock_guard lock(library().mutex);
    return library().lastCommand;
}

// Returns a copy made while the lock is still held, so the caller can go through it while other
// threads keep sending.
DQ_EXPORT std::vector<DeviceCommandBlock> sentCommands() {
    std::lock_guard lock(library().mutex);
    return library().sent;
}

DQ_EXPORT std::vector<UartCall> uartCalls() {
    std::lock_guard lock(library().mutex);
    return library().uart;
}

// Returns the library to a state with nothing open, dropping unread replies and unfinished
// uploads. Faults, the sendFailsAfter count and list positions stay; faults need clearFaults as
// well. Code that still believes it has a device open will get DQ_NOT_OPEN afterwards.
DQ_EXPORT void resetCounts() {
    std::lock_guard lock(library().mutex);
    library().calls.clear();
    library().lastCommand = 0;
    library().sent.clear();
    library().uart.clear();
    for (auto& [key, h] : library().handles) {
        h.open = 0;
        h.exclusive = 0;
        h.replies.clear();
        h.unsettled = 0;
        orv::daqlib::AbandonUpload(h.recorder);
    }
}

// Gives the folder that serves as the recorder's medium, derived from the serial number. The text
// stays empty when the device has no recorder. It touches only the stand, so it needs neither an
// open device nor the library's lock.
DQ_EXPORT std::string recorderMedium(int type, int number) {
    std::string folder;
    orv::dataserver::processStand()->withDriver(type, number, [&](DriverDevice& d) {
        if (d.driver.config.recorder) folder = RecorderMediumOf(d.info.serial).string();
    });
    return folder;
}

}  // namespace orv::daqlib

// ---- the library ---------------------------------------------------------------------

extern "C" {

DQ_EXPORT int DqOpen(int type, int number) {
    return onDevice("DqOpen", type, number, false, [](DriverDevice& d, Handle& h) {
        // Checked before the count goes up, so a failed open must not be matched by a DqClose.
        if (h.faults.openFails) return int(DQ_IO_ERROR);
        ++h.open;
        // The UART is set up anew: the modem drops an exchange left half done.
        if (d.driver.modem) d.driver.modem->Opened();
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqClose(int type, int number) {
    return onDevice("DqClose", type, number, true, [](DriverDevice&, Handle& h) {
        // Cannot go below zero, because onDevice has already refused a device whose count is 0.
        --h.open;
        // Only the last close drops unread replies and an unfinished upload; an inner close leaves
        // them for the code that still has the device open.
        if (h.open == 0) {
            h.replies.clear();
            orv::daqlib::AbandonUpload(h.recorder);
        }
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqExclusive1Open(int type, int number) {
    return onDevice("DqExclusive1Open", type, number, true, [](DriverDevice&, Handle& h) {
        ++h.exclusive;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqExclusive1Close(int type, int number) {
    return onDevice("DqExclusive1Close", type, number, true, [](DriverDevice&, Handle& h) {
        // A close without a matching open is an error here, although the device itself is open.
        if (h.exclusive <= 0) return int(DQ_BAD_ARGUMENT);
        --h.exclusive;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetNameDevice(int type, int number, char* buffer, int size) {
    return onDevice("DqGetNameDevice", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!buffer || size <= 0) return int(DQ_BAD_ARGUMENT);
        const std::string name = orv::ansi::ToAnsi(d.info.name);
        // One byte is kept for the terminating zero. With size 4 the name "Meter" is cut to "Met",
        // and with size 1 only the zero is written. The call returns DQ_OK in both cases, so a
        // caller is not told that the name was cut.
        const std::size_t n = std::min(name.size(), std::size_t(size - 1));
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetSerialNumberDSP(int type, int number, int* serial) {
    return onDevice("DqGetSerialNumberDSP", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(serial, int(d.info.serial)); });
}

DQ_EXPORT int DqGetRevisionDSP(int type, int number, int* revision) {
    return onDevice("DqGetRevisionDSP", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(revision, d.driver.config.revision); });
}

DQ_EXPORT int DqGetTypeConnection(int type, int number, int* connection) {
    return onDevice("DqGetTypeConnection", type, number, true,
                    [&](DriverDevice&, Handle&) { return put(connection, 1); });
}

DQ_EXPORT int DqFindUART(int type, int number, int* present) {
    return onDevice("DqFindUART", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(present, d.driver.config.uart ? 1 : 0); });
}

DQ_EXPORT int DqGetInfo(int type, int number, DqDeviceInfo* info) {
    return onDevice("DqGetInfo", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!info) return int(DQ_BAD_ARGUMENT);
        // Zeroing the block clears the reserved bytes and also ends the name: at most 31 of its 32
        // bytes are copied, and the last one stays zero.
        DqDeviceInfo out{};
        out.type = d.info.type;
        out.number = d.info.number;
        out.serial = static_cast<std::int32_t>(d.info.serial);
        out.revision = d.driver.config.revision;
        out.adcChannels = d.adcChannels;
        out.dacChannels = d.dacChannels;
        out.adcBits = d.driver.config.adcBits;
        out.dacBits = d.driver.config.dacBits;
        const std::string name = orv::ansi::ToAnsi(d.info.name);
        std::memcpy(out.name, name.data(), std::min(name.size(), sizeof out.name - 1));
        out.gpsState = d.driver.config.gpsSynchronised ? DQ_INFO_GPS_SYNCHRONISED : 0;
        *info = out;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetEnableADC(int type, int number, int* present) {
    return onDevice("DqGetEnableADC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(present, d.adcChannels > 0 ? 1 : 0); });
}

DQ_EXPORT int DqGetEnableDAC(int type, int number, int* present) {
    return onDevice("DqGetEnableDAC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(present, d.dacChannels > 0 ? 1 : 0); });
}

DQ_EXPORT int DqGetQuantityChannelADC(int type, int number, int* count) {
    return onDevice("DqGetQuantityChannelADC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(count, d.adcChannels); });
}

DQ_EXPORT int DqGetQuantityChannelDAC(int type, int number, int* count) {
    return onDevice("DqGetQuantityChannelDAC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(count, d.dacChannels); });
}

DQ_EXPORT int DqGetBitsADC(int type, int number, int* bits) {
    return onDevice("DqGetBitsADC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(bits, d.driver.config.adcBits); });
}

DQ_EXPORT int DqGetBitsDAC(int type, int number, int* bits) {
    return onDevice("DqGetBitsDAC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(bits, d.driver.config.dacBits); });
}

DQ_EXPORT int DqGetInputADC(int type, int number, int channel, int* enabled) {
    return onDevice("DqGetInputADC", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!channelIn(channel, d.adcChannels)) return int(DQ_BAD_ARGUMENT);
        // Only adcChannels is checked, so the enabled list must hold an entry for each ADC
        // channel. The same goes for gains and attenuations below.
        return put(enabled, d.driver.enabled[std::size_t(channel)] ? 1 : 0);
    });
}

// An attenuation above zero in the device's configuration marks the part as present; DqGetAttenDAC
// and DqSetAttenDAC apply the same test.
DQ_EXPORT int DqFindSoftAtten(int type, int number, int* present) {
    return onDevice("DqFindSoftAtten", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(present, d.driver.config.attenuation > 0 ? 1 : 0); });
}

DQ_EXPORT int DqFindHCPADC(int type, int number, int* present) {
    return onDevice("DqFindHCPADC", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(present, d.info.icp ? 1 : 0); });
}

DQ_EXPORT int DqGetListFreqADC(int type, int number, int step, double* value) {
    return readList("DqGetListFreqADC", type, number, kAdcRates, step, value);
}

DQ_EXPORT int DqGetListFreqDAC(int type, int number, int step, double* value) {
    return readList("DqGetListFreqDAC", type, number, kDacRates, step, value);
}

DQ_EXPORT int DqGetListAmpADC(int type, int number, int step, double* value) {
    return readList("DqGetListAmpADC", type, number, kGains, step, value);
}

DQ_EXPORT int DqGetFreqADC(int type, int number, double* rate) {
    return onDevice("DqGetFreqADC", type, number, true, [&](DriverDevice& d, Handle&) {
        if (d.adcChannels == 0) return int(DQ_NOT_SUPPORTED);
        return put(rate, d.driver.adcRate);
    });
}

DQ_EXPORT int DqGetFreqDAC(int type, int number, double* rate) {
    return onDevice("DqGetFreqDAC", type, number, true, [&](DriverDevice& d, Handle&) {
        if (d.dacChannels == 0) return int(DQ_NOT_SUPPORTED);
        return put(rate, d.driver.dacRate);
    });
}

DQ_EXPORT int DqSetFreqADC(int type, int number, double wanted, double* set) {
    return onDevice("DqSetFreqADC", type, number, true, [&](DriverDevice& d, Handle&) {
        // Written as a negation so that NaN is refused along with zero and negative values; wanted
        // <= 0 would let NaN through.
        if (!set || !(wanted > 0)) return int(DQ_BAD_ARGUMENT);
        if (d.adcChannels == 0) return int(DQ_NOT_SUPPORTED);
        // A device without a list takes the wanted rate as it is. Otherwise the rate moves to the
        // nearest entry, so callers should go on with the value in set: with rates 1000 and 2000,
        // a wanted 1400 sets 1000.
        d.driver.adcRate = d.driver.config.adcRates.empty() ? wanted : nearest(d.driver.config.adcRates, wanted);
        *set = d.driver.adcRate;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqSetFreqDAC(int type, int number, double wanted, double* set) {
    return onDevice("DqSetFreqDAC", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!set || !(wanted > 0)) return int(DQ_BAD_ARGUMENT);
        if (d.dacChannels == 0) return int(DQ_NOT_SUPPORTED);
        d.driver.dacRate = d.driver.config.dacRates.empty() ? wanted : nearest(d.driver.config.dacRates, wanted);
        *set = d.driver.dacRate;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetAmpADC(int type, int number, int channel, double* gain) {
    return onDevice("DqGetAmpADC", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!channelIn(channel, d.adcChannels)) return int(DQ_BAD_ARGUMENT);
        return put(gain, d.driver.gains[std::size_t(channel)]);
    });
}

DQ_EXPORT int DqSetAmpADC(int type, int number, int channel, double wanted, double* set) {
    return onDevice("DqSetAmpADC", type, number, true, [&](DriverDevice& d, Handle& h) {
        if (!set || !channelIn(channel, d.adcChannels) || !(wanted > 0)) return int(DQ_BAD_ARGUMENT);
        double taken = d.driver.config.gains.empty() ? wanted : nearest(d.driver.config.gains, wanted);
        // The factor applies after the list is consulted, so the gain stored and reported may be a
        // value the list does not contain.
        taken *= h.faults.gainFactor;
        // Each set gives a different gain for the same request, because unsettled grows first and
        // is kept across closes. With a gain factor of 1, asking for 10 from a list that has it
        // gives 15.1 the first time and 15.2 the second.
        if (h.faults.gainNeverSettles) taken *= 1.5 + 0.01 * ++h.unsettled;
        d.driver.gains[std::size_t(channel)] = taken;
        *set = taken;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetAttenDAC(int type, int number, int channel, double* attenuation) {
    return onDevice("DqGetAttenDAC", type, number, true, [&](DriverDevice& d, Handle&) {
        if (d.driver.config.attenuation <= 0) return int(DQ_NOT_SUPPORTED);
        if (!channelIn(channel, d.dacChannels)) return int(DQ_BAD_ARGUMENT);
        return put(attenuation, d.driver.attenuations[std::size_t(channel)]);
    });
}

DQ_EXPORT int DqSetAttenDAC(int type, int number, int channel, double wanted, double* set) {
    return onDevice("DqSetAttenDAC", type, number, true, [&](DriverDevice& d, Handle&) {
        // A missing attenuator is reported before bad arguments, so DQ_NOT_SUPPORTED comes back
        // even for a wrong channel.
        if (d.driver.config.attenuation <= 0) return int(DQ_NOT_SUPPORTED);
        if (!set || !channelIn(channel, d.dacChannels) || !(wanted > 0) || !std::isfinite(wanted))
            return int(DQ_BAD_ARGUMENT);
        // There is no list to round to: the finite positive value is stored unchanged, and
        // config.attenuation is not used as an upper limit.
        d.driver.attenuations[std::size_t(channel)] = wanted;
        *set = wanted;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetCalibrDataADC(int type, int number, int channel, double* coefficient, double* offset) {
    return calibration("DqGetCalibrDataADC", type, number, channel, true, coefficient, offset);
}

DQ_EXPORT int DqGetCalibrDataDAC(int type, int number, int channel, double* coefficient, double* offset) {
    return calibration("DqGetCalibrDataDAC", type, number, channel, false, coefficient, offset);
}

DQ_EXPORT int DqSetCalibrDataADC(int type, int number, int channel, double coefficient, double offset) {
    return setCalibration("DqSetCalibrDataADC", type, number, channel, true, coefficient, offset);
}

DQ_EXPORT int DqSetCalibrDataDAC(int type, int number, int channel, double coefficient, double offset) {
    return setCalibration("DqSetCalibrDataDAC", type, number, channel, false, coefficient, offset);
}

// Copies both live tables, ADC and DAC, whichever of them was changed.
DQ_EXPORT int DqSaveCalibrData(int type, int number) {
    return onDevice("DqSaveCalibrData", type, number, true, [](DriverDevice& d, Handle&) {
        d.driver.adcSaved = d.driver.adcCalibration;
        d.driver.dacSaved = d.driver.dacCalibration;
        return int(DQ_OK);
    });
}

// Replaces the live tables only. The saved ones keep their values until DqSaveCalibrData is
// called.
DQ_EXPORT int DqSetDefaultCalibrData(int type, int number) {
    return onDevice("DqSetDefaultCalibrData", type, number, true, [](DriverDevice& d, Handle&) {
        d.driver.adcCalibration = d.driver.adcFactory;
        d.driver.dacCalibration = d.driver.dacFactory;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqSendCommand(int type, int number, DeviceCommandBlock* block, int* size) {
    return onDevice("DqSendCommand", type, number, true, [&](DriverDevice& d, Handle& h) {
        if (!block || !size || *size < DQ_COMMAND_BLOCK_SIZE) return int(DQ_BAD_ARGUMENT);
        // Noted before the faults apply, so lastCommand() also shows a command whose send failed,
        // while sentCommands() leaves it out.
        library().lastCommand = block->code;
        // The number of sends that still work after setFaults: with sendFailsAfter 2 the first two
        // go through and the third and later ones fail. With 0 the first fails already, and a
        // negative number turns the fault off.
        const bool spent = h.faults.sendFailsAfter >= 0 && h.sendsSinceFaults >= h.faults.sendFailsAfter;
        ++h.sendsSinceFaults;
        if (h.faults.sendFails || spent) return int(DQ_IO_ERROR);
        if (library().sent.size() < kMaxKeptCalls) library().sent.push_back(*block);
        // An upload's data blocks are not answered; every other command replaces what was left unread.
        if (block->code != DQ_CMD_UPLOAD_DATA) h.replies.clear();
        // A forced status takes the place of the real handling: the reply has only the code and
        // that status, and the command has no effect, so a settings write changes nothing. A
        // recorder also gives up its unfinished upload.
        if (h.faults.replyStatus != 0) {
            DeviceCommandBlock reply{};
            reply.code = block->code;
            reply.status = static_cast<std::uint16_t>(h.faults.replyStatus);
            if (block->code != DQ_CMD_UPLOAD_DATA) h.replies.push_back(reply);
            if (d.driver.config.recorder) orv::daqlib::AbandonUpload(h.recorder);
        } else if (d.driver.config.recorder && orv::daqlib::IsRecorderCommand(block->code)) {
            // Receives the reply queue itself rather than returning one block, since a recorder
            // may answer one command with several, as when it sends a file.
            orv::daqlib::AnswerRecorder(d, h.recorder, h.faults, *block, h.replies);
        } else {
            h.replies.push_back(answer(d.driver, *block));
        }
        *size = DQ_COMMAND_BLOCK_SIZE;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqReceiveCommand(int type, int number, DeviceCommandBlock* block, int* size) {
    return onDevice("DqReceiveCommand", type, number, true, [&](DriverDevice&, Handle& h) {
        if (!block || !size || *size < DQ_COMMAND_BLOCK_SIZE) return int(DQ_BAD_ARGUMENT);
        // An empty queue answers like a device that stays silent. With receiveFails the queue is
        // left untouched, so the replies can still be read once the fault is cleared.
        if (h.faults.receiveFails || h.replies.empty()) return int(DQ_IO_ERROR);
        *block = h.replies.front();
        // One block per call, oldest first. A reply of several blocks is fetched by calling again,
        // and the next command other than an upload data block discards what is left.
        h.replies.pop_front();
        *size = DQ_COMMAND_BLOCK_SIZE;
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqWriteUART(int type, int number, const unsigned char* bytes, int* count) {
    // Read before the library's lock is taken and outside the device callback; the bytes of one
    // write all carry this same time.
    const double now = orv::dataserver::processStand()->clock().seconds();
    return onDevice("DqWriteUART", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!bytes || !count || *count < 0) return int(DQ_BAD_ARGUMENT);
        if (!d.driver.config.uart) {
            *count = 0;
            return int(DQ_NOT_SUPPORTED);
        }
        // Without a modem the bytes go nowhere, yet the write succeeds and is logged. The count is
        // left as passed in, which reports them all as sent.
        if (d.driver.modem)
            for (int i = 0; i < *count; ++i) d.driver.modem->Take(bytes[i], now);
        if (library().uart.size() < kMaxKeptCalls)
            library().uart.push_back({true, type, number, 0, std::string(reinterpret_cast<const char*>(bytes), std::size_t(*count))});
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqReadFromUART(int type, int number, unsigned char* buffer, int* count) {
    return onDevice("DqReadFromUART", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!buffer || !count || *count <= 0) return int(DQ_BAD_ARGUMENT);
        // The count is both the room on entry and the result on return, so the room is saved
        // before the count is cleared. Clearing it this early means a device without a UART also
        // reports 0 bytes.
        const int room = *count;
        *count = 0;
        if (!d.driver.config.uart) return int(DQ_NOT_SUPPORTED);
        if (d.driver.modem) *count = static_cast<int>(d.driver.modem->Give(buffer, std::size_t(room)));
        // Reads that found nothing are logged too, with the room offered and an empty text.
        if (library().uart.size() < kMaxKeptCalls)
            library().uart.push_back({false, type, number, room, std::string(reinterpret_cast<char*>(buffer), std::size_t(*count))});
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqSwitchUART(int type, int number, int on, int line) {
    return onDevice("DqSwitchUART", type, number, true, [&](DriverDevice& d, Handle&) {
        // Arguments come first here: a wrong line or switch value answers DQ_BAD_ARGUMENT even on
        // a device without a UART.
        if ((on != 0 && on != 1) || line != 1) return int(DQ_BAD_ARGUMENT);
        if (!d.driver.config.uart) return int(DQ_NOT_SUPPORTED);
        if (d.driver.modem) d.driver.modem->Connect(on == 1);
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqResetAM(int type, int number) {
    return onDevice("DqResetAM", type, number, true, [&](DriverDevice& d, Handle&) {
        if (!d.driver.config.uart) return int(DQ_NOT_SUPPORTED);
        if (d.driver.modem) d.driver.modem->Restart();
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqGetDigInput(int type, int number, int* bits) {
    return onDevice("DqGetDigInput", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(bits, static_cast<int>(d.digitalInput())); });
}

// Returns the stored output word, whatever lines DqSetDigOutEnable has enabled.
DQ_EXPORT int DqGetDigOutput(int type, int number, int* bits) {
    return onDevice("DqGetDigOutput", type, number, true,
                    [&](DriverDevice& d, Handle&) { return put(bits, static_cast<int>(d.output)); });
}

DQ_EXPORT int DqSetDigOutEnable(int type, int number, int mask) {
    return onDevice("DqSetDigOutEnable", type, number, true, [&](DriverDevice& d, Handle&) {
        // Bits for lines the device does not have are dropped without an error: with a line mask
        // of 0xF, a mask of 0x1F is stored as 0xF. DqSetDigOutput does the same with its word.
        d.outEnable = static_cast<std::uint32_t>(mask) & d.lineMask();
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqSetDigOutput(int type, int number, int word) {
    return onDevice("DqSetDigOutput", type, number, true, [&](DriverDevice& d, Handle&) {
        d.output = static_cast<std::uint32_t>(word) & d.lineMask();
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqReadUT(int type, int number, float values[5]) {
    return onDevice("DqReadUT", type, number, true, [&](DriverDevice& d, Handle&) {
        // An array parameter is really a pointer, so it can be null and its length of 5 is not
        // enforced; the caller must provide room for each housekeeping value copied below.
        if (!values) return int(DQ_BAD_ARGUMENT);
        if (!d.driver.config.hasHousekeeping) return int(DQ_NOT_SUPPORTED);
        for (std::size_t i = 0; i < d.driver.config.housekeeping.size(); ++i) values[i] = d.driver.config.housekeeping[i];
        return int(DQ_OK);
    });
}

DQ_EXPORT int DqSetRegistratorMode(int type, int number, int mode) {
    return onDevice("DqSetRegistratorMode", type, number, true, [&](DriverDevice& d, Handle&) {
        // Stored without a range check, so any integer is accepted.
        d.driver.registratorMode = mode;
        return int(DQ_OK);
    });
}

}  // extern "C"
