// The peak detector: after a trigger time on its pin, the largest and the
// smallest sample of one data-server channel in a window that starts a delay
// after the trigger and lasts an interval, each with its time.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/detectors/common/detector.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::PinSpec Input(int id, std::string_view name, std::string_view comment, float y, PinType type,
                                  ValueType value) {
    return {.id = id, .name = name, .comment = comment, .x = 0.0f, .y = y, .direction = PIN_INPUT, .type = type,
            .value = value};
}
constexpr orv::kit::PinSpec Output(int id, std::string_view name, std::string_view comment, float y) {
    return {.id = id, .name = name, .comment = comment, .x = 1.0f, .y = y, .direction = PIN_OUTPUT,
            .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true};
}
constexpr orv::kit::PinSpec kPins[] = {
    Input(1, "Канал", "Имя канала", 0.2f, IN_POLYSIGNAL, VALUE_INT),
    Input(2, "Время", "Время сервера", 0.4f, IN_SIGNAL, VALUE_FLOAT),
    Input(3, "Задержка", "Задержка поиска пикового значения", 0.6f, IN_SIGNAL, VALUE_FLOAT),
    Input(4, "Интервал", "Интервал поиска пикового значения", 0.8f, IN_SIGNAL, VALUE_FLOAT),
    Output(5, "Минимум", "На выходе получаем минимальное пиковое значение", 0.2f),
    Output(6, "Максимум", "На выходе получаем максимальное пиковое значение", 0.6f),
    Output(7, "t мин.", "Время минимального пикового значения", 0.4f),
    Output(8, "t макс.", "Время максимального пикового значения", 0.8f)};
constexpr orv::kit::Shape kShape{.displayName = "Пиковый обнаружитель",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 80,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .serverClient = true};
constexpr int kServerId = 1701;
constexpr std::int32_t kNoChannelText = 0xFFFF;
// The most samples one window reads.
constexpr int kMostSamples = 500000;
constexpr int kReportMaximum = 1, kReportMinimum = 2;

}  // namespace

class COrvPeakCtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPeakCtrl() : CDetectorBase(kShape, kServerId) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    orv::com::VariantBool GetMaximum() { return orv::com::toVariantBool((mode_ & kReportMaximum) != 0); }
    void SetMaximum(orv::com::VariantBool on) { SetMode(kReportMaximum, on); }
    orv::com::VariantBool GetMinimum() { return orv::com::toVariantBool((mode_ & kReportMinimum) != 0); }
    void SetMinimum(orv::com::VariantBool on) { SetMode(kReportMinimum, on); }

    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        RegisterTickWindow(moduleState(), handle());
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && value != kNoChannelText) {
            const int position = BindChannel(text);
            if (position >= 0) channel_ = position;
        }
        if (pinId == 2) Search(AsFloat(value, valueType, text));
        if (pinId == 3) delay_ = AsFloat(value, valueType, text);
        if (pinId == 4) interval_ = AsFloat(value, valueType, text);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t decade_ = 0;
    std::int32_t mode_ = kReportMaximum | kReportMinimum;
    float delay_ = 0.0f;
    float interval_ = 0.1f;

protected:
    void OnClose(std::uint32_t saveOption) override {
        UnregisterTickWindow(moduleState(), handle());
        CDetectorBase::OnClose(saveOption);
    }
    // It shows nothing of its own.
    void OnDraw(QPainter&) override {}

private:
    void SetMode(int bit, orv::com::VariantBool on) {
        mode_ = orv::com::fromVariantBool(on) ? (mode_ | bit) : (mode_ & ~bit);
        SetModifiedFlag();
    }

    // The window after the trigger t0, read and searched. Nothing goes out
    // when the window is empty, the interval is no length, or the read fails.
    void Search(float t0) {
        if (!m_server.GetSafeHwnd() || !(interval_ > 0.0f) || !std::isfinite(interval_) || !std::isfinite(delay_) ||
            !std::isfinite(t0))
            return;
        const double now = m_server.CurrentTime(channel_);
        const double rate = static_cast<double>(m_server.Frequency(channel_)) / std::pow(10.0, std::clamp(decade_, 0, 4));
        const double begin = static_cast<double>(delay_) + t0;
        const double whole = begin + interval_;
        double count = 0.0, end = 0.0;
        if (whole < now) {
            count = rate * interval_;
            end = whole;
        } else {
            count = rate * (now - t0 - delay_);
            end = now;
        }
        if (!(count >= 1.0)) return;
        const int n = static_cast<int>(std::min(count, double(kMostSamples)));
        samples_.assign(static_cast<std::size_t>(n), 0.0f);
        if (m_server.GetData(channel_, std::clamp(decade_, 0, 4), end, n, samples_.data()) != 0) return;
        // A window longer than one read: its newest samples, timed where they lie.
        const bool cut = count > double(kMostSamples);
        const float span = cut ? static_cast<float>(n / rate) : interval_;
        const float start = static_cast<float>(cut ? end - n / rate : begin);
        float maximum = samples_[0], minimum = samples_[0];
        float maxTime = start, minTime = start;
        for (int i = 0; i < n; ++i) {
            const float v = samples_[std::size_t(i)];
            const float at = start + static_cast<float>(i) * span / static_cast<float>(n);
            if (v > maximum) {
                maximum = v;
                maxTime = at;
            }
            if (v < minimum) {
                minimum = v;
                minTime = at;
            }
        }
        if (mode_ & kReportMinimum) {
            SendFloat(5, minimum);
            SendFloat(7, minTime);
        }
        if (mode_ & kReportMaximum) {
            SendFloat(6, maximum);
            SendFloat(8, maxTime);
        }
    }

    LRESULT OnServerTick(WPARAM window, LPARAM) {
        if (window == handle() && m_server.GetSafeHwnd()) m_server.NumFileUsed(channel_);
        return 0;
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        if (const auto chosen = ChooseDecade(m_server.Frequency(channel_), decade_)) decade_ = *chosen;
        return 1;
    }

    int channel_ = 0;
    std::vector<float> samples_;
};

ORV_BEGIN_MESSAGE_MAP(COrvPeakCtrl, CDetectorBase)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvPeakCtrl::OnEditSettings)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvPeakCtrl::OnServerTick)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPeakCtrl, CDetectorBase)
ORV_DISP_PROPERTY_EX(1, "Maximum", GetMaximum, SetMaximum)
ORV_DISP_PROPERTY_EX(2, "Minimum", GetMinimum, SetMinimum)
ORV_PERSISTED(decade_, "Декада", 0, .since = 0x10000)
ORV_PERSISTED(mode_, "Обнаружение", 3, .since = 0x10000)
ORV_PROPERTY(3, "Delay", delay_, "Задержка", 0.0f, .since = 0x10000)
ORV_PROPERTY(4, "Interval", interval_, "Интервал", 0.1f, .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPeakCtrl)
