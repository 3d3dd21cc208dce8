// The PPE-3323 two-channel supply on a serial line at 2400 baud: at the start
// of a run one line sets both channels' protection levels, voltages and
// currents, the over-current protection, the output and the logic supply;
// during the run each changed setting goes out between the queries, which
// ask in turn for the output voltage and current of both channels (pins 6 to
// 9) and the status. Replies end in a carriage return. At the end the output
// is switched off. The run itself is the instruments' SerialRunCycle.
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "components/instruments/common/fixedtext.h"
#include "components/instruments/common/serialmeter.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::instruments::Steps;

namespace {

constexpr orv::kit::In<float> kVoltage1{
    {.id = 1, .name = "Вых. напр.1",
     .comment = "Значение выходного напряжения источника питания по первому каналу, В", .y = 1.0f / 6}};
constexpr orv::kit::In<float> kCurrent1{
    {.id = 2, .name = "Вых. ток 1", .comment = "Значение выходного тока источника питания по первому каналу, А",
     .y = 1.0f / 3}};
constexpr orv::kit::In<float> kVoltage2{
    {.id = 3, .name = "Вых. напр.2",
     .comment = "Значение выходного напряжения источника питания по второму каналу, В", .y = 0.5f}};
constexpr orv::kit::In<float> kCurrent2{
    {.id = 4, .name = "Вых. ток 2", .comment = "Значение выходного тока источника питания по второму каналу, А",
     .y = 2.0f / 3}};
// A switch: any value but 0 is on, whatever its type.
constexpr orv::kit::In<float> kOutput{{.id = 5, .name = "Вкл/выкл", .comment = "Состояние работы источника питания",
                                       .y = 5.0f / 6, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<float> kMeasuredVoltage1{
    {.id = 6, .name = "Тек. напр.1",
     .comment = "Текущее значение выходного напряжения источника питания по первому каналу", .y = 0.2f,
     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuredCurrent1{
    {.id = 7, .name = "Тек. ток 1", .comment = "Текущее значение выходного тока источника питания по первому каналу",
     .y = 0.4f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuredVoltage2{
    {.id = 8, .name = "Тек. напр.2",
     .comment = "Текущее значение выходного напряжения источника питания по второму каналу", .y = 0.6f,
     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuredCurrent2{
    {.id = 9, .name = "Тек. ток 2", .comment = "Текущее значение выходного тока источника питания по второму каналу",
     .y = 0.8f, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kVoltage1,         &kCurrent1,         &kVoltage2,
                                                &kCurrent2,         &kOutput,           &kMeasuredVoltage1,
                                                &kMeasuredCurrent1, &kMeasuredVoltage2, &kMeasuredCurrent2};
constexpr orv::kit::Shape kShape{.displayName = "Источник питания PPE-3323",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 100,
                                 .version = 0x10001,
                                 .layout = kPins};

// The queries of a cycle; the answers to the first four go out on pins 6 to 9.
const std::vector<std::string> kQueries{"VOUT1?\n", "IOUT1?\n", "VOUT2?\n", "IOUT2?\n", "STATUS?\n"};
constexpr std::array<const orv::kit::Out<float>*, 4> kMeasured{&kMeasuredVoltage1, &kMeasuredCurrent1,
                                                               &kMeasuredVoltage2, &kMeasuredCurrent2};

constexpr std::int32_t kBaudRate = 2400;
constexpr int kAfterStartMs = 100;
constexpr float kMinOvp = 1.0f;
constexpr float kMaxOvp = 34.0f;
constexpr float kMaxCurrent = 3.0f;
constexpr const char* kLogic3V3 = "3.3 В";
constexpr const char* kLogic5V = "5 В";

// What each command sets: a queued command gives way to a newer one that sets all it sets.
enum : std::uint32_t {
    kVolt1 = 1, kCurr1 = 2, kVolt2 = 4, kCurr2 = 8, kOvp1 = 16, kOvp2 = 32, kOcp = 64, kLogic = 128, kOutp = 256
};

float Clamped(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }
std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

class COrvPPE3323Ctrl : public CSerialMeter {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPPE3323Ctrl()
        : CSerialMeter(kShape, "OUT0\n", {.polls = kQueries, .terminator = '\r', .settleMs = 0}, kBaudRate) {
        cycle_.onReading = [this](float v, std::size_t query) {
            if (query >= kMeasured.size()) return;  // the status is read and not shown
            Send(*kMeasured[query], v);
        };
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins: a value that is no number changes nothing ----
    void OnVoltage1(float v) { SetVoltage(0, v); }
    void OnCurrent1(float v) { SetCurrent(0, v); }
    void OnVoltage2(float v) { SetVoltage(1, v); }
    void OnCurrent2(float v) { SetCurrent(1, v); }
    void OnOutput(float v) {
        if (!std::isnan(v)) SetOutput(v != 0.0f);
    }

    // ---- properties ----
    float GetVoltage1() { return channel_[0].voltage; }
    void SetVoltage1(float v) {
        SetVoltage(0, v);
        SetModifiedFlag();
    }
    float GetCurrent1() { return channel_[0].current; }
    void SetCurrent1(float v) {
        SetCurrent(0, v);
        SetModifiedFlag();
    }
    float GetVoltage2() { return channel_[1].voltage; }
    void SetVoltage2(float v) {
        SetVoltage(1, v);
        SetModifiedFlag();
    }
    float GetCurrent2() { return channel_[1].current; }
    void SetCurrent2(float v) {
        SetCurrent(1, v);
        SetModifiedFlag();
    }
    float GetOVPValue1() { return channel_[0].ovp; }
    void SetOVPValue1(float v) {
        SetOvp(0, v);
        SetModifiedFlag();
    }
    float GetOVPValue2() { return channel_[1].ovp; }
    void SetOVPValue2(float v) {
        SetOvp(1, v);
        SetModifiedFlag();
    }
    orv::com::VariantBool GetOCPStatus() { return orv::com::toVariantBool(ocpOn_); }
    void SetOCPStatus(orv::com::VariantBool v) {
        ocpOn_ = orv::com::fromVariantBool(v);
        Queue(kOcp, "OCP" + Flag(ocpOn_) + "\n");
        SetModifiedFlag();
    }
    std::string GetDigitalVoltage() { return logic5V_ ? kLogic5V : kLogic3V3; }
    // A text that names neither supply is refused: the choice stays as it was.
    void SetDigitalVoltage(const std::string& v) {
        if (v != kLogic3V3 && v != kLogic5V)
            throw std::invalid_argument("\"" + v + "\" is no logic supply of the PPE-3323 (\"3.3 В\" or \"5 В\")");
        logic5V_ = v == kLogic5V;
        Queue(kLogic, LogicCommand());
        SetModifiedFlag();
    }
    orv::com::VariantBool GetOutputStatus() { return orv::com::toVariantBool(outputOn_); }
    void SetOutputStatus(orv::com::VariantBool v) {
        SetOutput(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }

private:
    struct Channel {
        float ovp = 34.0f;
        float voltage = 0.0f;
        float current = 0.0f;
    };
    static std::string Number(int channel) { return std::to_string(channel + 1); }

    // Each setter holds its value within its limits and queues its command;
    // a value that is no finite number changes nothing.
    void SetVoltage(int n, float v) {
        if (!std::isfinite(v)) return;
        Channel& c = channel_[n];
        c.voltage = Clamped(v, 0.0f, c.ovp - 1.0f);
        Queue(n == 0 ? kVolt1 : kVolt2, "VSET" + Number(n) + " " + FixedText(c.voltage, 2) + "\n");
    }
    void SetCurrent(int n, float v) {
        if (!std::isfinite(v)) return;
        Channel& c = channel_[n];
        c.current = Clamped(v, 0.0f, kMaxCurrent);
        Queue(n == 0 ? kCurr1 : kCurr2, "ISET" + Number(n) + " " + FixedText(c.current, 3) + "\n");
    }
    // A level below the voltage's + 1 V takes the voltage down with it.
    void SetOvp(int n, float v) {
        if (!std::isfinite(v)) return;
        Channel& c = channel_[n];
        c.ovp = Clamped(v, kMinOvp, kMaxOvp);
        const std::string level = "OVPSET" + Number(n) + " " + FixedText(c.ovp, 2);
        const std::uint32_t ovp = n == 0 ? kOvp1 : kOvp2;
        if (c.ovp < c.voltage + 1.0f) {
            c.voltage = c.ovp - 1.0f;
            Queue(ovp | (n == 0 ? kVolt1 : kVolt2),
                  "VSET" + Number(n) + " " + FixedText(c.voltage, 2) + ";" + level + "\n");
        } else {
            Queue(ovp, level + "\n");
        }
    }
    void SetOutput(bool on) {
        outputOn_ = on;
        Queue(kOutp, "OUT" + Flag(on) + "\n");
    }
    std::string LogicCommand() const { return logic5V_ ? "VDD5\n" : "VDD3.3\n"; }
    // A command for the running supply (nothing outside a run).
    void Queue(std::uint32_t kinds, std::string command) {
        if (cycle_.Running()) cycle_.Queue({{std::move(command), 0}}, kinds);
    }

    // Everything in one line.
    Steps StartSteps() const override {
        const Channel &a = channel_[0], &b = channel_[1];
        return {{"OVPSET1 " + FixedText(a.ovp, 2) + ";OVPSET2 " + FixedText(b.ovp, 2) + ";OCP" + Flag(ocpOn_) +
                     ";VSET1 " + FixedText(a.voltage, 2) + ";VSET2 " + FixedText(b.voltage, 2) + ";ISET1 " +
                     FixedText(a.current, 3) + ";ISET2 " + FixedText(b.current, 3) + ";OUT" + Flag(outputOn_) + ";" +
                     LogicCommand(),
                 kAfterStartMs}};
    }

    std::array<Channel, 2> channel_{};
    bool ocpOn_ = false;
    bool logic5V_ = false;
    bool outputOn_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvPPE3323Ctrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERIAL_DATA, &COrvPPE3323Ctrl::OnSerialData)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPPE3323Ctrl, COrvBasicOle)
ORV_ON(kVoltage1, OnVoltage1)
ORV_ON(kCurrent1, OnCurrent1)
ORV_ON(kVoltage2, OnVoltage2)
ORV_ON(kCurrent2, OnCurrent2)
ORV_ON(kOutput, OnOutput)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "Voltage1", GetVoltage1, SetVoltage1)
ORV_DISP_PROPERTY_EX(3, "Current1", GetCurrent1, SetCurrent1)
ORV_DISP_PROPERTY_EX(4, "Voltage2", GetVoltage2, SetVoltage2)
ORV_DISP_PROPERTY_EX(5, "Current2", GetCurrent2, SetCurrent2)
ORV_DISP_PROPERTY_EX(6, "OVPValue1", GetOVPValue1, SetOVPValue1)
ORV_DISP_PROPERTY_EX(7, "OVPValue2", GetOVPValue2, SetOVPValue2)
ORV_DISP_PROPERTY_EX(8, "OCPStatus", GetOCPStatus, SetOCPStatus)
ORV_DISP_PROPERTY_EX(9, "DigitalVoltage", GetDigitalVoltage, SetDigitalVoltage)
ORV_DISP_PROPERTY_EX(10, "OutputStatus", GetOutputStatus, SetOutputStatus)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPPE3323Ctrl)
