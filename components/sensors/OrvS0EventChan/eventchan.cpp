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

constexpr orv::kit::PinSpec Input(int id, std::string_view name, std::string_view comment) {
    return {.id = id, .name = name, .comment = comment, .x = 0, .y = float(id) / 4, .direction = PIN_INPUT,
            .type = IN_SIGNAL, .value = VALUE_INT};
}

constexpr orv::kit::PinSpec kInputs[] = {
    Input(1, "Сер. номер", "Серийный номер интерфейсной платы"),
    Input(2, "Нода", "Номер ноды подключаемого устройства"),
    Input(3, "Кол-во каналов", "Количество событийных каналов"),
};

constexpr orv::kit::Shape kShape{.displayName = "Событийный канал",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 164,
                                 .version = 0x10000,
                                 .pins = kInputs};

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

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        const std::int32_t v = AsInt(value, valueType, text);
        if (pinId == 1) serial_ = v;
        if (pinId == 2) node_ = v;
        if (pinId == 3) count_ = std::clamp(v, 0, kMaxEventValues);
        return CSensorModule::RefreshData(sender, pinId, text, value, valueType);
    }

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
        RebuildPins();
    }
    orv::com::VariantBool GetWinSignal() { return orv::com::toVariantBool(window_); }
    void SetWinSignal(orv::com::VariantBool v) {
        window_ = orv::com::fromVariantBool(v);
        RebuildPins();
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
    // Output pins: the time of the event, its values; before them in window mode the window's time and samples.
    int TimePin() const { return window_ ? 6 : 4; }
    int FirstValuePin() const { return window_ ? 7 : 5; }

    void SetTarget(std::atomic<std::int32_t>& field, float v) {
        field = RoundToInt(v);
        {
            std::lock_guard lock(m_lock);
            last_ = 0;  // every event still held goes out again
        }
        SetModifiedFlag();
    }

    // The three inputs, the outputs of the mode for the count, the height for
    // them; then the host hears of the pins that are gone, before the new ones.
    void RebuildPins() {
        const int n = count_;
        const bool window = window_;
        const int before = static_cast<int>(m_pins.size());
        m_pins.clear();
        AddPins(kInputs);
        if (n > 0) {
            const float rows = float(n + (window ? 4 : 2));
            auto out = [&](int id, std::string_view name, std::string_view comment, PinType type, ValueType value,
                           float y) {
                AddPin({.id = id, .name = name, .comment = comment, .x = 1, .y = y / rows, .direction = PIN_OUTPUT,
                        .type = type, .value = value, .multiLink = true});
            };
            int id = 4;
            if (window) {
                out(id++, "Время О", "Время окна", OUT_STRING, VALUE_TEXT, 1);
                out(id++, "Окно", "Окно события", OUT_PARRAY, VALUE_FLOAT_ARRAY, 2);
            }
            out(id++, "Время С", "Время события", OUT_STRING, VALUE_TEXT, window ? 3 : 1);
            for (int i = 0; i < n; ++i)
                out(id++, "Пар. канал", "Параметрический канал", OUT_SIGNAL, VALUE_FLOAT,
                    float(i + (window ? 4 : 2)));
        }
        const int outputs = n + (window ? 3 : 1);
        const int height = outputs > 0 ? 16 * outputs + 20 : 40;
        SetHeight(static_cast<std::uint32_t>(height));
        m_standardHeight = height;
        for (int id = static_cast<int>(m_pins.size()) + 1; id <= before; ++id)
            fire(EV_ContactPinInformation, uniqueIdent, std::int32_t(id), std::string(), std::string(), 0.0f, 0.0f,
                 std::int32_t(0), std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false),
                 orv::com::toVariantBool(false));
        AddPropertyManagerPin();
        OnRefreshPins(0, 0);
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
        SendText(TimePin(), EventTimeText(e.seconds, double(e.micro) / 1e6));
        for (int i = 0; i < n; ++i) SendFloat(FirstValuePin() + i, e.values[std::size_t(i)]);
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
            SendArrayToLinks(5, sHelpString, samples_.data(), std::clamp(got, 0, count), VALUE_FLOAT_ARRAY);
            SendText(4, EventTimeText(static_cast<std::int64_t>(start + whole), t - whole));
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
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX_NAMED(1, "Serial number", "Ser_number", GetSerial, SetSerial)
ORV_DISP_PROPERTY_EX(2, "Node", GetNode, SetNode)
ORV_DISP_PROPERTY_EX(3, "Quan", GetQuan, SetQuan)
ORV_DISP_PROPERTY_EX(4, "WinSignal", GetWinSignal, SetWinSignal)
ORV_DISP_PROPERTY_EX(5, "NumPrevEvents", GetNumPrevEvents, SetNumPrevEvents)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvS0EventChanCtrl)
