// The PSH-3610 power supply on a serial line: at the start of a run it sets
// channel 1's protection, voltage, current and output; during the run each
// changed setting goes out between the polls, and each poll's seven answers
// give the measured voltage and current, which go out on pins 4 and 5 from
// the window's thread. At the end the output is switched off (LineRunCycle).
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/instruments/common/linedriver.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kVoltage{
    {.id = 1, .name = "Вых. напр.", .comment = "Значение выходного напряжения источника питания, В", .y = 0.25f}};
constexpr orv::kit::In<float> kCurrent{
    {.id = 2, .name = "Вых. ток", .comment = "Значение выходного тока источника питания, А", .y = 0.5f}};
// A switch: any value but 0 is on, whatever its type.
constexpr orv::kit::In<float> kOutput{{.id = 3, .name = "Вкл/выкл", .comment = "Состояние работы источника питания",
                                       .y = 0.75f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<float> kMeasuredVoltage{
    {.id = 4, .name = "Тек. напр.", .comment = "Текущее значение выходного напряжения источника питания",
     .y = 1.0f / 3, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuredCurrent{
    {.id = 5, .name = "Тек. ток", .comment = "Текущее значение выходного тока источника питания", .y = 2.0f / 3,
     .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kVoltage, &kCurrent, &kOutput, &kMeasuredVoltage,
                                                &kMeasuredCurrent};
constexpr orv::kit::Shape kShape{.displayName = "Источник питания PSH-3610",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x10000,
                                 .layout = kPins};

// What each command sets (a queued command is replaced by one that sets all it sets).
enum : std::uint32_t { kVolt = 1, kCurr = 2, kOvp = 4, kOcp = 8, kOutp = 16 };

// A measured value the reader hands to the window's thread: which (0 the
// voltage, 1 the current) in wParam, the float's bits in lParam.
constexpr orv::win::UINT kMeasuredMessage = orv::win::WM_USER + 0x2B1;

constexpr float kMinOvp = 1.0f;
constexpr float kMaxOvp = 38.0f;
constexpr float kMaxCurrent = 10.0f;
// The answers to one poll: measured voltage, measured current, current and
// voltage settings, over-current protection, over-voltage level, output.
constexpr int kAnswers = 7;

// A decimal number as the supply answers one (spaces around it allowed);
// nothing for anything else.
bool ParseAnswer(std::string_view text, float& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    out = static_cast<float>(v);
    return true;
}

std::string OnOff(bool on) { return on ? "1" : "0"; }

}  // namespace

class COrvPSH3610Ctrl : public CLineDriver {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPSH3610Ctrl()
        : CLineDriver(kShape,
                      {.query = ":chan1:meas:volt?;:chan1:meas:curr?;:chan1:curr?;:chan1:volt?;"
                                ":chan1:prot:curr?;:chan1:prot:volt?;:outp:stat?\n",
                       .stop = ":outp:stat 0\n"},
                      "\n", 9600) {
        m_reply = m_line.LineReceived.connect([this](const std::string& line) {
            OnAnswer(line);
            return 0;
        });
        // The count of answers starts again with every poll loop, at the end of
        // a run and when the watchdog gave up on a reply: a reply cut short
        // never shifts the next one's lines.
        m_cycle.OnReset = [this] { m_answer = 0; };
    }
    ~COrvPSH3610Ctrl() override { m_cycle.Shutdown(); }

    int OnCreateBlock() override {
        m_window = handle();
        return 0;
    }
    // ---- pins: a value that is no number changes nothing ----
    void OnVoltage(float v) {
        if (std::isfinite(v)) SetVoltageValue(v);
    }
    void OnCurrent(float v) {
        if (std::isfinite(v)) SetCurrentValue(v);
    }
    void OnOutput(float v) {
        if (!std::isnan(v)) SetOutputValue(v != 0.0f);
    }
    // Outputs take nothing.

    // ---- properties ----
    float GetVoltage() { return m_voltage; }
    void SetVoltage(float v) {
        if (std::isfinite(v)) SetVoltageValue(v);
        SetModifiedFlag();
    }
    float GetCurrent() { return m_current; }
    void SetCurrent(float v) {
        if (std::isfinite(v)) SetCurrentValue(v);
        SetModifiedFlag();
    }
    float GetOVPValue() { return m_ovp; }
    void SetOVPValue(float v) {
        if (std::isfinite(v)) {
            m_ovp = v < kMinOvp ? kMinOvp : (v > kMaxOvp ? kMaxOvp : v);
            if (m_ovp < m_voltage + 1.0f) {
                m_voltage = m_ovp - 1.0f;
                Queue(kVolt | kOvp,
                      ":chan1:volt " + FixedText(m_voltage, 2) + ";:chan1:prot:volt " + FixedText(m_ovp, 2) + "\n");
            } else {
                Queue(kOvp, ":chan1:prot:volt " + FixedText(m_ovp, 2) + "\n");
            }
        }
        SetModifiedFlag();
    }
    orv::com::VariantBool GetOCPStatus() { return orv::com::toVariantBool(m_ocpOn); }
    void SetOCPStatus(orv::com::VariantBool v) {
        m_ocpOn = orv::com::fromVariantBool(v);
        Queue(kOcp, ":chan1:prot:curr " + OnOff(m_ocpOn) + "\n");
        SetModifiedFlag();
    }
    orv::com::VariantBool GetOutputStatus() { return orv::com::toVariantBool(m_outputOn); }
    void SetOutputStatus(orv::com::VariantBool v) {
        SetOutputValue(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

private:
    void SetVoltageValue(float v) {
        const float top = m_ovp - 1.0f;
        m_voltage = v < 0.0f ? 0.0f : (v > top ? top : v);
        Queue(kVolt, ":chan1:volt " + FixedText(m_voltage, 2) + "\n");
    }
    void SetCurrentValue(float v) {
        m_current = v < 0.0f ? 0.0f : (v > kMaxCurrent ? kMaxCurrent : v);
        Queue(kCurr, ":chan1:curr " + FixedText(m_current, 2) + "\n");
    }
    void SetOutputValue(bool on) {
        m_outputOn = on;
        Queue(kOutp, ":outp:stat " + OnOff(on) + "\n");
    }
    std::string StartLine() const override {
        return "*rst;*cls;:chan1:prot:volt " + FixedText(m_ovp, 2) + ";:chan1:prot:curr " + OnOff(m_ocpOn) +
               ";:chan1:volt " + FixedText(m_voltage, 2) + ";:chan1:curr " + FixedText(m_current, 2) +
               ";:outp:stat " + OnOff(m_outputOn) + "\n";
    }

    // One answer to the poll, on the port's thread. Its place in the reply
    // says what it is; the seventh ends the reply.
    void OnAnswer(const std::string& line) {
        if (!m_cycle.Awaiting()) return;
        const int n = m_answer.fetch_add(1);
        if (n < 2) {
            float v = 0;
            if (ParseAnswer(line, v))
                orv::win::PostMessage(m_window, kMeasuredMessage, static_cast<orv::win::WPARAM>(n),
                                      static_cast<orv::win::LPARAM>(static_cast<std::uint32_t>(FloatBits(v))));
        }
        if (n + 1 >= kAnswers) {
            m_answer = 0;
            m_cycle.ReplyComplete();
        }
    }
    // On the window's thread: a measured value goes to its pin.
    LRESULT OnMeasured(WPARAM which, LPARAM bits) {
        if (!m_run) return 0;
        const float v = BitsFloat(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
        if (which == 0) Send(kMeasuredVoltage, v);
        else Send(kMeasuredCurrent, v);
        return 0;
    }
    boost::signals2::scoped_connection m_reply;
    orv::win::HWND m_window = 0;
    std::atomic<int> m_answer{0};
    float m_ovp = 38.0f;
    bool m_ocpOn = false;
    float m_current = 0.0f;
    float m_voltage = 0.0f;
    bool m_outputOn = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvPSH3610Ctrl, COrvBasicOle)
ORV_ON_MESSAGE(kMeasuredMessage, &COrvPSH3610Ctrl::OnMeasured)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPSH3610Ctrl, COrvBasicOle)
ORV_ON(kVoltage, OnVoltage)
ORV_ON(kCurrent, OnCurrent)
ORV_ON(kOutput, OnOutput)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "BaudRate", GetBaudRate, SetBaudRate)
ORV_DISP_PROPERTY_EX(3, "Voltage", GetVoltage, SetVoltage)
ORV_DISP_PROPERTY_EX(4, "Current", GetCurrent, SetCurrent)
ORV_DISP_PROPERTY_EX(5, "OVPValue", GetOVPValue, SetOVPValue)
ORV_DISP_PROPERTY_EX(6, "OCPStatus", GetOCPStatus, SetOCPStatus)
ORV_DISP_PROPERTY_EX(7, "OutputStatus", GetOutputStatus, SetOutputStatus)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPSH3610Ctrl)
