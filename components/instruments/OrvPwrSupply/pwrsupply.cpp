// The MCA 750-3000 supply on a serial line at 9600 baud: its output switch,
// voltage limit and current limit (set in mA, sent in A), and the measured
// voltage and current read back by selecting each in turn ("N0", "N1") and
// asking for it ("?"). The start sequence runs in the run switch itself; the
// poll passes go on whether answers come or not (there is no reply
// watchdog), and each block that arrives while an answer is expected is one
// whole answer, marked "VN" (voltage, pin 4) or "AN" (current, pin 5). The
// run itself is the instruments' SerialRunCycle.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "components/instruments/common/fixedtext.h"
#include "components/instruments/common/serialmeter.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::instruments::Step;
using orv::instruments::Steps;

namespace {

// A switch: any value but 0 is on, whatever its type.
constexpr orv::kit::In<float> kPower{
    {.id = 1, .name = "Вкл/выкл", .comment = "Включение", .y = 0.75f, .type = IN_BOOL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kVoltageLimit{
    {.id = 2, .name = "U", .comment = "Ограничение по напряжению канала", .y = 0.25f}};
constexpr orv::kit::In<float> kCurrentLimit{{.id = 3, .name = "I", .comment = "Ограничение по току канала", .y = 0.5f}};
constexpr orv::kit::Out<float> kMeasuredVoltage{
    {.id = 4, .name = "Напр.", .comment = "Текущее значение напряжения по каналу", .y = 1.0f / 3, .multiLink = true,
     .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuredCurrent{
    {.id = 5, .name = "Ток", .comment = "Текущее значение по току по каналу", .y = 2.0f / 3, .multiLink = true,
     .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPower, &kVoltageLimit, &kCurrentLimit, &kMeasuredVoltage,
                                                &kMeasuredCurrent};
constexpr orv::kit::Shape kShape{.displayName = "Источник питания MCA 750-3000",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 80,
                                 .version = 0x10000,
                                 .serverClient = true,
                                 .layout = kPins};

constexpr std::int32_t kBaudRate = 9600;
constexpr int kStepMs = 100;
// One poll pass: the voltage selected and asked for, then the current; an
// answer is taken only while its question waits.
const Steps kPass{{"N0\n", kStepMs, false}, {"?\n", kStepMs, true}, {"N1\n", kStepMs, false}, {"?\n", kStepMs, true}};

// What each command sets: a newer one takes the place of one of its kind still waiting.
enum : std::uint32_t { kOutput = 1, kVolt = 2, kCurr = 4 };

// The number an answer gives after its marker: white space skipped, a finite
// float; nothing when there is none.
std::optional<float> NumberAfter(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

}  // namespace

class COrvPwrSupplyCtrl : public CSerialMeter {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPwrSupplyCtrl()
        : CSerialMeter(kShape, "=\n",
                       {.settleMs = 0,
                        .startOnCaller = true,
                        .pass = kPass,
                        .watchdog = false,
                        .replies = orv::instruments::ReplyForm::Messages},
                       kBaudRate) {
        cycle_.onReply = [this](std::string_view answer) {
            OnAnswer(answer);
            return true;
        };
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins: taken only while running; a value that is no number changes nothing ----
    void OnPower(float v) {
        if (cycle_.Running() && !std::isnan(v)) SetPowerValue(v != 0.0f);
    }
    void OnVoltageLimit(float v) {
        if (cycle_.Running()) SetVoltValue(v);
    }
    void OnCurrentLimit(float v) {
        if (cycle_.Running()) SetCurrValue(v);
    }

    // ---- properties ----
    orv::com::VariantBool GetPower() { return orv::com::toVariantBool(power_); }
    // Goes out at once while running, else right after the next start sequence.
    void SetPower(orv::com::VariantBool v) {
        SetPowerValue(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }
    float GetVolt() { return volt_; }
    void SetVolt(float v) {
        SetVoltValue(v);
        SetModifiedFlag();
    }
    float GetCurr() { return curr_; }
    void SetCurr(float v) {
        SetCurrValue(v);
        SetModifiedFlag();
    }

private:
    void SetPowerValue(bool on) {
        power_ = on;
        cycle_.Queue({{on ? "f1\n" : "f0\n", 0}}, kOutput);
    }
    void SetVoltValue(float v) {
        if (!std::isfinite(v)) return;
        volt_ = v;
        if (cycle_.Running()) cycle_.Queue({{VoltCommand(), 0}}, kVolt);
    }
    void SetCurrValue(float v) {
        if (!std::isfinite(v)) return;
        curr_ = v;
        if (cycle_.Running()) cycle_.Queue({{CurrCommand(), 0}}, kCurr);
    }
    std::string VoltCommand() const { return "u" + FixedText(volt_, 6) + "\n"; }
    // The limit is kept in mA; the supply takes A.
    std::string CurrCommand() const { return "i" + FixedText(static_cast<double>(curr_) / 1000.0, 6) + "\n"; }

    // The reader first, then (its pause in place of a write) the supply's identity and both limits.
    Steps StartSteps() const override {
        return {{"", kStepMs}, {"*IDN?\n", 2 * kStepMs}, {VoltCommand(), kStepMs}, {CurrCommand(), kStepMs}};
    }

    // A whole answer: the voltage after "VN", else the current after "AN";
    // one without its marker or its number sends nothing.
    void OnAnswer(std::string_view answer) {
        if (const auto at = answer.find("VN"); at != std::string_view::npos) {
            if (const auto v = NumberAfter(answer.substr(at + 2))) Send(kMeasuredVoltage, *v);
        } else if (const auto an = answer.find("AN"); an != std::string_view::npos) {
            if (const auto v = NumberAfter(answer.substr(an + 2))) Send(kMeasuredCurrent, *v);
        }
    }

    bool power_ = false;
    float volt_ = 0.0f;
    float curr_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(COrvPwrSupplyCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERIAL_DATA, &COrvPwrSupplyCtrl::OnSerialData)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPwrSupplyCtrl, COrvBasicOle)
ORV_ON(kPower, OnPower)
ORV_ON(kVoltageLimit, OnVoltageLimit)
ORV_ON(kCurrentLimit, OnCurrentLimit)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "Power", GetPower, SetPower)
ORV_DISP_PROPERTY_EX(2, "Volt", GetVolt, SetVolt)
ORV_DISP_PROPERTY_EX(3, "Curr", GetCurr, SetCurr)
ORV_DISP_PROPERTY_EX(6, "PortNumber", GetPortNumber, SetPortNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPwrSupplyCtrl)
