// The timer: once per period of the data server's running time, while it is
// switched on and the project runs, sends a synchronisation pulse, the time
// elapsed since the last re-synchronisation and the local date and time as
// text. Every instance reads the server through a Server control of its own;
// the library's table of timers is paced by the library's server poll thread.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "components/logic/common/block.h"
#include "components/logic/common/servertime.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::logic::ServerTimeRecord;
using orv::logic::ServerTimeTable;

namespace {
// The timers of this library.
ServerTimeTable& Timers() {
    static ServerTimeTable table;
    return table;
}
}  // namespace

// Any non-zero number switches on, a float by its value.
constexpr orv::kit::In<orv::kit::Any> kSwitch{{.id = 1, .name = "Вкл\\Выкл", .comment = "Включение или выключение таймера", .type = IN_BOOL}};
constexpr orv::kit::Out<std::int32_t> kSync{
    {.id = 2, .name = "Синхро", .comment = "Синхроимпульс при срабатывании таймера", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kTime{{.id = 3, .name = "Время", .comment = "Текущее время таймера, с", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kDate{{.id = 4, .name = "Дата", .comment = "Дата и время", .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<float> kPeriod{{.id = 5, .name = "Период", .comment = "Период срабатывания таймера, с", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSwitch, &kSync, &kTime, &kDate, &kPeriod};
// Its status, period and date format are not persisted.
constexpr orv::kit::Shape kShape{.displayName = "Таймер",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x10001,
                                 .managerPin = false,
                                 .queOnRun = 2,
                                 .layout = kPins};

class COrvTimerCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    static constexpr float kMinPeriod = 0.05f;
    static constexpr int kServerControlId = 1001;

    COrvTimerCtrl() : CLogicBlock(kShape) {}

    // The date text of a moment by the date format; empty for a format it does not know.
    static std::string DateText(const std::string& format, const std::tm& t) {
        char text[64];
        if (format == "ДД.ММ.ГГ - ЧЧ:ММ:СС")
            std::snprintf(text, sizeof text, "%02d.%02d.%02d - %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                          (t.tm_year + 1900) % 100, t.tm_hour, t.tm_min, t.tm_sec);
        else if (format == "ГГГГ-ММ-ДД ЧЧ:ММ:СС")
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                          t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        else if (format == "ГГГГ_ММ_ДД_ЧЧ_ММ_СС")
            std::snprintf(text, sizeof text, "%04d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1,
                          t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        else
            text[0] = '\0';
        return text;
    }

    std::int32_t Getstatus() { return status_; }
    void Setstatus(std::int32_t v) {
        if (v != status_) {
            Resynchronise();
            status_ = v;
            Hold(kSwitch, 0, status_, sHelpString);
        }
        SetModifiedFlag();
    }
    float Gettimer() { return period_; }
    void Settimer(float v) {
        period_ = v >= kMinPeriod ? v : kMinPeriod;  // NaN too
        Record(kPeriod, period_);
        SetModifiedFlag();
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmpty(kPeriod, kSwitch);
        if (Holds(kSync)) Send(kSync, Pin(kSync)->intValue);
        Send(kTime, 0.0f);
        if (Holds(kDate)) Send(kDate, Pin(kDate)->textValue);
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        Resynchronise();
        return 0;
    }

    // A window destroyed without being closed leaves the table all the same.
    ~COrvTimerCtrl() override {
        if (handle()) destroy();
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        if (server_.GetSafeHwnd()) server_.Disconnect();
        server_.DestroyWindow();
        Timers().Remove(moduleState(), handle());
        COrvBasicOle::OnClose(saveOption);
    }

private:
    void OnSwitch(const orv::kit::Arrival& a) {
        if (a.array) return;
        const std::int32_t status = isFloatValueType(a.valueType) ? (BitsFloat(a.value) != 0.0f ? 1 : 0) : a.value;
        if (status == status_) return;
        Resynchronise();
        status_ = status;
        Hold(kSwitch, 0, status_, a.text());
    }
    void OnPeriod(float v, const orv::kit::Arrival& a) {
        period_ = v;
        Resynchronise();
        Record(kPeriod, period_, a.text());
    }

    // The timer starts counting again from the server time of now.
    void Resynchronise() {
        if (ServerTimeRecord* r = Timers().Find(handle())) {
            r->period = period_;
            r->last = ServerTimeTable::ServerTime(&server_);
            r->accumulated = 0.0;
            r->ticks = 0;
            Timers().Schedule(moduleState());
        }
    }

    LRESULT OnDestroy(WPARAM, LPARAM) {
        Timers().Remove(moduleState(), handle());
        return 0;
    }

    int OnCreateBlock() override {
        if (server_.Create("", CDSRV::WS_CHILD | CDSRV::WS_VISIBLE, {}, this, kServerControlId)) {
            serverEvents_.Listen(server_, kServerControlId);
            server_.Connect();
        }
        ServerTimeRecord record;
        record.window = handle();
        record.period = period_;
        record.server = &server_;
        Timers().Add(moduleState(), record);
        return 0;
    }

    // From the library's server poll thread: the pacer runs the pass for every timer.
    LRESULT OnTick(WPARAM wParam, LPARAM) {
        if (static_cast<HWND>(wParam) != handle() || !Timers().IsPacer(handle())) return 0;
        Timers().Pass(moduleState(), [](const ServerTimeRecord& r) {
            orv::win::PostMessage(r.window, WM_ORV_SOFT_TIMER, 0, static_cast<LPARAM>(r.ticks));
        });
        return 0;
    }

    // A period has elapsed; lParam counts the periods since the last re-synchronisation.
    LRESULT OnSoftTimer(WPARAM, LPARAM lParam) {
        if (status_ == 0) return 0;
        const float time = period_ * static_cast<float>(static_cast<std::int32_t>(lParam));
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const std::string date = DateText(dateFormat_, local) + sHelpString;
        const bool send = Running();
        Record(kSync, 1);
        if (send) Send(kSync, 1);
        Record(kTime, time);
        if (send) Send(kTime, time);
        Record(kDate, date, date);
        if (send) Send(kDate, date);
        return 0;
    }

    std::int32_t status_ = 0;  // 0 off, anything else on
    float period_ = 1.0f;      // seconds
    std::string dateFormat_ = "ДД.ММ.ГГ - ЧЧ:ММ:СС";
    // Events 2, 3 and 4 of the Server control: the server's time base changed.
    orv::logic::ServerControlEvents serverEvents_{[this](orv::com::DispId id) {
        if (id >= 2 && id <= 4) Resynchronise();
    }};
    CDSRV server_;  // after its sink: closed (and the sink let go) first
};

ORV_BEGIN_MESSAGE_MAP(COrvTimerCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_DESTROY, &COrvTimerCtrl::OnDestroy)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvTimerCtrl::OnTick)
ORV_ON_MESSAGE(WM_ORV_SOFT_TIMER, &COrvTimerCtrl::OnSoftTimer)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvTimerCtrl, CLogicBlock)
ORV_ON(kSwitch, OnSwitch)
ORV_ON(kPeriod, OnPeriod)
ORV_DISP_PROPERTY_EX(2, "status", Getstatus, Setstatus)
ORV_DISP_PROPERTY_EX(3, "timer", Gettimer, Settimer)
ORV_DISP_MEMBER(4, "DateFormat", dateFormat_, nullptr)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTimerCtrl)
