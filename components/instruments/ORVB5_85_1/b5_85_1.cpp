// The B5-85/1 supply on a serial line at 9600 baud, in short checksummed
// frames without line ends: "Y*" takes it into remote control (in the run
// switch itself), a set frame carries voltage and current, "M*" asks for the
// 23-character measurement frame of output voltage, current and temperature
// (pins 3 to 5), found in what arrives by sliding a character at a time until
// its checksum holds, and "N*" gives the supply back at the end of a run. The
// run itself is the instruments' SerialRunCycle.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/instruments/common/serialmeter.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::instruments::Steps;

namespace {

constexpr orv::kit::In<float> kVoltage{
    {.id = 1, .name = "Вых. напр.", .comment = "Значение выходного напряжения источника питания, В", .y = 1.0f / 3}};
constexpr orv::kit::In<float> kCurrent{
    {.id = 2, .name = "Вых. ток", .comment = "Значение выходного тока источника питания, А", .y = 2.0f / 3}};
constexpr orv::kit::Out<float> kMeasuredVoltage{
    {.id = 3, .name = "Тек. напр.", .comment = "Текущее значение выходного напряжения источника питания", .y = 0.25f,
     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuredCurrent{
    {.id = 4, .name = "Тек. ток", .comment = "Текущее значение выходного тока источника питания", .y = 0.5f,
     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kTemperature{
    {.id = 5, .name = "Тек. темп.", .comment = "Текущее значение температуры внутри источника питания", .y = 0.75f,
     .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kVoltage, &kCurrent, &kMeasuredVoltage, &kMeasuredCurrent,
                                                &kTemperature};
constexpr orv::kit::Shape kShape{.displayName = "Источник питания Б5-85/1",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x10000,
                                 .layout = kPins};

constexpr std::int32_t kBaudRate = 9600;
constexpr int kAfterRemoteMs = 100;
constexpr std::size_t kFrameLength = 23;
// The set frame has five digits for each value: 0 to 99.999 V and A.
constexpr float kMaxSetting = 99.999f;
// The one command a run queues: a newer set frame takes the place of one still waiting.
constexpr std::uint32_t kSet = 1;

// The low byte of the sum of the characters' codes.
unsigned Sum8(std::string_view text) {
    unsigned sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    return sum & 0xFFu;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Thousandths of a setting (mV, mA), truncated toward zero: of the value as
// it reads (the shortest text that gives the float back), so that 2.3 V is
// 2300 mV and not 2299 from the float just below 2.3. v is within 0 to 99.999.
int Thousandths(float v) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    if (ec != std::errc()) return 0;
    int whole = 0, fraction = 0, digits = 0;
    bool point = false;
    for (const char* p = text; p != end; ++p) {
        if (*p == '.') {
            point = true;
        } else if (!point) {
            whole = whole * 10 + (*p - '0');
        } else if (digits < 3) {
            fraction = fraction * 10 + (*p - '0');
            ++digits;
        }
    }
    for (; digits < 3; ++digits) fraction *= 10;
    return whole * 1000 + fraction;
}

std::string FiveDigits(int n) {
    std::string text = std::to_string(n);
    return std::string(text.size() < 5 ? 5 - text.size() : 0, '0') + text;
}

// A decimal field of a frame: digits only.
std::optional<int> Field(std::string_view frame, std::size_t at, std::size_t length) {
    int n = 0;
    for (const char c : frame.substr(at, length)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

struct Measurement {
    float voltage, current, temperature;
};

// A measurement frame: its last two characters the checksum of the 21 before
// them in hexadecimal, voltage (mV) at 2, current (mA) at 8, temperature at 14.
std::optional<Measurement> ReadFrame(std::string_view frame) {
    if (frame.size() != kFrameLength) return std::nullopt;
    const int high = HexDigit(frame[21]), low = HexDigit(frame[22]);
    if (high < 0 || low < 0 || static_cast<unsigned>(high * 16 + low) != Sum8(frame.substr(0, 21))) return std::nullopt;
    const auto mv = Field(frame, 2, 5), ma = Field(frame, 8, 5), t = Field(frame, 14, 2);
    if (!mv || !ma || !t) return std::nullopt;
    return Measurement{static_cast<float>(*mv) / 1000.0f, static_cast<float>(*ma) / 1000.0f, static_cast<float>(*t)};
}

}  // namespace

class CORVB5_85_1Ctrl : public CSerialMeter {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVB5_85_1Ctrl()
        : CSerialMeter(kShape, "N*",
                       {.polls = {"M*"},
                        .settleMs = 0,
                        .startOnCaller = true,
                        .replies = orv::instruments::ReplyForm::Frames,
                        .frameLength = kFrameLength},
                       kBaudRate) {
        cycle_.onReply = [this](std::string_view frame) {
            const std::optional<Measurement> m = ReadFrame(frame);
            if (!m) return false;
            Send(kMeasuredVoltage, m->voltage);
            Send(kMeasuredCurrent, m->current);
            Send(kTemperature, m->temperature);
            return true;
        };
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins: a value that is no number changes nothing ----
    void OnVoltage(float v) { SetVoltageValue(v); }
    void OnCurrent(float v) { SetCurrentValue(v); }

    // ---- properties ----
    float GetVoltage() { return voltage_; }
    void SetVoltage(float v) {
        SetVoltageValue(v);
        SetModifiedFlag();
    }
    float GetCurrent() { return current_; }
    void SetCurrent(float v) {
        SetCurrentValue(v);
        SetModifiedFlag();
    }

    // The set frame of the voltage and current, checksum and all.
    std::string SetFrame() const {
        const std::string frame = "s*" + FiveDigits(Thousandths(voltage_)) + "*" + FiveDigits(Thousandths(current_)) + "*";
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const unsigned sum = Sum8(frame);
        return frame + kDigits[sum >> 4] + kDigits[sum & 0xF];
    }

private:
    static float Held(float v) { return v < 0.0f ? 0.0f : (v > kMaxSetting ? kMaxSetting : v); }
    void SetVoltageValue(float v) {
        if (!std::isfinite(v)) return;
        voltage_ = Held(v);
        SendSettings();
    }
    void SetCurrentValue(float v) {
        if (!std::isfinite(v)) return;
        current_ = Held(v);
        SendSettings();
    }
    void SendSettings() {
        if (cycle_.Running()) cycle_.Queue({{SetFrame(), 0}}, kSet);
    }

    // Remote control; the settings go out with the first turn of the poll loop.
    Steps StartSteps() const override { return {{"Y*", kAfterRemoteMs}}; }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        if (wParam != 0) cycle_.Queue({{SetFrame(), 0}}, kSet);
        return CSerialMeter::OnRunModeChanged(wParam, lParam);
    }

    float current_ = 0.0f;
    float voltage_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(CORVB5_85_1Ctrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERIAL_DATA, &CORVB5_85_1Ctrl::OnSerialData)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVB5_85_1Ctrl, COrvBasicOle)
ORV_ON(kVoltage, OnVoltage)
ORV_ON(kCurrent, OnCurrent)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "Voltage", GetVoltage, SetVoltage)
ORV_DISP_PROPERTY_EX(3, "Current", GetCurrent, SetCurrent)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVB5_85_1Ctrl)
