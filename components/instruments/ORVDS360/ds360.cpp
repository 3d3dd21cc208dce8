// The DS360 generator on a serial line: at the start of a run it sets the
// function, frequency, level, offset and output; during the run each changed
// setting goes out as a command between the status queries; at the end the
// output is switched off and the port closed (LineRunCycle).
#include <cmath>
#include <cstdint>
#include <string>

#include "components/instruments/common/linedriver.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kFrequency{
    {.id = 1, .name = "Частота", .comment = "Частота генерируемого сигнала, Гц", .y = 0.2f}};
constexpr orv::kit::In<float> kAmplitude{
    {.id = 2, .name = "Уровень", .comment = "Уровень генерируемого сигнала, В", .y = 0.4f}};
constexpr orv::kit::In<float> kOffset{
    {.id = 3, .name = "Смещен.", .comment = "Смещение нуля генерируемого сигнала, В", .y = 0.6f}};
// A switch: any value but 0 is on, whatever its type.
constexpr orv::kit::In<float> kOutput{{.id = 4, .name = "Вкл/выкл", .comment = "Состояние работы генератора",
                                       .y = 0.8f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFrequency, &kAmplitude, &kOffset, &kOutput};
constexpr orv::kit::Shape kShape{.displayName = "Генератор DS360",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 84,
                                 .version = 0x10000,
                                 .layout = kPins};

// What each command sets (queued commands of one kind replace each other).
enum : std::uint32_t { kFunc = 1, kFreq = 2, kAmpl = 4, kOffs = 8, kOute = 16 };

constexpr float kMinFrequency = 0.001f;
constexpr float kMaxFrequency = 200000.0f;
const char* const kSine = "Синус";
const char* const kSquare = "Меандр";

}  // namespace

class CORVDS360Ctrl : public CLineDriver {
    ORV_DECLARE_MEMBERS()

public:
    CORVDS360Ctrl() : CLineDriver(kShape, {.query = "STAT?\n", .stop = "OUTE 0\n"}, "\r\n", 19200) {
        // Any line ends the wait for a status reply; its content is not used.
        m_reply = m_line.LineReceived.connect([this](const std::string&) {
            if (m_cycle.Awaiting()) m_cycle.ReplyComplete();
            return 0;
        });
    }
    ~CORVDS360Ctrl() override { m_cycle.Shutdown(); }

    // ---- pins: a value that is no number changes nothing ----
    void OnFrequency(float v) {
        if (std::isfinite(v)) SetFrequencyValue(v);
    }
    void OnAmplitude(float v) {
        if (std::isfinite(v)) SetAmplitudeValue(v);
    }
    void OnOffset(float v) {
        if (std::isfinite(v)) SetOffsetValue(v);
    }
    void OnOutput(float v) {
        if (!std::isnan(v)) SetOutputValue(v != 0.0f);
    }

    // ---- properties ----
    std::string GetSignalType() { return m_signalType == 1 ? kSquare : kSine; }
    void SetSignalType(const std::string& text) {
        // Exactly the sine's name is the sine; any other text the square wave.
        m_signalType = text == kSine ? 0 : 1;
        Queue(kFunc, "FUNC " + std::to_string(m_signalType) + "\n");
        SetModifiedFlag();
    }
    float GetFrequency() { return m_frequency; }
    void SetFrequency(float v) {
        if (std::isfinite(v)) SetFrequencyValue(v);
        SetModifiedFlag();
    }
    float GetAmplitude() { return m_amplitude; }
    void SetAmplitude(float v) {
        if (std::isfinite(v)) SetAmplitudeValue(v);
        SetModifiedFlag();
    }
    float GetOffset() { return m_offset; }
    void SetOffset(float v) {
        if (std::isfinite(v)) SetOffsetValue(v);
        SetModifiedFlag();
    }
    orv::com::VariantBool GetOutputStatus() { return orv::com::toVariantBool(m_outputOn); }
    void SetOutputStatus(orv::com::VariantBool v) {
        SetOutputValue(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

private:
    void SetFrequencyValue(float v) {
        m_frequency = v < kMinFrequency ? kMinFrequency : (v > kMaxFrequency ? kMaxFrequency : v);
        Queue(kFreq, "FREQ " + FixedText(m_frequency, 3) + "\n");
    }
    void SetAmplitudeValue(float v) {
        m_amplitude = v < 0.0f ? 0.0f : v;
        Queue(kAmpl, "AMPL " + FixedText(m_amplitude, 6) + "VR\n");
    }
    void SetOffsetValue(float v) {
        m_offset = v;
        Queue(kOffs, "OFFS " + FixedText(m_offset, 5) + "\n");
    }
    void SetOutputValue(bool on) {
        m_outputOn = on;
        Queue(kOute, std::string("OUTE ") + (on ? "1" : "0") + "\n");
    }
    std::string StartLine() const override {
        return "*RST;*CLS;FUNC " + std::to_string(m_signalType) + ";FREQ " + FixedText(m_frequency, 3) + ";AMPL " +
               FixedText(m_amplitude, 6) + "VR;OFFS " + FixedText(m_offset, 5) + ";OUTE " +
               (m_outputOn ? "1" : "0") + "\n";
    }
    boost::signals2::scoped_connection m_reply;
    std::int32_t m_signalType = 0;
    float m_frequency = 1000.0f;
    float m_amplitude = 1.0f;
    float m_offset = 0.0f;
    bool m_outputOn = false;
};

ORV_BEGIN_MEMBERS(CORVDS360Ctrl, COrvBasicOle)
ORV_ON(kFrequency, OnFrequency)
ORV_ON(kAmplitude, OnAmplitude)
ORV_ON(kOffset, OnOffset)
ORV_ON(kOutput, OnOutput)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "BaudRate", GetBaudRate, SetBaudRate)
ORV_DISP_PROPERTY_EX(3, "SignalType", GetSignalType, SetSignalType)
ORV_DISP_PROPERTY_EX(4, "Frequency", GetFrequency, SetFrequency)
ORV_DISP_PROPERTY_EX(5, "Amplitude", GetAmplitude, SetAmplitude)
ORV_DISP_PROPERTY_EX(6, "Offset", GetOffset, SetOffset)
ORV_DISP_PROPERTY_EX(7, "OutputStatus", GetOutputStatus, SetOutputStatus)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDS360Ctrl)
