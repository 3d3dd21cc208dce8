#pragma once
// The simulated test stand: the embedded data server. Its devices and
// channels come from a StandConfig; the samples of every configured channel
// are a pure function of the sample index (see signal.h), acquired into a
// ring buffer of bufferSize samples per channel as the clock advances, so any
// read inside the retention window is exact and repeatable. Clients attach
// through sessions (session.h); each session may own one virtual channel that
// it writes and everyone reads.
//
// Everything here may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/dataserver/clock.h"
#include "platform/dataserver/config.h"
#include "platform/dataserver/session.h"

namespace orv::dataserver {

struct DriverDevice;

struct ChannelInfo {
    std::string name;
    std::string unit;
    double frequency = 0;
    int kind = 0;
    int id = 0;
    int deviceType = 0;
    int deviceNumber = 0;
    std::string deviceName;
    double maxLevel = 0;
    double minLevel = 0;
    double reference = 0;
    double dcOffset = 0;
    double sensitivity = 0;
    std::string file;
    double eventPeriod = 0;
    int eventWindow = 0;
    bool written = false;  // a virtual channel that a session writes
};

// What the DAQ device components learn about a device.
struct DeviceInfo {
    int type = 0;
    int number = 0;
    std::string name;
    std::uint32_t serial = 0;
    int digitalLines = 0;
    bool icp = false;
    int channelCount = 0;
};

// A converter of sensor modules: its serial, its device name, the position
// of its device's first channel in the stand's list, and its modules (whose
// channel positions count from that first channel).
struct SensorConverterInfo {
    std::uint32_t serial = 0;
    std::string name;
    int firstChannel = 0;
    std::vector<SensorModuleConfig> modules;
};

class Stand : public DataServer, public std::enable_shared_from_this<Stand> {
public:
    // A stand on the given clock (real time when none is given); null when
    // the configuration is not valid (see validateStandConfig).
    static std::shared_ptr<Stand> create(StandConfig config = StandConfig::builtIn(),
                                         std::shared_ptr<Clock> clock = nullptr);
    ~Stand() override;

    std::unique_ptr<Session> openSession() override;

    // Replaces the devices and configured channels; the sessions' virtual
    // channels stay, after them. False (and nothing changed) when the
    // configuration is not valid.
    bool reconfigure(StandConfig config, std::string* error = nullptr);
    bool loadFile(const std::filesystem::path& file, std::string* error = nullptr);

    std::vector<ChannelInfo> channels() const;
    std::vector<DeviceInfo> devices() const;
    // The converters that carry sensor modules, in device order.
    std::vector<SensorConverterInfo> sensorConverters() const;
    // The event sensors, as the configuration lists them.
    std::vector<EventSensorConfig> eventSensors() const;
    // Gives a configured channel a new name (a sensor module renamed or moved
    // to another node); false when there is no such channel.
    bool renameChannel(int position, const std::string& name);
    int bufferSize() const;
    const Clock& clock() const { return *clock_; }

    // What the next connects answer: 0, or a connect code (-1 .. -8, or any
    // other value) that leaves the client unattached. Stays until changed.
    void setConnectResult(int code);
    // At most this many attached clients (0: no limit); more get -1.
    void setMaxClients(int count);
    int connectedClients() const;

    // A gone server drops every client and their virtual channels; sessions
    // then answer -1 to numFileUsed and kServerGone to actions.
    void setGone(bool gone);
    bool gone() const;

    // The levels on a device's input lines where its outputs are not enabled.
    bool setDigitalInput(int deviceNumber, std::uint32_t bits);
    // ICP mode last set on a channel of the device at `devicePosition`, or -1.
    int icpMode(int devicePosition, int channel) const;

    // Runs f on the device of that type and number as its driver library
    // reaches it (driver.h), under the stand's lock; false when the stand has
    // no such device. f must not call back into the stand.
    bool withDriver(int type, int number, const std::function<void(DriverDevice&)>& f);

    // Called after every change of the channel list (not under any lock of
    // the stand). Removing waits for a call in progress.
    int addChannelListListener(std::function<void()> listener);
    void removeChannelListListener(int token);

    // Index of the newest sample at or before `time` of a channel sampled at
    // `frequency`; times within a rounding error of a sample hit that sample.
    static std::int64_t sampleIndexAt(double time, double frequency);

private:
    struct Channel;
    struct Device;
    struct Listener;
    class SessionImpl;
    friend class SessionImpl;

    Stand(std::shared_ptr<Clock> clock);
    void apply(StandConfig config);
    std::shared_ptr<Channel> channelAt(int index) const;
    std::int64_t newestIndex(const Channel& ch) const;
    void acquire(Channel& ch, std::int64_t newest) const;
    int read(Channel& ch, int decimation, double time, int count, float* buffer) const;
    int write(Channel& ch, double time, int count, const float* data) const;
    float level(Channel& ch) const;
    Device* deviceByNumber(int number);
    int takeVirtualSeqLocked();
    // Notifies listeners and attached sessions; call without holding mutex_.
    void notifyChannelListChanged();

    std::shared_ptr<Clock> clock_;
    mutable std::shared_mutex mutex_;
    std::vector<std::shared_ptr<Channel>> channels_;
    std::vector<Device> devices_;
    std::vector<SensorConverterInfo> sensorConverters_;
    std::vector<EventSensorConfig> eventSensors_;
    int bufferSize_ = 0;
    int configurationNumber_ = 0;
    int connectResult_ = 0;
    int maxClients_ = 0;
    bool gone_ = false;
    std::set<SessionImpl*> sessions_;
    int nextVirtualSeq_ = 1;
    std::map<int, std::shared_ptr<Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace orv::dataserver
