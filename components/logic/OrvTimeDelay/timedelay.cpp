// The time delay: passes the values (or the array) arriving at its input to
// its output later: in mode 0 in a batch once the delay has passed, by the
// data server's running time, since the first value of the batch arrived; in
// mode 1 one arrival later. Every instance reads the server through a Server
// control of its own; the library's table of delays is paced by the library's
// server poll thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "components/logic/common/block.h"
#include "components/logic/common/servertime.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::logic::ServerTimeRecord;
using orv::logic::ServerTimeTable;

namespace {
// The delays of this library.
ServerTimeTable& Delays() {
    static ServerTimeTable table;
    return table;
}
}  // namespace

constexpr orv::kit::In<orv::kit::Any> kIn{{.id = 1,
                                           .name = "Вход",
                                           .comment = "На вход поступают данные, которые задерживаются на заданное время",
                                           .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Any> kOut{
    {.id = 2, .name = "Выход", .comment = "На выходе данные, после задержки", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
// Its delay and mode are not persisted.
constexpr orv::kit::Shape kShape{.displayName = "Временная задержка",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30002,
                                 .layout = kPins};

class COrvTimeDelayCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    static constexpr int kServerControlId = 1001;
    // The modes by their number: after the delay, one arrival later.
    static constexpr const char* kModes[] = {"По времени", "На один такт"};
    // Values held at most: a delay that never ends (no data server) keeps the
    // newest ones and drops the oldest.
    static constexpr std::size_t kMaxQueued = 100000;

    float GetDelay() { return static_cast<float>(delayMs_); }
    void SetDelay(float ms) {
        // Whole milliseconds; a negative or NaN delay is none.
        delayMs_ = !(ms > 0.0f) ? 0 : ms >= 2147483647.0f ? INT32_MAX : static_cast<std::int32_t>(ms);
        Reset();
        SetModifiedFlag();
    }

    COrvTimeDelayCtrl() : CLogicBlock(kShape) {}

    std::string GetType() { return kModes[mode_ != 0 ? 1 : 0]; }
    // A text that names no mode is refused: the mode stays as it was.
    void SetType(const std::string& text) {
        const int mode = OptionIndex(kModes, text);
        if (mode < 0) RejectValue("\"" + text + "\" is not a delay mode");
        mode_ = mode;
        SetModifiedFlag();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        Reset();
        return 0;
    }

    // For tests and the host's diagnostics: values waiting and values dropped.
    std::size_t Queued() const { return queue_.size(); }
    std::uint64_t Dropped() const { return dropped_; }

    // A window destroyed without being closed leaves the table all the same.
    ~COrvTimeDelayCtrl() override {
        if (handle()) destroy();
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        if (server_.GetSafeHwnd()) server_.Disconnect();
        server_.DestroyWindow();
        Delays().Remove(moduleState(), handle());
        COrvBasicOle::OnClose(saveOption);
    }

private:
    struct Held {
        std::string text;
        std::int32_t value;
        std::int32_t valueType;
    };

    // Values are held only while running; a float array at any time (another
    // kind read as floats would be garbage).
    void OnInput(const orv::kit::Arrival& a) {
        if (a.array) {
            if (a.valueType != VALUE_FLOAT_ARRAY) return;
            if (mode_ != 0 && pending_) Deliver();
            pending_ = true;
            HoldArray(a.text(), static_cast<const float*>(a.data), a.count);
            if (mode_ == 0) Arm();
            return;
        }
        if (!Running()) return;
        if (mode_ == 0) {
            array_ = false;
            Enqueue(a.text(), a.value, a.valueType);
            Arm();
        } else {
            if (pending_) Deliver();
            pending_ = true;
            array_ = false;
            Enqueue(a.text(), a.value, a.valueType);
        }
    }

    void Enqueue(const std::string& text, std::int32_t value, std::int32_t valueType) {
        if (queue_.size() >= kMaxQueued) {
            queue_.pop_front();
            ++dropped_;
            if (!reportedOverflow_) {
                reportedOverflow_ = true;
                server_.ReportToEventLog(sHelpString +
                                         ": задержка не истекает, старые значения отбрасываются (нет времени сервера данных?)");
            }
        }
        queue_.push_back({text, value, valueType});
    }

    void HoldArray(const std::string& text, const float* data, std::int32_t count) {
        count = data ? std::clamp(count, std::int32_t(0), kMaxArrayCount) : 0;
        float* buffer = sharedBuffer_;
        if (!buffer) {
            // The host gave no buffer: the block keeps the array itself.
            ownBuffer_.resize(static_cast<std::size_t>(count));
            buffer = ownBuffer_.data();
        }
        if (count > 0) std::memmove(buffer, data, static_cast<std::size_t>(count) * sizeof(float));
        arrayText_ = text;
        arrayCount_ = count;
        array_ = true;
    }
    const float* ArrayData() const { return sharedBuffer_ ? sharedBuffer_ : ownBuffer_.data(); }

    void Arm() {
        if (armed_) return;
        if (ServerTimeRecord* r = Delays().Find(handle())) {
            r->last = ServerTimeTable::ServerTime(&server_);
            r->active = true;
            if (r->last == ServerTimeTable::kNoServerTime && !reportedNoServer_) {
                reportedNoServer_ = true;
                server_.ReportToEventLog(sHelpString + ": нет времени сервера данных, задержанные значения не уйдут");
            }
            Delays().Schedule(moduleState());
        }
        armed_ = true;
    }

    void Deliver() {
        if (ServerTimeRecord* r = Delays().Find(handle())) {
            r->active = false;
            Delays().Schedule(moduleState());
        }
        armed_ = false;
        if (!Running()) return;
        if (array_) {
            SendArrayToLinks(PinId(kOut), arrayText_, ArrayData(), arrayCount_, VALUE_FLOAT_ARRAY);
            return;
        }
        // Sends may come back into this block: take the batch out first.
        std::deque<Held> batch;
        batch.swap(queue_);
        for (const auto& v : batch) SendAs(kOut, 0, v.text, v.value, v.valueType);
    }

    void Reset() {
        if (ServerTimeRecord* r = Delays().Find(handle())) {
            r->period = delayMs_ / 1000.0;
            r->last = ServerTimeTable::ServerTime(&server_);
            r->active = false;
            Delays().Schedule(moduleState());
        }
        queue_.clear();
        armed_ = false;
        reportedOverflow_ = false;
    }

    LRESULT OnDestroy(WPARAM, LPARAM) {
        Delays().Remove(moduleState(), handle());
        return 0;
    }

    int OnCreateBlock() override {
        if (server_.Create("", CDSRV::WS_CHILD | CDSRV::WS_VISIBLE, {}, this, kServerControlId)) {
            serverEvents_.Listen(server_, kServerControlId);
            server_.Connect();
        }
        ServerTimeRecord record;
        record.window = handle();
        record.period = delayMs_ / 1000.0;
        record.active = false;
        record.server = &server_;
        Delays().Add(moduleState(), record);
        std::int32_t number = 0;
        orv::com::IntPtr address{};
        fire(EV_AllocSharedFloatBuffer, std::int32_t(handle()), orv::com::toVariantBool(true), kMaxArrayCount,
             &number, &address);
        sharedBufferNumber_ = number;
        sharedBuffer_ = orv::com::fromIntPtr<float>(address);
        return 0;
    }

    // From the library's server poll thread (wParam = the window): the pacer
    // runs the pass for every delay. Posted by the pass (wParam 0): this
    // block's delay has elapsed.
    LRESULT OnTick(WPARAM wParam, LPARAM) {
        if (static_cast<HWND>(wParam) == handle()) {
            if (Delays().IsPacer(handle()))
                Delays().Pass(moduleState(), [](const ServerTimeRecord& r) {
                    orv::win::PostMessage(r.window, WM_ORV_TICK, 0, 0);
                });
        } else if (wParam == 0 && armed_) {
            Deliver();
        }
        return 0;
    }

    std::int32_t delayMs_ = 1000;
    std::int32_t mode_ = 0;  // 0 after the delay, otherwise one arrival later
    // Events 2, 3 and 4 of the Server control: the server's time base changed.
    orv::logic::ServerControlEvents serverEvents_{[this](orv::com::DispId id) {
        if (id >= 2 && id <= 4) Reset();
    }};
    CDSRV server_;  // after its sink: closed (and the sink let go) first
    std::deque<Held> queue_;
    bool array_ = false;  // the held kind: the array rather than the queue
    std::string arrayText_;
    std::int32_t arrayCount_ = 0;
    float* sharedBuffer_ = nullptr;  // the host's buffer of 500000 floats
    std::int32_t sharedBufferNumber_ = 0;
    std::vector<float> ownBuffer_;
    bool armed_ = false;    // a delay runs
    bool pending_ = false;  // mode 1 holds something
    std::uint64_t dropped_ = 0;
    bool reportedOverflow_ = false;
    bool reportedNoServer_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvTimeDelayCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_DESTROY, &COrvTimeDelayCtrl::OnDestroy)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvTimeDelayCtrl::OnTick)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvTimeDelayCtrl, CLogicBlock)
ORV_ON(kIn, OnInput)
ORV_DISP_PROPERTY_EX(1, "Delay", GetDelay, SetDelay)
ORV_DISP_PROPERTY_EX(2, "Type", GetType, SetType)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTimeDelayCtrl)
