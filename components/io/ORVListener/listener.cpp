// Channel listener: the operator hears a data-server channel on the sound
// output. One player per library, shared by every instance: a thread that
// reads the chosen channel in blocks of 0.1 s through the library's own
// Server control, scales each sample by the channel's maximum level, the
// volume and the gain, and plays it as 16-bit mono PCM (platform/sound),
// every n-th sample of a channel above 40 kHz. It plays only while the
// project runs, the switch is on and a channel is chosen.
//
// The user-interface thread hands the player its settings as atomics and a
// channel change as one unit under the player's lock; the player alone
// reads the server, owns the buffers and writes the output. It starts with
// the first instance and is joined when the last one closes.
#include <atomic>
#include <cmath>
#include <limits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/io/common/filecheck.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/sound/audio.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "ID сигнального канала", .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kVolume{
    {.id = 2, .name = "Громкость", .comment = "Уровень громкости", .y = 0.4f, .multiLink = true}};
constexpr orv::kit::In<float> kGain{{.id = 3, .name = "Усиление", .comment = "Усиление", .y = 0.6f, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kSwitch{
    {.id = 4, .name = "Вкл\\Выкл", .comment = "Включение\\Выключение", .y = 0.8f, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kVolume, &kGain, &kSwitch};
constexpr orv::kit::Shape kShape{.displayName = "Прослушивание канала",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 84,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .serverClient = true,
                                 .layout = kPins};

constexpr double kBlockSeconds = orv::sound::kBufferSeconds;
// A channel above this rate plays every n-th sample, n = trunc(rate / kDecimatedRate).
constexpr double kUndecimatedLimit = 40000;
constexpr double kDecimatedRate = 25000;
// The player skips ahead rather than lag the stand more than this.
constexpr double kMaxLag = 0.5;
constexpr auto kPause = std::chrono::milliseconds(30);

// The volume word of a volume in percent (0..100): 0..65536.
int VolumeWord(float percent) { return static_cast<int>(std::trunc(static_cast<double>(percent) / 100.0 * 65536.0)); }
// The factor of a gain in decibels: an amplitude's.
double GainFactor(float decibels) { return std::pow(10.0, static_cast<double>(decibels) / 20.0); }

// The amplification the upper half of the volume adds: 1 up to the middle,
// then steeply up to 1000 at the top.
double Amplification(int word) {
    if (word <= 32768) return 1.0;
    return std::max(1.0, 1000.0 * std::pow((word - 32767) / 32768.0, 4));
}

// A scaled sample as 16 bits: held within -32767..32767 where it overflows
// (-32768 itself stays), NaN as silence.
std::int16_t Sample(double y) {
    if (std::isnan(y)) return 0;
    if (y > 32767) return 32767;
    if (y < -32768) return -32767;
    return static_cast<std::int16_t>(std::trunc(y));
}

// The hidden window the library's Server control lives in, for as long as
// any instance does.
class ServerParent : public orv::win::Window {};

// What every instance of the library shares: the settings the player
// reads and the player itself.
class Player {
public:
    static Player& instance() {
        static Player player;
        return player;
    }

    // The first instance makes the Server control and starts the player.
    void join() {
        if (instances_++ > 0) return;
        run = false;
        parent_ = std::make_unique<ServerParent>();
        if (parent_->create(0, {0, 0, 0, 0}, 0)) CreateServerControl(server_, parent_.get());
        {
            std::lock_guard lock(mutex_);
            channel_ = -1;
            ++serial_;
        }
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }

    // The last instance stops the player and lets the control go.
    void leave() {
        if (instances_ == 0 || --instances_ > 0) return;
        thread_.request_stop();
        {
            std::lock_guard lock(mutex_);
            if (out_) out_->interrupt();
            wake_.notify_all();
        }
        thread_.join();
        server_.Disconnect();
        server_.DestroyWindow();
        if (parent_) parent_->destroy();
        parent_.reset();
    }

    // A channel change, as one unit: the channel (-1: none) for the player to take up.
    void select(int channel) {
        std::lock_guard lock(mutex_);
        channel_ = channel;
        ++serial_;
        wake_.notify_all();
    }

    std::atomic<bool> run{false};
    std::atomic<bool> on{false};
    std::atomic<int> volumeWord{32768};
    std::atomic<double> gain{1.0};

private:
    Player() = default;

    void Run(std::stop_token stop) {
        const std::unique_ptr<orv::sound::AudioOut> out = orv::sound::MakeAudioOut();
        {
            std::lock_guard lock(mutex_);
            out_ = out.get();
        }
        std::vector<float> raw;
        std::vector<std::int16_t> pcm;
        std::uint64_t seen = 0;
        int channel = -1, decimation = 1;
        double maxLevel = 0, readTime = 0;
        bool reported = false;
        while (!stop.stop_requested()) {
            int chosen = -1;
            std::uint64_t serial = 0;
            {
                std::lock_guard lock(mutex_);
                chosen = channel_;
                serial = serial_;
            }
            if (serial != seen) {  // a channel change: read the channel anew, the output at its rate
                seen = serial;
                channel = chosen;
                raw.clear();
                pcm.clear();
                out->close();
                const double f = channel >= 0 ? server_.Frequency(channel) : 0.0;
                if (f > 0 && f <= 1e6) {
                    maxLevel = server_.MaxLevel(channel);
                    decimation = f > kUndecimatedLimit ? static_cast<int>(f / kDecimatedRate) : 1;
                    const auto count = static_cast<std::size_t>(f * kBlockSeconds);
                    raw.assign(count, 0.0f);
                    pcm.assign(count / static_cast<std::size_t>(decimation), 0);
                    if (!out->open(static_cast<int>(f / decimation)) && !reported) {
                        orv::io::ReportFileTrouble(std::string(kShape.displayName), out->error());
                        reported = true;
                    }
                    // Two blocks behind the stand, so that both buffers fill at once.
                    readTime = server_.CurrentTime(channel) - 2 * kBlockSeconds;
                }
            }
            if (!pcm.empty() && run && on) {
                const double now = server_.CurrentTime(channel);
                if (readTime < now) {
                    server_.GetData(channel, 0, readTime, static_cast<int>(raw.size()), raw.data());
                    const int word = volumeWord;
                    // A maximum level of 0 makes every sample but 0 full scale.
                    const double level = word * Amplification(word) * gain;
                    const double scale = maxLevel != 0 ? level / maxLevel : std::numeric_limits<double>::infinity();
                    for (std::size_t k = 0; k < pcm.size(); ++k) {
                        std::size_t index = static_cast<std::size_t>(decimation) * k;
                        if (index >= raw.size()) index -= raw.size();
                        pcm[k] = Sample(raw[index] * scale);
                    }
                    out->write(pcm);
                    readTime += kBlockSeconds;
                    if (now - readTime > kMaxLag) readTime = now;
                }
            }
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, stop, kPause, [&] { return serial_ != seen; });
        }
        out->close();
        std::lock_guard lock(mutex_);
        out_ = nullptr;
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    int channel_ = -1;
    std::uint64_t serial_ = 0;
    orv::sound::AudioOut* out_ = nullptr;  // the player's output while it runs

    int instances_ = 0;  // touched on the user-interface thread only
    std::unique_ptr<ServerParent> parent_;
    CDSRV server_;  // called by the player only, once made
    std::jthread thread_;
};

}  // namespace

class CORVListenerCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVListenerCtrl() : COrvBasicOle(kShape) {}

    int OnCreateBlock() override {
        Player::instance().join();
        joined_ = true;
        // Every instance made hands the player its settings as made.
        VolumeChanged();
        GainChanged();
        ActivateChanged();
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        Player::instance().run = Running();
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // The dispatch properties: each held within its limits and handed to the player.
    void VolumeChanged() {
        volume_ = std::isnan(volume_) ? 0.0f : std::clamp(volume_, 0.0f, 100.0f);
        Player::instance().volumeWord = VolumeWord(volume_);
    }
    void GainChanged() {
        gain_ = std::isnan(gain_) ? -50.0f : std::clamp(gain_, -50.0f, 100.0f);
        Player::instance().gain = GainFactor(gain_);
    }
    void ActivateChanged() { Player::instance().on = orv::com::fromVariantBool(activate_); }

    float volume_ = 50.0f;   // percent
    float gain_ = 0.0f;      // decibels
    orv::com::VariantBool activate_ = orv::com::VariantBool::False;

protected:
    // A channel name: the last entry of the channel list with its id is
    // chosen; a name the list does not hold chooses none, and nothing plays.
    void OnChannel(const std::string& names) {
        ParseChannelNames(names, 0);
        int chosen = -1;
        if (!m_tempChannels.empty()) {
            int index = 0;
            bool found = false;
            const int id = FindChannelIdByName(m_tempChannels.front().name, index, &found);
            if (found)
                for (std::size_t i = 0; i < m_inChannels.size(); ++i)
                    if (m_inChannels[i].channelId == id) chosen = static_cast<int>(i);
        }
        Player::instance().select(chosen);
    }
    void OnVolume(float v) {
        volume_ = v;
        VolumeChanged();
    }
    void OnGain(float v) {
        gain_ = v;
        GainChanged();
    }
    void OnSwitch(std::int32_t v) {
        activate_ = orv::com::toVariantBool((v & 0xFF) != 0);
        ActivateChanged();
    }

    void OnClose(std::uint32_t saveOption) override {
        Leave();
        COrvBasicOle::OnClose(saveOption);
    }

public:
    ~CORVListenerCtrl() override { Leave(); }

private:
    void Leave() {
        if (joined_) Player::instance().leave();
        joined_ = false;
    }
    bool joined_ = false;
};

ORV_BEGIN_MEMBERS(CORVListenerCtrl, COrvBasicOle)
ORV_ON(kChannel, OnChannel)
ORV_ON(kVolume, OnVolume)
ORV_ON(kGain, OnGain)
ORV_ON(kSwitch, OnSwitch)
ORV_DISP_MEMBER(1, "Volume", volume_, &ThisClass::VolumeChanged)
ORV_DISP_MEMBER(2, "Gain", gain_, &ThisClass::GainChanged)
ORV_DISP_MEMBER(3, "Activate", activate_, &ThisClass::ActivateChanged)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVListenerCtrl)
