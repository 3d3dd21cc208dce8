// The time-range array: whenever a time arrives, the samples of the chosen
// data-server channel over the last interval up to that time go out as the Y
// array, with their time stamps as the X array. It reads the data server
// through a Server control of its own; the library's server poll thread keeps
// that control's connection alive.

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"
#include "framework/ticks.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// The channel's name comes as the text of the value, whatever its type; the
// value's own 32 bits 0xFFFF clear the choice.
constexpr orv::kit::In<orv::kit::Any> kChannel{
    {.id = 1, .name = "Канал", .comment = "Имя канала", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kTime{{.id = 2, .name = "Время(c)", .comment = "Время сервера"}};
constexpr orv::kit::In<float> kInterval{{.id = 3, .name = "Диап (c)", .comment = "Значение диапазона"}};
// Declared with the float value type, as it always was; it sends float arrays.
constexpr orv::kit::Out<orv::kit::Floats> kY{{.id = 4,
                                              .name = "{ Y }",
                                              .comment = "На выходе получаем диапазон значений",
                                              .value = VALUE_FLOAT,
                                              .multiLink = true,
                                              .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kX{
    {.id = 5, .name = "{ X }", .comment = "Размерность массива", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kTime, &kInterval, &kY, &kX};
constexpr orv::kit::Shape kShape{.displayName = "Диапазон значений", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 68, .version = 0x30000, .managerPin = false,
                                 .serverClient = true, .layout = kPins};

constexpr std::int32_t kMaxSamples = 500000;
constexpr int kDecades = 5;

}  // namespace

class COrvTimeArrayCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvTimeArrayCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // The rate of the server's channel 0 and its decimations, "%.3f" each.
    std::string FrequencyText(int decade) {
        const float f = server_.Frequency(0);
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(f / std::pow(10.0f, float(decade))));
        return text;
    }
    std::string GetFreqRange() {
        if (decade_ < 0 || decade_ >= kDecades) throw std::invalid_argument("FreqRange");
        return FrequencyText(decade_);
    }
    void SetFreqRange(const std::string& text) {
        decade_ = 0;
        for (int d = 0; d < kDecades; ++d)
            if (FrequencyText(d) == text) {
                decade_ = d;
                break;
            }
        SetModifiedFlag();
    }

    int OnCreateBlock() override {
        SetStandardSize(180, 68, 0, 0, true);
        CreateServerControl(server_, this);
        y_.Acquire(*this);
        x_.Acquire(*this);
        // The tick only asks the server after the channel: it comes with the run.
        RegisterTickWindowWhileRunning(moduleState(), handle(), Running());
        return 0;
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        TickWhileRunning(moduleState(), handle(), Running());
        return r;
    }
    void OnClose(std::uint32_t saveOption) override {
        if (server_.GetSafeHwnd()) server_.Disconnect();
        UnregisterTickWindow(moduleState(), handle());
        COrvBasicOle::OnClose(saveOption);
    }

    void OnChannel(const orv::kit::Arrival& a) {
        if (!a.array) Select(a.text(), a.value);
    }
    void OnTime(float v) {
        if (!Running() || selected_ < 0 || std::size_t(selected_) >= m_inChannels.size()) return;
        const double t = v;
        last_ = t;
        const double now = server_.CurrentTime(selected_);
        Read(now < t ? now : t);
    }
    void OnInterval(float v) { interval_ = v; }

    LRESULT OnTick(WPARAM window, LPARAM) {
        if (static_cast<orv::win::HWND>(window) == handle()) server_.NumFileUsed(selected_ < 0 ? 0 : selected_);
        return 0;
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) { return 1; }

private:
    // The last channel of the list named as the first name of the text.
    void Select(const std::string& text, std::int32_t value) {
        selected_ = -1;
        if (value == 0xFFFF) return;
        ParseChannelNames(text, 0);
        if (m_tempChannels.empty()) return;
        const std::string& name = m_tempChannels.front().name;
        for (std::size_t i = 0; i < m_inChannels.size(); ++i)
            if (m_inChannels[i].name == name) selected_ = static_cast<std::int32_t>(i);
    }

    // The samples of the interval ending at t; nothing when the server has no
    // rate for the channel or the read fails, so no old buffer goes out as new.
    void Read(double t) {
        const float rate = server_.Frequency(selected_);
        if (!(rate > 0)) return;
        const float factor = std::pow(10.0f, static_cast<float>(decade_));
        const float wanted = interval_ * rate / factor;
        if (!(wanted >= 1)) return;
        const std::int32_t size = wanted >= kMaxSamples ? kMaxSamples : static_cast<std::int32_t>(wanted);
        if (server_.GetData(selected_, decade_, t, size, y_.Data()) != 0) return;
        Send(kY, orv::kit::Floats(y_.Data(), static_cast<std::size_t>(size)));
        if (!Linked(kX)) return;
        float* x = x_.Data();
        const float start = static_cast<float>(t) - interval_, step = factor / rate;
        for (std::int32_t i = 0; i < size; ++i) x[i] = start + static_cast<float>(i) * step;
        Send(kX, orv::kit::Floats(x, static_cast<std::size_t>(size)));
    }

    std::int32_t selected_ = -1;
    float interval_ = 1.0f;
    std::int32_t decade_ = 0;
    double last_ = 0;
    CDSRV server_;
    SharedFloats y_, x_;
};

ORV_BEGIN_MESSAGE_MAP(COrvTimeArrayCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvTimeArrayCtrl::OnTick)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvTimeArrayCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvTimeArrayCtrl, COrvBasicOle)
ORV_ON(kChannel, OnChannel)
ORV_ON(kTime, OnTime)
ORV_ON(kInterval, OnInterval)
ORV_PROP(1, "Interval", interval_, "Значение диапазона", .since = 0x10000)
ORV_KEPT(decade_, "Декада", .since = 0x10001)
ORV_DISP_PROPERTY_EX(2, "FreqRange", GetFreqRange, SetFreqRange)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTimeArrayCtrl)
