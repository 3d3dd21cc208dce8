#pragma once
// The boundary between a client of the data server (a Server control, the host)
// and the data server itself. The embedded simulated stand serves it in
// process; a separate server process could serve the same calls through a
// Session that forwards them.
//
// Channels are addressed by their position in the server's channel list
// (0 .. quanChannel() - 1), devices by the device number the server reports.
// Times are seconds since the server started; the sample with index n of a
// channel sampled at f Hz lies at time n / f.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orv::dataserver {

// Result codes. 0 is success everywhere; the connect codes are the ones the
// clients turn into texts, the others are this server's own.
enum Code : int {
    kOk = 0,
    kConnectNoFreeSlot = -1,
    kConnectCannotStart = -2,
    kConnectLowMemory = -3,
    kConnectLowProcessor = -4,
    kConnectNoBufferMemory = -7,
    kConnectNoMemoryHandles = -8,

    kNotConnected = -20,       // the session is not attached
    kBadChannel = -21,         // no such channel, or the call does not apply to its kind
    kBadArgument = -22,        // a count, pointer, decimation or mode out of range
    kNotYetAcquired = -23,     // the requested samples lie in the future
    kOutsideRetention = -24,   // the requested samples are older than the buffer holds
    kNoVirtualChannel = -25,   // the session owns no virtual channel
    kVirtualChannelExists = -26,
    kServerGone = -27,         // the data server has stopped
    kBadDevice = -28,          // no device with that number (or position)
    kNoEvent = -29,            // an event channel has no complete event window yet
    kDacTaken = -30,           // another client owns that DAC output's samples
    kDacNotOwned = -31,        // the session does not own that DAC output's samples
};

// Kind codes of channels.
enum ChannelKind : int {
    kKindAdc = 0,
    kKindVirtual = 1,
    kKindDac = 4,
    kKindSensorModule = 6,
    kKindEventSensor = 8,
};

// Event ids a session reports to its client.
inline constexpr int kEventChannelListChanged = 1;
// The data server went away; the session was attached until then.
inline constexpr int kEventServerGone = 5;

class Session {
public:
    virtual ~Session() = default;

    // Attach to the data server: 0, or a negative connect code. A session that
    // is not attached answers 0 / empty to queries and kNotConnected to actions.
    virtual int connect() = 0;
    // Detach; the session's virtual channel goes with it.
    virtual int disconnect() = 0;
    virtual bool connected() const = 0;

    virtual float frequency(int channel) = 0;
    virtual int bufferSize() = 0;
    virtual int quanChannel() = 0;
    virtual std::string channelName(int channel) = 0;
    virtual std::string channelUnits(int channel) = 0;
    virtual float maxLevel(int channel) = 0;
    virtual float minLevel(int channel) = 0;
    virtual float reference(int channel) = 0;
    // RMS of the channel's last 0.1 s.
    virtual float channelLevel(int channel) = 0;
    virtual int deviceType(int channel) = 0;
    virtual int deviceNumber(int channel) = 0;
    // State query: -1 when the data server has gone, otherwise the number of
    // attached clients.
    virtual int numFileUsed(int channel) = 0;
    // Time of the channel's newest sample.
    virtual double currentTime(int channel) = 0;
    // Copies `count` samples whose last one is the newest sample at or before
    // `time` into `buffer`, taking every 10^decimation-th sample (decimation
    // 0..4). The buffer is untouched unless the result is 0.
    virtual int getData(int channel, int decimation, double time, int count, float* buffer) = 0;
    // Writes `count` samples into the session's virtual channel, the last one at `time`.
    virtual int putData(int reserved, double time, int count, const float* data) = 0;
    virtual int deleteVirtualChannel() = 0;
    virtual int createVirtualChannel(int count) = 0;
    virtual float dcOffset(int channel) = 0;
    virtual std::string channelFile(int channel) = 0;
    virtual int setVirtualChannelInfo(int reserved, const std::string& name, const std::string& units,
                                      float frequency, float maxLevel, float minLevel, float reference) = 0;
    virtual int setDigOutEnable(int device, int mask) = 0;
    virtual int getDigOutEnable(int device) = 0;
    virtual int getDigInput(int device) = 0;
    virtual int getDigOutput(int device) = 0;
    virtual int setDigOutput(int device, int bits) = 0;
    virtual int maxQuanDac() = 0;
    virtual int configurationNumber() = 0;
    // Identifiers: bits 0-7 the channel's place on its device (from 1), bits
    // 8-15 the device type, bits 16-31 the device's serial number.
    virtual int dacId(int index, int* id) = 0;
    virtual int channelId(int index, int* id) = 0;
    virtual int virtualChannelId(int reserved, int* id) = 0;
    virtual float sensitivity(int channel) = 0;
    // Start of the server's data, whole seconds since 1970.
    virtual double startTime() = 0;
    // Running time of the server in seconds.
    virtual double totalTime() = 0;
    virtual std::string deviceName(int channel) = 0;
    virtual int quanDigLines(int device) = 0;
    virtual int channelKind(int channel) = 0;
    // ICP supply of ADC channel `channel` of the device at `devicePosition` in
    // the server's device list; mode 0 (off) or 2 (on).
    virtual int setModeHCP(int devicePosition, int channel, int mode) = 0;
    // Newest complete event window of an event-sensor channel: its start time,
    // sample count and number (from 1).
    virtual int getEventInfo(int channel, double* time, int* count, int* number) = 0;
    // Samples of event window `number`; *count is the room in `buffer` on the
    // way in and the samples written on the way out.
    virtual int getEventData(int channel, int number, double* time, int* count, float* buffer) = 0;

    // A DAC output's samples (output `index` counts the DAC channels in list
    // order from 0). While a session owns an output, readers of its channel
    // get what the owner wrote by putDacData, else the configured signal.
    // Ownership ends with releaseDac or when the session detaches; another
    // session's ownDac then answers kDacTaken. Owning an output again, or
    // letting it go, starts its samples afresh.
    virtual int ownDac(int /*index*/) { return kBadChannel; }
    virtual int releaseDac(int /*index*/) { return kBadChannel; }
    // Writes `count` samples of an owned output, the last one at `time`.
    virtual int putDacData(int /*index*/, double /*time*/, int /*count*/, const float* /*data*/) { return kBadChannel; }

    // Receives the session's events (kEventChannelListChanged with the new
    // channel count) while attached. Called on the thread that made the
    // change; it must not block on another client of the server. Replacing
    // or clearing it waits for a call in progress to finish.
    using EventSink = std::function<void(int event, int argument)>;
    virtual void setEventSink(EventSink sink) = 0;
};

class DataServer {
public:
    virtual ~DataServer() = default;
    // A new, not yet attached session.
    virtual std::unique_ptr<Session> openSession() = 0;
};

}  // namespace orv::dataserver
