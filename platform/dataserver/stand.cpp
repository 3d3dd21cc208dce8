/*
 * Serves channels of samples to client sessions, as a data server with simulated devices would.
 * Configured channels compute their samples from a Signal when somebody reads them, up to the
 * index the clock has reached; virtual channels and owned DAC outputs hold what a session wrote.
 * Both kinds keep their samples in a ring per channel, which read(), write() and acquire() work
 * on. The stand's mutex_ guards the lists, devices and connection state, and each channel has its
 * own mutex for its samples; where both are held, mutex_ is taken first. Listeners and event sinks
 * are called with neither held, so they may call back in.
 */
#include "platform/dataserver/stand.h"

#include "platform/dataserver/driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace orv::dataserver {

namespace {

// High 16 bits of a virtual channel's id; the low 16 carry its sequence number.
constexpr int kVirtualSerial = 0x7FFF;
constexpr double kMaxFrequency = 1e6;
// Length of the stretch over which level() takes the RMS: 100 samples at 1000 Hz.
constexpr double kLevelWindowSeconds = 0.1;

std::int64_t pow10(int d) {
    std::int64_t p = 1;
    while (d-- > 0)
        p *= 10;
    return p;
}

// A shift by 32 is undefined for a 32-bit value, so full width is a case of its own. 8 lines give
// 0xFF.
std::uint32_t lineMask(int lines) { return lines >= 32 ? 0xFFFFFFFFu : ((1u << lines) - 1u); }

}  // namespace

// One channel with its sample store. Methods hand it around as a shared_ptr, so a read or write
// that has already looked it up can finish after the channel has left the stand's list.
struct Stand::Channel {
    // Guards info (of a virtual channel), the ring and the held range.
    mutable std::shared_mutex mutex;
    ChannelInfo info;
    // Set while the channel is being built and not changed afterwards.
    Signal signal;
    std::vector<float> ring;
    // Samples [held0, held1] are in the ring at index % ring.size().
    std::int64_t held0 = 0;
    // -1 means that nothing is held. Emptying the ring is just resetting this range; the old
    // floats stay behind but are no longer reachable through it.
    std::int64_t held1 = -1;
    // Set before the channel enters the list and never changed, so it can be tested without the
    // channel's mutex. Both owner pointers are only compared or tested, not dereferenced.
    const SessionImpl* owner = nullptr;  // the session writing a virtual channel
    // The session writing the samples of a DAC output, guarded by mutex.
    const SessionImpl* dacOwner = nullptr;
    // The ring holds written samples (of a virtual channel or an owned DAC
    // output), not the configured signal. Under mutex.
    bool writtenLocked() const { return owner || dacOwner; }
};

// The state of one configured device, guarded by the stand's mutex_. apply() builds new ones, so
// modes, digital outputs and driver state start over on each reconfiguration.
struct Stand::Device {
    DeviceInfo info;
    int adcChannels = 0;
    int dacChannels = 0;
    DriverState driver;
    std::uint32_t input = 0;
    // A set bit makes the line an output; getDigInput() then reads back the output bit in place of
    // the input bit.
    std::uint32_t outEnable = 0;
    std::uint32_t output = 0;
    std::vector<int> icpModes;
};

// A registered callback. Its mutex is held during the call, which lets removal wait for a call
// running on another thread. It is recursive so that a callback can remove its own listener, and
// alive stops a notification that copied the pointer before the removal.
struct Stand::Listener {
    std::recursive_mutex mutex;
    bool alive = true;
    std::function<void()> fn;
};

// ---------------------------------------------------------------- sessions

class Stand::SessionImpl final : public Session {
public:
    // The stand keeps a raw pointer to the session, which the destructor takes out again; the
    // session in turn keeps the stand alive through stand_.
    explicit SessionImpl(std::shared_ptr<Stand> stand) : stand_(std::move(stand)) {
        std::unique_lock lock(stand_->mutex_);
        stand_->sessions_.insert(this);
    }

    ~SessionImpl() override {
        // The sink goes first: this waits for a callback running on another thread and makes sure
        // that none starts while the session is being torn down.
        setEventSink(nullptr);
        disconnect();
        std::unique_lock lock(stand_->mutex_);
        stand_->sessions_.erase(this);
    }

    // The order of the checks decides the answer. A configured result overrides even an existing
    // connection, while a repeated connect passes without being counted against the client limit.
    int connect() override {
        std::unique_lock lock(stand_->mutex_);
        if (stand_->gone_)
            return kConnectCannotStart;
        if (stand_->connectResult_ != 0)
            return stand_->connectResult_;
        if (connected_)
            return kOk;
        // A limit of 0 means no limit. This session isn't connected yet and so isn't in the count:
        // with a limit of 2, the third session finds 2 >= 2 and is refused.
        if (stand_->maxClients_ > 0 && countConnected() >= stand_->maxClients_)
            return kConnectNoFreeSlot;
        connected_ = true;
        return kOk;
    }

    int disconnect() override {
        bool removed = false;
        {
            std::unique_lock lock(stand_->mutex_);
            if (!connected_)
                return kNotConnected;
            removed = dropVirtualLocked();
            releaseDacsLocked();
            connected_ = false;
        }
        // Notified after the block has released mutex_, because notifyChannelListChanged() locks
        // it again and the mutex isn't recursive. connected_ is already false, so this session's
        // own sink isn't called.
        if (removed)
            stand_->notifyChannelListChanged();
        return kOk;
    }

    bool connected() const override {
        std::shared_lock lock(stand_->mutex_);
        return connected_;
    }

    float frequency(int channel) override {
        return query<float>(channel, 0.f, [](const ChannelInfo& i) { return static_cast<float>(i.frequency); });
    }

    int bufferSize() override {
        std::shared_lock lock(stand_->mutex_);
        return connected_ ? stand_->bufferSize_ : 0;
    }

    int quanChannel() override {
        std::shared_lock lock(stand_->mutex_);
        return connected_ ? static_cast<int>(stand_->channels_.size()) : 0;
    }

    std::string channelName(int channel) override {
        return query<std::string>(channel, {}, [](const ChannelInfo& i) { return i.name; });
    }
    std::string channelUnits(int channel) override {
        return query<std::string>(channel, {}, [](const ChannelInfo& i) { return i.unit; });
    }
    float maxLevel(int channel) override {
        return query<float>(channel, 0.f, [](const ChannelInfo& i) { return static_cast<float>(i.maxLevel); });
    }
    float minLevel(int channel) override {
        return query<float>(channel, 0.f, [](const ChannelInfo& i) { return static_cast<float>(i.minLevel); });
    }
    float reference(int channel) override {
        return query<float>(channel, 0.f, [](const ChannelInfo& i) { return static_cast<float>(i.reference); });
    }
    float dcOffset(int channel) override {
        return query<float>(channel, 0.f, [](const ChannelInfo& i) { return static_cast<float>(i.dcOffset); });
    }
    float sensitivity(int channel) override {
        return query<float>(channel, 0.f, [](const ChannelInfo& i) { return static_cast<float>(i.sensitivity); });
    }
    std::string channelFile(int channel) override {
        return query<std::string>(channel, {}, [](const ChannelInfo& i) { return i.file; });
    }
    int deviceType(int channel) override {
        return query<int>(channel, 0, [](const ChannelInfo& i) { return i.deviceType; });
    }
    int deviceNumber(int channel) override {
        return query<int>(channel, 0, [](const ChannelInfo& i) { return i.deviceNumber; });
    }
    std::string deviceName(int channel) override {
        return query<std::string>(channel, {}, [](const ChannelInfo& i) { return i.deviceName; });
    }
    int channelKind(int channel) override {
        return query<int>(channel, 0, [](const ChannelInfo& i) { return i.kind; });
    }

    float channelLevel(int channel) override {
        auto ch = attachedChannel(channel);
        return ch ? stand_->level(*ch) : 0.f;
    }

    // Gives the number of connected sessions whatever the argument; -1 tells that the server is
    // gone, 0 that this session isn't connected.
    int numFileUsed(int) override {
        std::shared_lock lock(stand_->mutex_);
        if (stand_->gone_)
            return -1;
        return connected_ ? countConnected() : 0;
    }

    double currentTime(int channel) override {
        auto ch = attachedChannel(channel);
        if (!ch)
            return 0.0;
        std::shared_lock lock(ch->mutex);
        // A written channel ends at its last written sample, a configured one at the clock. The
        // result is the time of a whole sample: at 1000 Hz and a clock of 1.2345 s the index is
        // 1234 and the time 1.234.
        const std::int64_t newest = ch->writtenLocked() ? ch->held1 : stand_->newestIndex(*ch);
        return newest < 0 ? 0.0 : static_cast<double>(newest) / ch->info.frequency;
    }

    // The channel is looked up under mutex_, but the samples are copied without it, so a long read
    // doesn't hold up the other sessions.
    int getData(int channel, int decimation, double time, int count, float* buffer) override {
        std::shared_ptr<Channel> ch;
        if (int rc = action(channel, &ch); rc != kOk)
            return rc;
        return stand_->read(*ch, decimation, time, count, buffer);
    }

    // Always writes to the session's single virtual channel; the channel argument is ignored.
    int putData(int, double time, int count, const float* data) override {
        std::shared_ptr<Channel> ch;
        {
            std::shared_lock lock(stand_->mutex_);
            if (int rc = stateLocked(); rc != kOk)
                return rc;
            if (!virtual_)
                return kNoVirtualChannel;
            ch = virtual_;
        }
        return stand_->write(*ch, time, count, data);
    }

    // A session can have one virtual channel at a time, hence the only accepted count is 1. The
    // channel is filled in completely before it joins the list, so no reader sees it half built.
    int createVirtualChannel(int count) override {
        if (count != 1)
            return kBadArgument;
        {
            std::unique_lock lock(stand_->mutex_);
            if (int rc = stateLocked(); rc != kOk)
                return rc;
            if (virtual_)
                return kVirtualChannelExists;
            const int seq = stand_->takeVirtualSeqLocked();
            if (seq == 0)
                return kConnectNoBufferMemory;
            auto ch = std::make_shared<Channel>();
            // Sequence number 1 gives 0x7FFF0001. With 0x7FFF on top the sign bit stays clear and
            // the id is a positive int.
            ch->info.id = static_cast<int>((static_cast<std::uint32_t>(kVirtualSerial) << 16) | static_cast<std::uint32_t>(seq));
            ch->info.name = "Виртуальный канал " + std::to_string(seq);
            ch->info.kind = kKindVirtual;
            // Starts at the rate of the first channel in the list, or 1000 Hz when the list is
            // empty, until setVirtualChannelInfo() sets another.
            ch->info.frequency = stand_->channels_.empty() ? 1000.0 : stand_->channels_.front()->info.frequency;
            ch->info.maxLevel = 10;
            ch->info.minLevel = -10;
            ch->info.reference = 1;
            ch->info.sensitivity = 1;
            ch->info.written = true;
            ch->ring.assign(static_cast<std::size_t>(stand_->bufferSize_), 0.f);
            ch->owner = this;
            virtual_ = ch;
            stand_->channels_.push_back(std::move(ch));
        }
        stand_->notifyChannelListChanged();
        return kOk;
    }

    int deleteVirtualChannel() override {
        {
            std::unique_lock lock(stand_->mutex_);
            if (int rc = stateLocked(); rc != kOk)
                return rc;
            if (!dropVirtualLocked())
                return kNoVirtualChannel;
        }
        stand_->notifyChannelListChanged();
        return kOk;
    }

    int setVirtualChannelInfo(int, const std::string& name, const std::string& units, float frequency,
                              float maxLevel, float minLevel, float reference) override {
        // Checked before anything is touched, so a rejected call leaves the channel as it was. The
        // frequency must be above zero because it later serves as a divisor when indices are
        // turned into times.
        if (!std::isfinite(frequency) || !(frequency > 0) || frequency > kMaxFrequency || !std::isfinite(maxLevel) ||
            !std::isfinite(minLevel) || !std::isfinite(reference))
            return kBadArgument;
        std::shared_ptr<Channel> ch;
        {
            std::shared_lock lock(stand_->mutex_);
            if (int rc = stateLocked(); rc != kOk)
                return rc;
            if (!virtual_)
                return kNoVirtualChannel;
            ch = virtual_;
        }
        bool changed = false;
        {
            std::unique_lock lock(ch->mutex);
            ChannelInfo& i = ch->info;
            // Records whether anything really differed; a call that repeats the present settings
            // notifies nobody.
            auto set = [&changed](auto& field, const auto& value) {
                if (field != value) {
                    field = value;
                    changed = true;
                }
            };
            // An empty name keeps the present one, while empty units are stored as given.
            if (!name.empty())
                set(i.name, name);
            set(i.unit, units);
            if (i.frequency != static_cast<double>(frequency)) {
                // Samples written at another rate mean nothing at the new one.
                i.frequency = frequency;
                ch->held0 = 0;
                ch->held1 = -1;
                changed = true;
            }
            set(i.maxLevel, static_cast<double>(maxLevel));
            set(i.minLevel, static_cast<double>(minLevel));
            set(i.reference, static_cast<double>(reference));
        }
        // Must stay outside the channel's lock: a listener that calls channels() locks the same
        // mutex.
        if (changed)
            stand_->notifyChannelListChanged();
        return kOk;
    }

    int setDigOutEnable(int device, int mask) override {
        return digital(device, [mask](Device& d) {
            d.outEnable = static_cast<std::uint32_t>(mask) & lineMask(d.info.digitalLines);
            return kOk;
        });
    }
    int getDigOutEnable(int device) override {
        return digital(device, [](Device& d) { return static_cast<int>(d.outEnable); });
    }
    // Output lines read back what was set, the others the external input. With output 1010, enable
    // 0011 and input 0100 the result is 0010 | 0100 = 0110.
    int getDigInput(int device) override {
        return digital(device, [](Device& d) {
            return static_cast<int>(((d.output & d.outEnable) | (d.input & ~d.outEnable)) & lineMask(d.info.digitalLines));
        });
    }
    int getDigOutput(int device) override {
        return digital(device, [](Device& d) { return static_cast<int>(d.output); });
    }
    // Bits of lines that aren't enabled are stored too, and show in getDigInput() once the line is
    // enabled.
    int setDigOutput(int device, int bits) override {
        return digital(device, [bits](Device& d) {
            d.output = static_cast<std::uint32_t>(bits) & lineMask(d.info.digitalLines);
            return kOk;
        });
    }
    int quanDigLines(int device) override {
        return digital(device, [](Device& d) { return d.info.digitalLines; });
    }

    int maxQuanDac() override {
        std::shared_lock lock(stand_->mutex_);
        if (!connected_)
            return 0;
        return static_cast<int>(std::count_if(stand_->channels_.begin(), stand_->channels_.end(),
                                              [](const auto& c) { return c->info.kind == kKindDac; }));
    }

    int configurationNumber() override {
        std::shared_lock lock(stand_->mutex_);
        return connected_ ? stand_->configurationNumber_ : 0;
    }

    // The index counts DAC outputs only. In a list of ADC, DAC, ADC, DAC, index 1 is the channel
    // at position 3. A negative index matches nothing and ends in kBadChannel.
    int dacId(int index, int* id) override {
        if (!id)
            return kBadArgument;
        std::shared_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        int k = 0;
        for (const auto& c : stand_->channels_) {
            if (c->info.kind != kKindDac)
                continue;
            if (k++ == index) {
                *id = c->info.id;
                return kOk;
            }
        }
        return kBadChannel;
    }

    int channelId(int index, int* id) override {
        if (!id)
            return kBadArgument;
        std::shared_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        if (index < 0 || index >= static_cast<int>(stand_->channels_.size()))
            return kBadChannel;
        *id = stand_->channels_[static_cast<std::size_t>(index)]->info.id;
        return kOk;
    }

    int virtualChannelId(int, int* id) override {
        if (!id)
            return kBadArgument;
        std::shared_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        if (!virtual_)
            return kNoVirtualChannel;
        *id = virtual_->info.id;
        return kOk;
    }

    // connected() has released the lock again before the clock is read; clock_ is set once in the
    // constructor, so it needs no lock.
    double startTime() override {
        return connected() ? static_cast<double>(stand_->clock_->startEpochSeconds()) : 0.0;
    }
    double totalTime() override { return connected() ? stand_->clock_->seconds() : 0.0; }

    // Takes the device's position in the list, unlike the digital calls, which take its number.
    // The channel counts through all channels of the device, of whatever kind. Only modes 0 and 2
    // are accepted, and icpMode() reads them back.
    int setModeHCP(int devicePosition, int channel, int mode) override {
        if (mode != 0 && mode != 2)
            return kBadArgument;
        std::unique_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        if (devicePosition < 0 || devicePosition >= static_cast<int>(stand_->devices_.size()))
            return kBadDevice;
        Device& d = stand_->devices_[static_cast<std::size_t>(devicePosition)];
        if (channel < 0 || channel >= static_cast<int>(d.icpModes.size()))
            return kBadChannel;
        d.icpModes[static_cast<std::size_t>(channel)] = mode;
        return kOk;
    }

    // Reports the newest event whose whole window has been acquired; one still in progress doesn't
    // count. Numbers start at 1, so event k = 0 is reported as 1, and the result is what
    // getEventData() expects.
    int getEventInfo(int channel, double* time, int* count, int* number) override {
        if (!time || !count || !number)
            return kBadArgument;
        std::shared_ptr<Channel> ch;
        if (int rc = action(channel, &ch); rc != kOk)
            return rc;
        if (ch->info.kind != kKindEventSensor || ch->owner)
            return kBadChannel;
        const std::int64_t newest = stand_->newestIndex(*ch);
        const std::int64_t k = newestEvent(*ch, newest);
        if (k < 0)
            return kNoEvent;
        *time = static_cast<double>(eventStart(*ch, k)) / ch->info.frequency;
        *count = ch->info.eventWindow;
        *number = static_cast<int>(std::min<std::int64_t>(k + 1, INT32_MAX));
        return kOk;
    }

    // On entry *count is the room in the buffer, on return the number of samples copied. The
    // outputs are set only after the read has succeeded.
    int getEventData(int channel, int number, double* time, int* count, float* buffer) override {
        if (!time || !count || !buffer || *count <= 0 || number < 1)
            return kBadArgument;
        std::shared_ptr<Channel> ch;
        if (int rc = action(channel, &ch); rc != kOk)
            return rc;
        if (ch->info.kind != kKindEventSensor || ch->owner)
            return kBadChannel;
        const std::int64_t newest = stand_->newestIndex(*ch);
        const std::int64_t start = eventStart(*ch, number - 1);
        const int n = std::min(*count, ch->info.eventWindow);
        // The full window must have been acquired even when fewer samples are asked for. With a
        // start of 1000, a window of 512 and a count of 100, samples 1000 to 1099 are copied, but
        // not before sample 1511 exists.
        if (start + ch->info.eventWindow - 1 > newest)
            return kNotYetAcquired;
        // read() takes the time of the last sample wanted, not of the first.
        const double endTime = static_cast<double>(start + n - 1) / ch->info.frequency;
        if (int rc = stand_->read(*ch, 0, endTime, n, buffer); rc != kOk)
            return rc;
        *time = static_cast<double>(start) / ch->info.frequency;
        *count = n;
        return kOk;
    }

    // Turns a DAC output from its configured signal into a channel that holds what this session
    // writes. Ownership belongs to the Channel object; apply() makes new objects, so after a
    // reconfiguration the output has to be owned again.
    int ownDac(int index) override {
        std::unique_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        auto ch = dacLocked(index);
        if (!ch)
            return kBadChannel;
        {
            std::unique_lock chLock(ch->mutex);
            if (ch->dacOwner && ch->dacOwner != this)
                return kDacTaken;
            ch->dacOwner = this;
            // Drops the samples of the configured signal, which must not mix with written ones.
            // Owning the output a second time also empties it, discarding what the session wrote
            // before.
            ch->held0 = 0;
            ch->held1 = -1;
        }
        // Keeps the output in the list once, however often it is owned, so that one releaseDac()
        // removes it fully.
        if (std::find(dacs_.begin(), dacs_.end(), ch) == dacs_.end())
            dacs_.push_back(ch);
        return kOk;
    }

    int releaseDac(int index) override {
        std::unique_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        auto ch = dacLocked(index);
        if (!ch)
            return kBadChannel;
        auto it = std::find(dacs_.begin(), dacs_.end(), ch);
        if (it == dacs_.end())
            return kDacNotOwned;
        release(*ch);
        dacs_.erase(it);
        return kOk;
    }

    // Ownership is checked against dacs_ under mutex_; the copy itself then needs only the
    // channel's mutex.
    int putDacData(int index, double time, int count, const float* data) override {
        std::shared_ptr<Channel> ch;
        {
            std::shared_lock lock(stand_->mutex_);
            if (int rc = stateLocked(); rc != kOk)
                return rc;
            ch = dacLocked(index);
            if (!ch)
                return kBadChannel;
            if (std::find(dacs_.begin(), dacs_.end(), ch) == dacs_.end())
                return kDacNotOwned;
        }
        return stand_->write(*ch, time, count, data);
    }

    // Waits for a sink call that is running on another thread, so the old sink is no longer in use
    // there once this returns.
    void setEventSink(EventSink sink) override {
        std::lock_guard lock(sink_->mutex);
        sink_->fn = std::move(sink);
    }

    // For the stand's notifications.
    struct Sink {
        std::recursive_mutex mutex;
        EventSink fn;
    };
    std::shared_ptr<Sink> sink() const { return sink_; }
    bool connectedLocked() const { return connected_; }
    // The server went away: drop the connection and the virtual channel.
    void dropLocked() {
        dropVirtualLocked();
        releaseDacsLocked();
        connected_ = false;
    }

private:
    // Reads the other sessions' connected_, so the caller must hold mutex_.
    int countConnected() const {
        int n = 0;
        for (const SessionImpl* s : stand_->sessions_)
            n += s->connected_ ? 1 : 0;
        return n;
    }

    // A server that is gone is reported ahead of a missing connection: setGone() also disconnects
    // the sessions, and they would otherwise see only kNotConnected.
    int stateLocked() const {
        if (stand_->gone_)
            return kServerGone;
        return connected_ ? kOk : kNotConnected;
    }

    // The channel at `index` when attached, else null.
    std::shared_ptr<Channel> attachedChannel(int index) const {
        std::shared_lock lock(stand_->mutex_);
        if (!connected_ || stand_->gone_)
            return nullptr;
        return stand_->channelAt(index);
    }

    // The lookup for calls that return a code, where attachedChannel() would hide whether the
    // server, the connection or the index was the reason. On kOk, *out is not null.
    int action(int index, std::shared_ptr<Channel>* out) const {
        std::shared_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        *out = stand_->channelAt(index);
        return *out ? kOk : kBadChannel;
    }

    // Reads one property under the channel's lock, as renameChannel() and setVirtualChannelInfo()
    // may be changing it. The fallback covers a missing connection, a server that is gone and a
    // bad index alike. get must return a copy, since the lock ends with the call.
    template <typename T, typename F>
    T query(int index, T fallback, F get) const {
        auto ch = attachedChannel(index);
        if (!ch)
            return fallback;
        std::shared_lock lock(ch->mutex);
        return get(ch->info);
    }

    // Runs f with mutex_ held exclusively, as some callers change the device; f must not call
    // anything that locks mutex_.
    template <typename F>
    int digital(int device, F f) {
        std::unique_lock lock(stand_->mutex_);
        if (int rc = stateLocked(); rc != kOk)
            return rc;
        Device* d = stand_->deviceByNumber(device);
        return d ? f(*d) : kBadDevice;
    }

    // The DAC output at `index` (DAC channels in list order), or null. Under the stand's mutex.
    std::shared_ptr<Channel> dacLocked(int index) const {
        if (index < 0)
            return nullptr;
        int k = 0;
        // k advances only for DAC channels, because && evaluates its right side only when the kind
        // matches.
        for (const auto& c : stand_->channels_)
            if (c->info.kind == kKindDac && k++ == index)
                return c;
        return nullptr;
    }

    // The output's readers get its configured signal again, acquired afresh.
    void release(Channel& ch) {
        std::unique_lock chLock(ch.mutex);
        if (ch.dacOwner != this)
            return;
        ch.dacOwner = nullptr;
        ch.held0 = 0;
        ch.held1 = -1;
    }

    void releaseDacsLocked() {
        for (auto& ch : dacs_)
            release(*ch);
        dacs_.clear();
    }

    // Removes the channel without notifying, since mutex_ is held here. The return value tells the
    // caller whether a notification is due after unlocking.
    bool dropVirtualLocked() {
        if (!virtual_)
            return false;
        auto& list = stand_->channels_;
        list.erase(std::remove(list.begin(), list.end(), virtual_), list.end());
        virtual_.reset();
        return true;
    }

    // Rounds each start from k itself, so the error doesn't add up from event to event. With a
    // step of 33.3 samples the starts are 0, 33, 67 and 100.
    static std::int64_t eventStart(const Channel& ch, std::int64_t k) {
        return std::llround(static_cast<double>(k) * ch.info.eventPeriod * ch.info.frequency);
    }

    // Finds the last k whose window ends at or before newest, or -1 if there is none. With a step
    // of 1000 and a window of 100, event 2 covers 2000 to 2099: newest = 2098 gives 1, newest =
    // 2099 gives 2.
    static std::int64_t newestEvent(const Channel& ch, std::int64_t newest) {
        const std::int64_t w = ch.info.eventWindow;
        const double step = ch.info.eventPeriod * ch.info.frequency;
        std::int64_t k = static_cast<std::int64_t>(std::floor(static_cast<double>(newest - w + 1) / step));
        if (k < -1)
            k = -1;
        // The division ignores the rounding in eventStart() and can miss by one near a boundary.
        // The two loops settle it against the real starts, first down, then up.
        while (k >= 0 && eventStart(ch, k) + w - 1 > newest)
            --k;
        while (eventStart(ch, k + 1) + w - 1 <= newest)
            ++k;
        return k;
    }

    std::shared_ptr<Stand> stand_;
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
    bool connected_ = false;              // guarded by stand_->mutex_
    std::shared_ptr<Channel> virtual_;    // guarded by stand_->mutex_
    std::vector<std::shared_ptr<Channel>> dacs_;  // owned DAC outputs, guarded by stand_->mutex_
};

// ------------------------------------------------------------------- stand

std::shared_ptr<Stand> Stand::create(StandConfig config, std::shared_ptr<Clock> clock) {
    if (!validateStandConfig(config).empty())
        return nullptr;
    std::shared_ptr<Stand> stand(new Stand(clock ? std::move(clock) : std::make_shared<RealTimeClock>()));
    stand->apply(std::move(config));
    return stand;
}

Stand::Stand(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

// Defined here, where Device is complete, as destroying devices_ requires.
Stand::~Stand() = default;

// shared_from_this() needs the stand to be owned by a shared_ptr, as create() returns it.
std::unique_ptr<Session> Stand::openSession() { return std::make_unique<SessionImpl>(shared_from_this()); }

// Builds the new channels and devices without a lock and swaps them in at the end, so sessions see
// either the old set or the new one. It doesn't validate: create() and reconfigure() do that
// before calling.
void Stand::apply(StandConfig config) {
    std::vector<std::shared_ptr<Channel>> list;
    std::vector<Device> devices;
    std::vector<SensorConverterInfo> converters;
    for (const DeviceConfig& d : config.devices) {
        // list.size() is the position of this device's first channel, so this has to run before
        // its channels are appended. If the device before it has 4 channels, the value is 4.
        if (!d.modules.empty())
            converters.push_back({d.serial, d.name, static_cast<int>(list.size()), d.modules});
        Device dev;
        dev.info = {d.type, d.number, d.name, d.serial, d.digitalLines, d.icp, static_cast<int>(d.channels.size())};
        dev.input = d.digitalInput & lineMask(d.digitalLines);
        dev.icpModes.assign(d.channels.size(), 0);
        // What the driver library starts from: the configured values, per channel of each kind.
        DriverState& drv = dev.driver;
        drv.config = d.driver;
        // A positive configured rate wins, then the first of the listed rates, then 0. The DAC
        // rate is chosen likewise.
        drv.adcRate = d.driver.adcRate > 0 ? d.driver.adcRate : d.driver.adcRates.empty() ? 0 : d.driver.adcRates.front();
        drv.dacRate = d.driver.dacRate > 0 ? d.driver.dacRate : d.driver.dacRates.empty() ? 0 : d.driver.dacRates.front();
        drv.meterSettings = d.driver.meterSettings;
        if (d.driver.modem.present) drv.modem.emplace(d.driver.modem, clock_->startEpochSeconds());
        for (const ChannelConfig& c : d.channels) {
            // Gains, enable flags and calibrations are indexed per kind, not by channel position:
            // the first DAC channel has index 0 in the DAC lists even if ADC channels precede it.
            const Calibration cal{c.driver.calibrationCoefficient, c.driver.calibrationOffset};
            if (c.kind == kKindAdc) {
                drv.gains.push_back(c.driver.gain);
                drv.enabled.push_back(c.driver.enabled);
                drv.adcFactory.push_back(cal);
            } else if (c.kind == kKindDac) {
                drv.attenuations.push_back(d.driver.attenuation);
                drv.dacFactory.push_back(cal);
            }
        }
        // The working and the saved calibration both start equal to the factory one.
        drv.adcCalibration = drv.adcSaved = drv.adcFactory;
        drv.dacCalibration = drv.dacSaved = drv.dacFactory;
        dev.adcChannels = static_cast<int>(drv.gains.size());
        dev.dacChannels = static_cast<int>(drv.attenuations.size());
        for (std::size_t i = 0; i < d.channels.size(); ++i) {
            const ChannelConfig& c = d.channels[i];
            auto ch = std::make_shared<Channel>();
            // Filled by position, so the order here must follow the order of ChannelInfo's fields.
            ch->info = {c.name,  c.unit,       c.frequency, c.kind,          channelIdentifier(d, static_cast<int>(i)),
                        d.type,  d.number,     d.name,      c.maxLevel,      c.minLevel,
                        c.reference, c.dcOffset, c.sensitivity, c.file,      c.eventPeriod,
                        c.eventWindow, false};
            ch->signal = c.signal;
            ch->ring.assign(static_cast<std::size_t>(config.bufferSize), 0.f);
            list.push_back(std::move(ch));
        }
        devices.push_back(std::move(dev));
    }
    std::unique_lock lock(mutex_);
    // Virtual channels belong to sessions, not to the configuration, so they are carried over and
    // placed after the configured ones. Their positions can change, their ids don't.
    for (auto& ch : channels_) {
        if (!ch->owner)
            continue;
        std::unique_lock chLock(ch->mutex);
        // A sample lies at index % size, so a new size moves it: sample 1500 is at 500 in a ring
        // of 1000, but at 1500 in a ring of 2000. The old content can't be kept and the range is
        // emptied.
        if (static_cast<int>(ch->ring.size()) != config.bufferSize) {
            ch->ring.assign(static_cast<std::size_t>(config.bufferSize), 0.f);
            ch->held0 = 0;
            ch->held1 = -1;
        }
        list.push_back(ch);
    }
    channels_ = std::move(list);
    devices_ = std::move(devices);
    sensorConverters_ = std::move(converters);
    eventSensors_ = std::move(config.eventSensors);
    bufferSize_ = config.bufferSize;
    configurationNumber_ = config.configurationNumber;
}

// Calls f for the first device with this type and number, holding mutex_ exclusively throughout. f
// must not call back into methods of the stand or a session that lock mutex_, or it deadlocks.
// Returns false, without calling f, when no device matches.
bool Stand::withDriver(int type, int number, const std::function<void(DriverDevice&)>& f) {
    std::unique_lock lock(mutex_);
    for (Device& d : devices_) {
        if (d.info.type != type || d.info.number != number)
            continue;
        DriverDevice view{d.info, d.adcChannels, d.dacChannels, d.driver, d.input, d.outEnable, d.output};
        f(view);
        return true;
    }
    return false;
}

// Validates first, so a bad configuration leaves the running one untouched. error may be null.
bool Stand::reconfigure(StandConfig config, std::string* error) {
    if (std::string e = validateStandConfig(config); !e.empty()) {
        if (error)
            *error = e;
        return false;
    }
    apply(std::move(config));
    notifyChannelListChanged();
    return true;
}

// When loading fails, && skips reconfigure() and the present configuration stays.
bool Stand::loadFile(const std::filesystem::path& file, std::string* error) {
    auto config = loadStandConfig(file, error);
    return config && reconfigure(std::move(*config), error);
}

std::vector<ChannelInfo> Stand::channels() const {
    std::shared_lock lock(mutex_);
    std::vector<ChannelInfo> out;
    out.reserve(channels_.size());
    for (const auto& ch : channels_) {
        std::shared_lock chLock(ch->mutex);
        out.push_back(ch->info);
    }
    return out;
}

// Only configured channels can be renamed here; a virtual one belongs to its session. Giving the
// present name succeeds without a notification. The new name lasts until the next apply(), which
// takes names from the configuration.
bool Stand::renameChannel(int position, const std::string& name) {
    {
        std::shared_lock lock(mutex_);
        const std::shared_ptr<Channel> ch = channelAt(position);
        if (!ch || ch->owner || name.empty())
            return false;
        std::unique_lock chLock(ch->mutex);
        if (ch->info.name == name)
            return true;
        ch->info.name = name;
    }
    notifyChannelListChanged();
    return true;
}

std::vector<SensorConverterInfo> Stand::sensorConverters() const {
    std::shared_lock lock(mutex_);
    return sensorConverters_;
}

std::vector<EventSensorConfig> Stand::eventSensors() const {
    std::shared_lock lock(mutex_);
    return eventSensors_;
}

std::vector<DeviceInfo> Stand::devices() const {
    std::shared_lock lock(mutex_);
    std::vector<DeviceInfo> out;
    for (const Device& d : devices_)
        out.push_back(d.info);
    return out;
}

int Stand::bufferSize() const {
    std::shared_lock lock(mutex_);
    return bufferSize_;
}

// Any value but 0 is what connect() returns from now on, as long as the server isn't gone.
// Existing connections stay.
void Stand::setConnectResult(int code) {
    std::unique_lock lock(mutex_);
    connectResult_ = code;
}

void Stand::setMaxClients(int count) {
    std::unique_lock lock(mutex_);
    // Negative counts become 0, which connect() takes as no limit. Lowering the limit disconnects
    // nobody.
    maxClients_ = std::max(0, count);
}

int Stand::connectedClients() const {
    std::shared_lock lock(mutex_);
    int n = 0;
    for (const SessionImpl* s : sessions_)
        n += s->connectedLocked() ? 1 : 0;
    return n;
}

// Going away disconnects the sessions and removes their channels; coming back only clears the
// flag, so each session has to connect again.
void Stand::setGone(bool gone) {
    bool dropped = false;
    {
        std::unique_lock lock(mutex_);
        if (gone_ == gone)
            return;
        gone_ = gone;
        if (gone) {
            // Taken before the sessions drop their channels, so that the comparison below covers
            // those removals as well as the ones made here.
            const std::size_t before = channels_.size();
            for (SessionImpl* s : sessions_)
                s->dropLocked();
            channels_.erase(std::remove_if(channels_.begin(), channels_.end(), [](const auto& c) { return c->owner; }),
                            channels_.end());
            dropped = channels_.size() != before;
        }
    }
    // No session is connected at this point unless the server has already come back, so this is
    // mainly for the listeners.
    if (dropped)
        notifyChannelListChanged();
}

bool Stand::gone() const {
    std::shared_lock lock(mutex_);
    return gone_;
}

bool Stand::setDigitalInput(int deviceNumber, std::uint32_t bits) {
    std::unique_lock lock(mutex_);
    Device* d = deviceByNumber(deviceNumber);
    if (!d)
        return false;
    d->input = bits & lineMask(d->info.digitalLines);
    return true;
}

// -1 stands for a position or channel that doesn't exist.
int Stand::icpMode(int devicePosition, int channel) const {
    std::shared_lock lock(mutex_);
    if (devicePosition < 0 || devicePosition >= static_cast<int>(devices_.size()))
        return -1;
    const auto& modes = devices_[static_cast<std::size_t>(devicePosition)].icpModes;
    return channel >= 0 && channel < static_cast<int>(modes.size()) ? modes[static_cast<std::size_t>(channel)] : -1;
}

int Stand::addChannelListListener(std::function<void()> listener) {
    auto l = std::make_shared<Listener>();
    l->fn = std::move(listener);
    std::unique_lock lock(mutex_);
    const int token = nextListener_++;
    listeners_.emplace(token, std::move(l));
    return token;
}

// Once this returns, the listener isn't called from another thread any more. Erasing it stops
// later notifications, and locking its mutex waits for a running one.
void Stand::removeChannelListListener(int token) {
    std::shared_ptr<Listener> l;
    {
        std::unique_lock lock(mutex_);
        auto it = listeners_.find(token);
        if (it == listeners_.end())
            return;
        l = std::move(it->second);
        listeners_.erase(it);
    }
    // Taken only after mutex_ is released: a callback holding this mutex may itself be waiting for
    // mutex_.
    std::lock_guard lock(l->mutex);
    l->alive = false;
}

// Gives the index of the last sample at or before the time: 2.7 becomes 2. A product that misses a
// whole number by rounding error counts as that number; 0.29 s at 100 Hz comes out just below 29,
// and plain floor would give 28.
std::int64_t Stand::sampleIndexAt(double time, double frequency) {
    const double x = time * frequency;
    // Half the 64-bit range leaves room for the callers to add and subtract counts without
    // overflow. NaN takes the negative side.
    if (!std::isfinite(x))
        return x > 0 ? INT64_MAX / 2 : INT64_MIN / 2;
    const double r = std::nearbyint(x);
    // The relative part takes over above 1e7, where the rounding error of the product grows with
    // its size.
    const double tolerance = std::max(1e-6, std::fabs(x) * 1e-13);
    if (std::fabs(x - r) <= tolerance)
        return static_cast<std::int64_t>(r);
    return static_cast<std::int64_t>(std::floor(x));
}

// The caller must hold mutex_; the returned pointer stays valid after it is released.
std::shared_ptr<Stand::Channel> Stand::channelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(channels_.size()))
        return nullptr;
    return channels_[static_cast<std::size_t>(index)];
}

// At time 0 sample 0 already exists, so the count of samples so far is this index plus 1.
std::int64_t Stand::newestIndex(const Channel& ch) const {
    return sampleIndexAt(clock_->seconds(), ch.info.frequency);
}

// Goes round through the numbers up to 0xFFFF and then back to 1, so a number just given up isn't
// reused at once. 0 isn't handed out after a wrap, and as a result it means that all are taken.
int Stand::takeVirtualSeqLocked() {
    for (int tries = 0; tries < 0xFFFF; ++tries) {
        const int seq = nextVirtualSeq_;
        nextVirtualSeq_ = nextVirtualSeq_ >= 0xFFFF ? 1 : nextVirtualSeq_ + 1;
        const bool used = std::any_of(channels_.begin(), channels_.end(), [seq](const auto& c) {
            // Only virtual channels are compared, because the low 16 bits of a configured id may
            // well be the same.
            return c->owner && (static_cast<std::uint32_t>(c->info.id) & 0xFFFFu) == static_cast<std::uint32_t>(seq);
        });
        if (!used)
            return seq;
    }
    return 0;
}

// The pointer goes into devices_, which apply() replaces, so it is good only while mutex_ is held.
Stand::Device* Stand::deviceByNumber(int number) {
    for (Device& d : devices_)
        if (d.info.number == number)
            return &d;
    return nullptr;
}

// Brings the ring of a configured channel up to the sample `newest`.
void Stand::acquire(Channel& ch, std::int64_t newest) const {
    const auto size = static_cast<std::int64_t>(ch.ring.size());
    {
        std::shared_lock lock(ch.mutex);
        // The usual case when several readers follow the same channel: the sample is there
        // already, and a shared lock is enough to see it.
        if (newest <= ch.held1 && newest >= ch.held0)
            return;
    }
    std::unique_lock lock(ch.mutex);
    // Checked again, because between the two locks another reader may have filled the ring, or a
    // session may have taken the output, whose samples must not be overwritten.
    if (ch.dacOwner || (newest <= ch.held1 && newest >= ch.held0))
        return;
    const std::int64_t windowStart = std::max<std::int64_t>(0, newest - size + 1);
    std::int64_t from;
    // Only the missing samples are computed if they join on to the ring. With size 1000 and 0 to
    // 999 held, newest = 1499 adds 1000 to 1499 and held0 becomes 500; newest = 2500 starts over
    // at 1501.
    if (newest > ch.held1 && ch.held1 >= 0 && ch.held1 + 1 >= windowStart) {
        from = ch.held1 + 1;  // continue where the ring ends
        ch.held0 = std::max(ch.held0, windowStart);
    } else {
        from = windowStart;   // first fill, a jump past the ring, or a clock set back
        ch.held0 = windowStart;
    }
    for (std::int64_t n = from; n <= newest;) {
        const std::int64_t pos = n % size;
        // Stops each run at the physical end of the ring. For 1501 to 2500 in a ring of 1000 the
        // first run is 499 samples at position 501, the second 501 samples at position 0.
        const std::int64_t run = std::min(newest - n + 1, size - pos);
        ch.signal.fill(n, 1, run, ch.info.frequency, ch.ring.data() + pos);
        n += run;
    }
    ch.held1 = newest;
}

// Copies count samples, oldest first, with the last one at the given time and 10^decimation
// samples between neighbours. At 1000 Hz, time 1.0, decimation 1 and count 5 give samples 960,
// 970, 980, 990 and 1000. Decimation picks samples and doesn't average them.
int Stand::read(Channel& ch, int decimation, double time, int count, float* buffer) const {
    if (!buffer || count <= 0 || decimation < 0 || decimation > 4 || !std::isfinite(time))
        return kBadArgument;
    const std::int64_t step = pow10(decimation);
    std::int64_t newest;
    std::int64_t oldest;
    double frequency;
    const auto size = static_cast<std::int64_t>(ch.ring.size());
    bool written;
    {
        std::shared_lock lock(ch.mutex);
        written = ch.writtenLocked();
        frequency = ch.info.frequency;
        newest = ch.held1;
        oldest = ch.held0;
    }
    // For a configured channel the limits come from the clock, not from the ring, which may lag
    // behind until acquire() runs.
    if (!written) {
        newest = newestIndex(ch);
        oldest = std::max<std::int64_t>(0, newest - size + 1);
    }
    const std::int64_t last = sampleIndexAt(time, frequency);
    const std::int64_t first = last - (static_cast<std::int64_t>(count) - 1) * step;
    // Tested before retention, so a request that is both too new at its end and too old at its
    // start reports kNotYetAcquired.
    if (newest < 0 || last > newest)
        return kNotYetAcquired;
    if (first < oldest)
        return kOutsideRetention;
    // acquire() locks the channel's mutex itself, so it can't be called under the lock below; that
    // is why the state is checked again afterwards.
    if (!written)
        acquire(ch, newest);

    std::shared_lock lock(ch.mutex);
    if (ch.writtenLocked() != written)
        return kNotYetAcquired;  // a DAC output taken or let go meanwhile
    if (written && (first < ch.held0 || last > ch.held1))
        return first < ch.held0 ? kOutsideRetention : kNotYetAcquired;  // rewritten meanwhile
    if (step == 1 && first >= ch.held0 && last <= ch.held1) {
        const std::int64_t pos = first % size;
        // The block may wrap round the end of the ring. With size 1000, first 900 and count 200,
        // 100 samples come from position 900 and 100 from position 0.
        const std::int64_t run = std::min<std::int64_t>(count, size - pos);
        std::memcpy(buffer, ch.ring.data() + pos, static_cast<std::size_t>(run) * sizeof(float));
        if (run < count)
            std::memcpy(buffer + run, ch.ring.data(), static_cast<std::size_t>(count - run) * sizeof(float));
        return kOk;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t n = first + i * step;
        // Another reader with a later clock value may also have moved the ring past first.
        // Computing the sample again gives the same value as the ring held, because a signal
        // depends only on n and the frequency.
        if (n >= ch.held0 && n <= ch.held1)
            buffer[i] = ch.ring[static_cast<std::size_t>(n % size)];
        else  // a configured channel whose clock went back past the ring
            buffer[i] = static_cast<float>(ch.signal.at(n, frequency));
    }
    return kOk;
}

// Stores count samples, the last one at the given time. The held range stays gapless and no longer
// than the ring: it grows to cover the new block, holes are filled with zeros, and the oldest
// samples fall out. Blocks may overlap or precede what is held; newer data replaces older at the
// same index.
int Stand::write(Channel& ch, double time, int count, const float* data) const {
    if (!data || count <= 0 || !std::isfinite(time))
        return kBadArgument;
    std::unique_lock lock(ch.mutex);
    const auto size = static_cast<std::int64_t>(ch.ring.size());
    std::int64_t last = sampleIndexAt(time, ch.info.frequency);
    std::int64_t first = last - count + 1;
    if (last < 0)
        return kOutsideRetention;
    if (first < 0) {  // nothing exists before the start
        // With 100 samples ending at index 49, first is -50: the leading 50 samples are skipped
        // and the rest goes to 0 to 49.
        data += -first;
        first = 0;
    }
    const bool empty = ch.held1 < 0;
    const std::int64_t end = empty ? last : std::max(ch.held1, last);
    std::int64_t start = empty ? first : std::min(ch.held0, first);
    // Keeps the range within the ring. With size 1000, 0 to 999 held and a block of 1100 to 1199,
    // the new range is 200 to 1199 and the gap from 1000 to 1099 is zeroed.
    start = std::max(start, end - size + 1);
    // The whole block is older than the ring can hold next to the newer samples, so nothing is
    // changed.
    if (last < start)
        return kOutsideRetention;
    // Clipped to the new range, so even a jump far ahead clears at most one ring length. An empty
    // interval, as when the block overlaps the old data, does nothing.
    auto zero = [&](std::int64_t a, std::int64_t b) {
        for (std::int64_t n = std::max(a, start); n <= std::min(b, end); ++n)
            ch.ring[static_cast<std::size_t>(n % size)] = 0.f;
    };
    if (!empty) {
        zero(ch.held1 + 1, first - 1);  // a gap after the old data
        zero(last + 1, ch.held0 - 1);   // a gap before it
    }
    // A block longer than the ring keeps only its end: 1500 samples from 0 into a ring of 1000
    // start at 500, and data moves on by as much.
    const std::int64_t from = std::max(first, start);
    data += from - first;
    for (std::int64_t n = from; n <= last;) {
        const std::int64_t pos = n % size;
        const std::int64_t run = std::min(last - n + 1, size - pos);
        std::memcpy(ch.ring.data() + pos, data, static_cast<std::size_t>(run) * sizeof(float));
        data += run;
        n += run;
    }
    ch.held0 = start;
    ch.held1 = end;
    return kOk;
}

// RMS of the newest 0.1 s, including any constant part. An empty channel or a failed read gives 0.
float Stand::level(Channel& ch) const {
    double frequency;
    std::int64_t newest;
    bool written;
    {
        std::shared_lock lock(ch.mutex);
        frequency = ch.info.frequency;
        written = ch.writtenLocked();
        newest = written ? ch.held1 : -1;
    }
    if (!written)
        newest = newestIndex(ch);
    if (newest < 0)
        return 0.f;
    const auto window = static_cast<std::int64_t>(std::llround(frequency * kLevelWindowSeconds));
    // Early on there are fewer samples than the window: with newest = 49 at 1000 Hz, 50 are used,
    // not 100. The lower bound of 1 keeps the division below valid at very low rates.
    const int n = static_cast<int>(std::clamp<std::int64_t>(std::min(window, newest + 1), 1, static_cast<std::int64_t>(ch.ring.size())));
    std::vector<float> block(static_cast<std::size_t>(n));
    // read() locks the channel itself, so the lock above has been released. The tolerance in
    // sampleIndexAt() turns the quotient back into newest despite rounding.
    if (read(ch, 0, static_cast<double>(newest) / frequency, n, block.data()) != kOk)
        return 0.f;
    double sum = 0;
    for (float v : block)
        sum += static_cast<double>(v) * v;
    return static_cast<float>(std::sqrt(sum / n));
}

// Copies the receivers under mutex_ and calls them after releasing it, so that they can use the
// stand. The caller must hold neither mutex_ nor a channel's mutex. Listeners come first, then the
// sinks of connected sessions, with the channel count taken at the time of the copy.
void Stand::notifyChannelListChanged() {
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::shared_ptr<SessionImpl::Sink>> sinks;
    int count;
    {
        std::shared_lock lock(mutex_);
        count = static_cast<int>(channels_.size());
        for (const auto& [token, l] : listeners_)
            listeners.push_back(l);
        for (const SessionImpl* s : sessions_)
            if (s->connectedLocked())
                sinks.push_back(s->sink());
    }
    for (const auto& l : listeners) {
        std::lock_guard lock(l->mutex);
        // The listener may have been removed between the copy and this call.
        if (l->alive && l->fn)
            l->fn();
    }
    for (const auto& s : sinks) {
        std::lock_guard lock(s->mutex);
        if (s->fn)
            s->fn(kEventChannelListChanged, count);
    }
}

}  // namespace orv::dataserver
