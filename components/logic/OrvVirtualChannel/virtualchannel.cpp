// The virtual channel writer: makes a channel of its own on the data server
// and, while the project runs, fills it block by block (0.1 s of server time
// each): single values are spread over a block, an array is played out once.
// Its output announces the channel's name to the components that read it.
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "components/logic/common/eventrelay.h"
#include "components/logic/common/textconv.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Any> kValue{
    {.id = 1, .name = "Знач (Yn)", .comment = "Входное значение, записываемое в созданный виртуальный канал", .value = VALUE_FLOAT}};
constexpr orv::kit::Out<std::string> kChannel{
    {.id = 2, .name = "Канал", .comment = "Выходной сигнал", .type = OUT_POLYSIGNAL, .value = VALUE_TEXT2, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kChannel};
constexpr orv::kit::Shape kShape{.displayName = "Виртуальный канал",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};

class COrvVirtualChannelCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::uintptr_t kAnnounceTimer = 1;
    static constexpr std::uintptr_t kWriteTimer = 2;
    static constexpr int kServerControlId = 1000;
    static constexpr double kBlockSeconds = 0.1;
    // Values waiting for a block at most; older ones go first beyond it.
    static constexpr std::size_t kMaxPending = static_cast<std::size_t>(kMaxArrayCount);

    COrvVirtualChannelCtrl() : CLogicBlock(kShape) {}
    ~COrvVirtualChannelCtrl() override {
        if (events_) events_->Detach();
        server_.DestroyWindow();
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        orv::win::KillTimer(handle(), kAnnounceTimer);
        orv::win::SetTimer(handle(), kAnnounceTimer, 1500);
        return r;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        orv::win::KillTimer(handle(), kAnnounceTimer);
        {
            // A run writes from its own start: nothing collected before it,
            // no backlog of blocks.
            std::lock_guard lock(mutex_);
            collected_.clear();
            writeTime_ = server_.CurrentTime(0);
        }
        Announce();
        return 0;
    }

    // The framework's own properties hold an entry of the same name, which a
    // fresh control reads first when the save left it out.
    void ExchangeName(CPropExchange* px) {
        if (px->GetVersion() < 0x10000) return;
        if (!px->Exchange("Имя канала", name_, std::string("Канал")) && px->IsLoading())
            if (const auto* e = px->bag().find("Имя канала")) name_ = e->value.to<std::string>().value_or(name_);
    }
    // The channel follows every setting loaded or put.
    void OnSettingsApplied() override { ApplyChannelInfo(); }

    std::string GetName() { return name_; }
    void SetName(const std::string& v) {
        name_ = v;
        SetModifiedFlag();
    }

    // For tests and diagnostics.
    int BlockLength() const { return blockLength_; }
    std::int32_t OwnChannelId() const { return ownId_; }
    std::uint64_t DroppedValues() const { return droppedValues_; }

protected:
    void OnClose(std::uint32_t saveOption) override {
        orv::win::KillTimer(handle(), kWriteTimer);
        orv::win::KillTimer(handle(), kAnnounceTimer);
        server_.DeleteVirtualChannel();
        server_.Disconnect();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    int OnCreateBlock() override {
        if (server_.Create("", CDSRV::WS_CHILD, {0, 0, 0, 0}, this, kServerControlId)) {
            events_ = orv::com::makeRef<EventRelay>([this](orv::com::DispId id, auto) {
                if (id == 1) OnServerEvent();
            });
            server_.GetControl()->advise(events_.get(), kServerControlId);
            if (server_.Connect() != CDSRV::kConnected) server_.ReportToEventLog(kServerNotFound);
        }
        server_.CreateVirtualChannel(1);
        const float f = server_.Frequency(0);
        frequency_ = f;
        blockLength_ = std::clamp(static_cast<int>(std::trunc(f * kBlockSeconds + 1.5)), 1, kMaxArrayCount);
        writeTime_ = server_.CurrentTime(0);
        channelCount_ = server_.QuanChannel();
        // The channel this component made, by the server's own answer: a
        // channel another client adds meanwhile cannot be taken for it.
        server_.VirtualChannelId(0, &ownId_);
        ApplyChannelInfo();
        Setqueue(1);
        orv::win::SetTimer(handle(), kWriteTimer, 20);
        buffer_.Acquire(*this);
        arrayMode_ = false;
        position_ = 0;
        return 0;
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kAnnounceTimer) {
            orv::win::KillTimer(handle(), kAnnounceTimer);
            Announce();
        }
        if (id == kWriteTimer) WriteBlock();
        return OnTimer(id, lParam);
    }

    // Numbers are collected for the blocks; a channel list names the channels
    // read; an array (of floats: other kinds leave the buffer) is played out once.
    void OnValue(const orv::kit::Arrival& a) {
        std::lock_guard lock(mutex_);
        if (a.array) {
            arrayMode_ = true;
            position_ = 0;
            if (a.valueType != VALUE_FLOAT_ARRAY) return;
            // An empty array is one value 0; nothing is read from it.
            length_ = std::max(a.count, std::int32_t(1));
            const auto* values = static_cast<const float*>(a.data);
            float* buffer = buffer_.Data();
            for (std::int32_t i = 0; i < length_; ++i) buffer[i] = values && i < a.count ? values[i] : 0.0f;
            return;
        }
        arrayMode_ = false;
        if (a.valueType == VALUE_INT || isFloatValueType(a.valueType)) {
            const float v = a.valueType == VALUE_INT ? static_cast<float>(a.value) : BitsFloat(a.value);
            if (collected_.size() >= kMaxPending) {
                collected_.pop_front();
                ++droppedValues_;
            }
            collected_.push_back(v);
            last_ = v;
        } else if (a.valueType == VALUE_TEXT2) {
            ParseChannelNames(a.text(), 0);
        }
    }

    void OnServerEvent() {
        std::lock_guard lock(mutex_);
        writeTime_ = server_.CurrentTime(0);
    }

    void Announce() { SendAs(kChannel, 0, name_ + ";", 0, VALUE_TEXT2); }

    // One block per tick while the server's time is ahead of the write time;
    // written only while the project runs.
    void WriteBlock() {
        server_.NumFileUsed(0);
        std::lock_guard lock(mutex_);
        const double now = server_.CurrentTime(0);
        if (!Running()) {
            writeTime_ = now;
            return;
        }
        if (!(writeTime_ < now)) return;
        const int n = blockLength_;
        block_.assign(static_cast<std::size_t>(n), 0.0f);
        if (!arrayMode_) {
            if (collected_.empty()) collected_.push_back(last_);
            const auto count = static_cast<int>(collected_.size());
            const int step = std::max(1, static_cast<int>(std::trunc(static_cast<double>(n) / count + 0.5)));
            const int used = std::min(count, (n - 1) / step + 1);
            for (int i = 0; i < n; ++i) {
                const int k = i / step;
                block_[static_cast<std::size_t>(i)] = collected_[static_cast<std::size_t>(k < used ? k : used - 1)];
            }
            // Values the block had no room for wait for the next one.
            collected_.erase(collected_.begin(), collected_.begin() + used);
        } else {
            float* buffer = buffer_.Data();
            if (position_ + n < length_) {
                std::copy(buffer + position_, buffer + position_ + n, block_.begin());
                position_ += n;
            } else {
                // The array's end, then zeros: one block of n samples.
                std::copy(buffer + position_, buffer + length_, block_.begin());
                std::fill(buffer, buffer + length_, 0.0f);
                position_ = static_cast<int>((static_cast<std::int64_t>(position_) + n) % length_);
            }
            collected_.clear();
        }
        server_.PutData(0, writeTime_, n, block_.data());
        writeTime_ += kBlockSeconds;
    }

    void ApplyChannelInfo() {
        if (!server_.GetSafeHwnd()) return;
        std::string name = name_, units = conversion_;
        server_.SetVirtualChannelInfo(0, &name, &units, frequency_, maxLevel_, minLevel_, reference_);
    }
    std::string name_ = "Канал", conversion_ = "мВ";
    float frequency_ = 0.0f, maxLevel_ = 1000.0f, minLevel_ = 0.0f, reference_ = 0.001f;
    int blockLength_ = 1;
    double writeTime_ = 0.0;
    SharedFloats buffer_;
    std::vector<float> block_;
    std::deque<float> collected_;
    float last_ = 0.0f;
    bool arrayMode_ = false;
    std::int32_t length_ = 1, position_ = 0;
    std::int32_t ownId_ = 0, channelCount_ = 0;
    std::uint64_t droppedValues_ = 0;
    CDSRV server_;
    orv::com::Ref<EventRelay> events_;
    std::mutex mutex_;
};

ORV_BEGIN_MESSAGE_MAP(COrvVirtualChannelCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvVirtualChannelCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvVirtualChannelCtrl, CLogicBlock)
ORV_ON(kValue, OnValue)
ORV_DISP_PROPERTY_EX(1, "Name", GetName, SetName)
ORV_EXCHANGE(ExchangeName)
ORV_PROP(2, "Conversion", conversion_, "Единица измерения канала", .since = 0x10000)
ORV_PROP(3, "Frequency", frequency_, "Частота дискретизации канала", .since = 0x10000)
ORV_PROP(4, "MaxLevel", maxLevel_, "Максимально допустимый уровень по каналу", .since = 0x10000)
ORV_PROP(5, "MinLevel", minLevel_, "Минимально допустимый уровень по каналу", .since = 0x10000)
ORV_PROP(6, "Referense", reference_, "Опора для расчета дБ", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvVirtualChannelCtrl)
