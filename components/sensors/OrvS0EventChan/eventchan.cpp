// The event channel of an S0 event sensor: follows the sensor at a node of
// the converter with a given serial number through the data server's event
// memory and, while the project runs, puts each new event on its outputs:
// the event's time as text and its first Quan parameter values. With the
// window mode on it also shows the newest window of the stand's event
// channels. At run start at most NumPrevEvents past events are put out.
//
// The reader thread only copies events out of the memory; the window's
// thread sends them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "components/sensors/common/eventring.h"
#include "components/sensors/common/frame.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

constexpr orv::kit::In<std::int32_t> Input(int id, std::string_view name, std::string_view comment) {
    return orv::kit::In<std::int32_t>{{.id = id, .name = name, .comment = comment, .type = IN_SIGNAL, .value = VALUE_INT}};
}
template <class T>
constexpr orv::kit::OutGroup<T> Output(std::string_view name, std::string_view comment) {
    return orv::kit::OutGroup<T>{{.name = name, .comment = comment, .multiLink = true}, {}};
}

constexpr auto kSerial = Input(1, "Сер. номер", "Серийный номер интерфейсной платы");
constexpr auto kNode = Input(2, "Нода", "Номер ноды подключаемого устройства");
constexpr auto kCount = Input(3, "Кол-во каналов", "Количество событийных каналов");
// The outputs, each there only while the count and the window mode ask for
// it: in window mode the window's time and samples, then the event's time
// and its values.
constexpr auto kWindowTime = Output<std::string>("Время О", "Время окна");
constexpr auto kWindow = Output<orv::kit::Floats>("Окно", "Окно события");
constexpr auto kEventTime = Output<std::string>("Время С", "Время события");
constexpr auto kValues = Output<float>("Пар. канал", "Параметрический канал");
constexpr const orv::kit::PinHandle* kPins[] = {&kSerial, &kNode, &kCount, &kWindowTime, &kWindow, &kEventTime, &kValues};

constexpr orv::kit::Shape kShape{.displayName = "Событийный канал",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 164,
                                 .version = 0x10000,
                                 .layout = kPins};

constexpr int kRunPollMs = 2, kEditPollMs = 200, kNoSensorMs = 200;
constexpr int kWindowEvery = 51;  // reader passes between two looks at the event windows
constexpr int kWindowSamples = 2000;
constexpr int kEventChannelKind = 8;

// A number of a property or pin: rounded to the nearest integer, within 32 bits.
std::int32_t RoundToInt(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::trunc(double(v) + 0.5);
    return static_cast<std::int32_t>(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

class COrvS0EventChanCtrl : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    COrvS0EventChanCtrl() : CSensorModule(kShape) {
        std::string error;
        events_ = EventMemory::open(&error);
        if (!events_) throw std::runtime_error(error);
    }
    ~COrvS0EventChanCtrl() override { StopWorkers(); }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        running_ = false;
        CSensorModule::OnRunModeChanged(wParam, lParam);
        if (wParam) {
            CatchUp();
            running_ = true;
        }
        return 0;
    }

    float GetSerial() { return float(serial_); }
    void SetSerial(float v) { SetTarget(serial_, v); }
    float GetNode() { return float(node_); }
    void SetNode(float v) { SetTarget(node_, v); }
    float GetQuan() { return float(count_); }
    // More values than an event carries are never put out: no pins for them.
    void SetQuan(float v) {
        count_ = std::clamp(RoundToInt(v), 0, kMaxEventValues);
        if (handle()) RebuildPins();
    }
    orv::com::VariantBool GetWinSignal() { return orv::com::toVariantBool(window_); }
    void SetWinSignal(orv::com::VariantBool v) {
        window_ = orv::com::fromVariantBool(v);
        if (handle()) RebuildPins();
    }
    std::int32_t GetNumPrevEvents() { return previous_; }
    void SetNumPrevEvents(std::int32_t v) { previous_ = v; }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    std::vector<WorkerSpec> Workers() override {
        return {{kEditPollMs, [this](Stopper& s) { Read(s); },
                 [this] { return running_ ? kRunPollMs : kEditPollMs; }}};
    }

    // On the window's thread: the events the reader copied, then the windows when due.
    void OnPublish() override {
        std::vector<EventRecord> events;
        {
            std::lock_guard lock(m_lock);
            events.swap(pending_);
        }
        for (const EventRecord& e : events) Send(e);
        if (windowsDue_.exchange(false) && window_ && count_ > 0) SendWindows();
    }

private:
    void OnSerial(std::int32_t v) { serial_ = v; }
    void OnNode(std::int32_t v) { node_ = v; }
    void OnCount(std::int32_t v) { count_ = std::clamp(v, 0, kMaxEventValues); }

    void SetTarget(std::atomic<std::int32_t>& field, float v) {
        field = RoundToInt(v);
        {
            std::lock_guard lock(m_lock);
            last_ = 0;  // every event still held goes out again
        }
        SetModifiedFlag();
    }

    int PinCount(const orv::kit::PinHandle& group) const override {
        const int n = count_;
        if (&group == &kValues) return n;
        if (&group == &kEventTime) return n > 0 ? 1 : 0;
        return n > 0 && window_ ? 1 : 0;
    }
    // The height for the outputs of the mode and the count, set with every rebuild.
    void OnPinsBuilt() override {
        if (DeclaringAtCreation()) return;
        const int outputs = count_ + (window_ ? 3 : 1);
        const int height = outputs > 0 ? 16 * outputs + 20 : 40;
        SetHeight(static_cast<std::uint32_t>(height));
        m_standardHeight = height;
    }

    // Run start: of the events not yet put out, at most the newest NumPrevEvents.
    void CatchUp() {
        {
            std::lock_guard lock(m_lock);
            const EventChannelBlock* block = FindEventBlock(memory().shared(), events_->ring(), serial_, node_);
            if (!block) return;
            const std::int64_t newest = NewestEvent(*block);
            if (newest == last_) return;
            if (newest - last_ > previous_) last_ = newest - previous_;
            ReadEvents(*block, last_ + 1, newest, pending_);
            last_ = newest;
        }
        OnPublish();
    }

    // ---- reader thread ------------------------------------------------------------------
    void Read(Stopper& stop) {
        if (HasServerWindow()) m_server.NumFileUsed(0);
        if (!running_) return;
        bool found = false, fresh = false;
        {
            std::lock_guard lock(m_lock);
            if (const EventChannelBlock* block = FindEventBlock(memory().shared(), events_->ring(), serial_, node_)) {
                found = true;
                const std::int64_t newest = NewestEvent(*block);
                if (newest != last_) {
                    const std::size_t had = pending_.size();
                    ReadEvents(*block, last_ + 1, newest, pending_);
                    fresh = pending_.size() != had;
                    last_ = newest;
                }
            }
        }
        if (window_ && ++passes_ % kWindowEvery == 0) {
            windowsDue_ = true;
            fresh = true;
        }
        if (fresh) Publish();
        if (!found) stop.wait(kNoSensorMs);
    }

    // ---- window's thread ----------------------------------------------------------------
    // An event whose block carries fewer values than the count is not put out.
    void Send(const EventRecord& e) {
        const int n = count_;
        if (n <= 0 || e.valueCount < n) return;
        SendAs(kEventTime, 0, EventTimeText(e.seconds, double(e.micro) / 1e6), 0, VALUE_TEXT);
        for (int i = 0; i < n; ++i) SendAs(kValues, i, sHelpString, FloatBits(e.values[std::size_t(i)]), VALUE_FLOAT);
    }

    // The newest window of every event channel of the data server.
    void SendWindows() {
        const int channels = m_server.QuanChannel();
        for (int i = 0; i < channels; ++i) {
            if (m_server.ChannelKind(i) != kEventChannelKind) continue;
            double t = 0;
            std::int32_t count = 0, number = 0;
            if (m_server.GetEventInfo(i, &t, &count, &number) != 0 || count <= 0) continue;
            count = std::min(count, kWindowSamples);
            double at = 0;
            std::int32_t got = count;
            if (m_server.GetEventData(i, number, &at, &got, samples_.data()) != 0) continue;
            const double start = m_server.StartTime();
            const double whole = std::floor(t);
            SendArrayToLinks(PinId(kWindow), sHelpString, samples_.data(), std::clamp(got, 0, count), VALUE_FLOAT_ARRAY);
            SendAs(kWindowTime, 0, EventTimeText(static_cast<std::int64_t>(start + whole), t - whole), 0, VALUE_TEXT);
        }
    }

    std::unique_ptr<EventMemory> events_;
    // What properties and pins ask; read by the reader thread.
    std::atomic<std::int32_t> serial_{0}, node_{0}, count_{0}, previous_{0};
    std::atomic<bool> window_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> windowsDue_{false};
    // Under m_lock: the number of the last event taken, and the events not yet sent.
    std::int64_t last_ = 0;
    std::vector<EventRecord> pending_;
    int passes_ = 0;  // the reader's
    std::vector<float> samples_ = std::vector<float>(kWindowSamples);
};

ORV_BEGIN_MEMBERS(COrvS0EventChanCtrl, CSensorModule)
ORV_ON(kSerial, OnSerial)
ORV_ON(kNode, OnNode)
ORV_ON(kCount, OnCount)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX_NAMED(1, "Serial number", "Ser_number", GetSerial, SetSerial)
ORV_DISP_PROPERTY_EX(2, "Node", GetNode, SetNode)
ORV_DISP_PROPERTY_EX(3, "Quan", GetQuan, SetQuan)
ORV_DISP_PROPERTY_EX(4, "WinSignal", GetWinSignal, SetWinSignal)
ORV_DISP_PROPERTY_EX(5, "NumPrevEvents", GetNumPrevEvents, SetNumPrevEvents)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvS0EventChanCtrl)
