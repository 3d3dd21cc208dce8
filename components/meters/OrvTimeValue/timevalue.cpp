// The instantaneous value: the sample of a channel at a requested time. A
// time the channel has reached is answered at once; one at most TimeWait
// ahead is answered by a timer once the channel got there (up to ten tries,
// d/2 apart, then 0), while the window's thread goes on; one further ahead
// gives 0 at once. TimeWait is bounded to 10 s.
#include <algorithm>
#include <cmath>

#include "components/meters/common/reader.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channel arrives as its name; the value 0xFFFF with it names none.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Имя канала", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kTime{{.id = 2, .name = "Время", .comment = "Время сервера"}};
constexpr orv::kit::Out<float> kValue{
    {.id = 3, .name = "Число(Yn)", .comment = "На выходе получаем значение", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kTime, &kValue};
constexpr orv::kit::Shape kShape{.displayName = "Мгновенное значение", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 52, .version = 0x10000, .managerPin = false,
                                 .serverClient = true, .layout = kPins};

constexpr std::uintptr_t kWaitTimer = 1;
constexpr int kTries = 10;
constexpr float kLongestWait = 10.0f;

struct COrvTimeValueCtrl : CServerReader {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()
    COrvTimeValueCtrl() : CServerReader(kShape, true) {}

    void OnChannel(const std::string& text, const orv::kit::Arrival& a) {
        if (a.value != 0xFFFF) orv::meters::BindChannel(*this, text, channel_, nullptr, 0);
    }
    void OnTime(float t) { Request(t); }
    void Request(double t) {
        StopWaiting();
        m_server.NumFileUsed(channel_);
        const double now = m_server.CurrentTime(channel_);
        if (now >= t) {
            Read(t);
            Send(kValue, value_);
            return;
        }
        const double d = t - now;
        if (!(d <= timeWait_)) {
            value_ = 0;
            Send(kValue, value_);
            return;
        }
        requested_ = t;
        tries_ = 0;
        orv::win::SetTimer(handle(), kWaitTimer, static_cast<unsigned>(std::max(1.0, std::trunc(d * 500.0))));
    }
    bool Read(double t) {
        float v = 0;
        if (m_server.GetData(channel_, 0, t, 1, &v) != 0) return false;
        value_ = v;
        return true;
    }
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kWaitTimer) {
            m_server.NumFileUsed(channel_);
            m_server.CurrentTime(channel_);
            if (Read(requested_)) {
                StopWaiting();
                Send(kValue, value_);
            } else if (++tries_ >= kTries) {
                StopWaiting();
                value_ = 0;
                Send(kValue, value_);
            }
            return 0;
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }
    void StopWaiting() { orv::win::KillTimer(handle(), kWaitTimer); }
    void OnTick() override { m_server.NumFileUsed(channel_); }
    void OnClose(std::uint32_t saveOption) override {
        StopWaiting();
        CServerReader::OnClose(saveOption);
    }

    float GetTimeWait() { return static_cast<float>(timeWait_); }
    void SetTimeWait(float v) {
        if (!(v > 0)) return;
        timeWait_ = std::min(v, kLongestWait);
        SetModifiedFlag();
    }

    std::int32_t channel_ = 0;
    double requested_ = 0;
    float value_ = 0;
    double timeWait_ = 0.2;
    int tries_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvTimeValueCtrl, CServerReader)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvTimeValueCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvTimeValueCtrl, CServerReader)
ORV_ON(kChannel, OnChannel)
ORV_ON(kTime, OnTime)
ORV_DISP_PROPERTY_EX(1, "TimeWait", GetTimeWait, SetTimeWait)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTimeValueCtrl)
