// The 34401A multimeter on a serial line: remote mode, the measurement
// function configured at the start of a run and at each change of
// MeasureType during it, then one reading after another ("READ?") on the
// output pin. The run itself is the instruments' SerialRunCycle.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "components/instruments/common/serialmeter.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::instruments::Step;
using orv::instruments::Steps;

namespace {

constexpr orv::kit::Out<float> kValues{
    {.id = 1, .name = "Значения", .comment = "Выходные значения мультиметра", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValues};
constexpr orv::kit::Shape kShape{.displayName = "Мультиметр Agilent-34401a", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

struct Function {
    const char* text;
    const char* command;
    bool ac;  // configured further: trigger delay and the slow detector band
};
constexpr std::array<Function, 11> kFunctions{{
    {"Постоянное напряжение", "CONF:VOLT:DC", false},
    {"Отношение постоянных напряжений", "CONF:VOLT:DC:RAT", false},
    {"Переменное напряжение", "CONF:VOLT:AC", true},
    {"Постоянный ток", "CONF:CURR:DC", false},
    {"Переменный ток", "CONF:CURR:AC", true},
    {"Сопротивление (2 пр.)", "CONF:RES", false},
    {"Сопротивление (4 пр.)", "CONF:FRES", false},
    {"Частота", "CONF:FREQ", true},
    {"Период", "CONF:PER", false},
    {"Непрерывность эл. цепей", "CONF:CONT", false},
    {"Испытание диодов", "CONF:DIOD", false},
}};

constexpr const char* kRemote = "SYST:REM;*RST;*CLS\n";
constexpr const char* kLocal = "*RST;*CLS;SYST:LOC\n";
constexpr int kBetweenMs = 100;
// How long the poll loop holds after a change of function.
constexpr int kHoldMs = 500;

}  // namespace

class COrvAgillentCtrl : public CSerialMeter {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()
    COrvAgillentCtrl() : CSerialMeter(kShape, kValues, kLocal) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string GetMeasureType() { return kFunctions[static_cast<std::size_t>(function_)].text; }
    // A text that names no function is refused: the function stays as it was.
    void SetMeasureType(const std::string& v) {
        int index = -1;
        for (std::size_t i = 0; i < kFunctions.size(); ++i)
            if (v == kFunctions[i].text) index = static_cast<int>(i);
        if (index < 0) throw std::invalid_argument("\"" + v + "\" is no measurement function of the multimeter");
        function_ = index;
        if (cycle_.Running()) {
            Steps change = Configuration(index, nullptr);
            change.back().pauseMs = kHoldMs;
            cycle_.Queue(std::move(change));
        }
        SetModifiedFlag();
    }

private:
    Steps StartSteps() const override { return Configuration(function_, kRemote); }
    // The configuration of a function, after the first command when there is one.
    static Steps Configuration(int index, const char* first) {
        const Function& f = kFunctions[static_cast<std::size_t>(index)];
        Steps steps;
        if (first) steps.push_back({first, kBetweenMs});
        steps.push_back({std::string(f.command) + "\n", 0});
        if (f.ac) {
            steps.back().pauseMs = kBetweenMs;
            steps.push_back({"TRIG:DEL 1\n", kBetweenMs});
            steps.push_back({"DET:BAND MIN\n", 0});
        }
        return steps;
    }

    std::int32_t function_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvAgillentCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERIAL_DATA, &COrvAgillentCtrl::OnSerialData)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvAgillentCtrl, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "BaudRate", GetBaudRate, SetBaudRate)
ORV_DISP_PROPERTY_EX(3, "MeasureType", GetMeasureType, SetMeasureType)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvAgillentCtrl)
