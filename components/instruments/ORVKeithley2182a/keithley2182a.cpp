// The 2182A nanovoltmeter on a serial line: preset, the reading rate and the
// channel chosen by front-panel keys, the voltage range, then one reading
// after another ("READ?") on the output pin. Channel and range changes during
// a run go out at once; the rate takes effect at the next run. The run itself
// is the instruments' SerialRunCycle.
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
    {.id = 1, .name = "Значения", .comment = "Выходные значения нановольтметра", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValues};
constexpr orv::kit::Shape kShape{.displayName = "Нановольтметр Keithley 2182a", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .layout = kPins};

constexpr std::array<const char*, 3> kChannels{"DCV1", "DCV2", "V1/V2"};
struct Range {
    const char* text;
    const char* command;
};
constexpr std::array<Range, 5> kRanges{{
    {"10 мВ", "SENS:VOLT:RANG 0.01"},
    {"100 мВ", "SENS:VOLT:RANG 0.1"},
    {"1 В", "SENS:VOLT:RANG 1"},
    {"10 В", "SENS:VOLT:RANG 10"},
    {"100 В", "SENS:VOLT:RANG 100"},
}};
constexpr std::array<const char*, 3> kRates{"Fast", "Medium", "Slow"};

constexpr const char* kPreset = "SYST:PRES;*RST;*CLS\n";
// The key that steps the reading rate; the channel keys are 2, 3 and 4.
constexpr const char* kRateKey = "SYST:KEY 31\n";
constexpr const char* kLocalKey = "SYST:KEY 17\n";
constexpr int kBetweenMs = 100;
constexpr int kKeyMs = 150;

template <std::size_t N>
int IndexOf(const std::array<const char*, N>& texts, const std::string& v) {
    for (std::size_t i = 0; i < N; ++i)
        if (v == texts[i]) return static_cast<int>(i);
    return -1;
}

std::string ChannelKey(int channel) { return "SYST:KEY " + std::to_string(channel + 2) + "\n"; }

}  // namespace

class CORVKeithley2182aCtrl : public CSerialMeter {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()
    CORVKeithley2182aCtrl() : CSerialMeter(kShape, kValues, kLocalKey) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string GetChannel() { return kChannels[static_cast<std::size_t>(channel_)]; }
    // A text that names no channel is refused: the channel stays as it was.
    void SetChannel(const std::string& v) {
        const int index = IndexOf(kChannels, v);
        if (index < 0) throw std::invalid_argument("\"" + v + "\" is no channel of the nanovoltmeter");
        channel_ = index;
        if (cycle_.Running()) cycle_.Queue({{ChannelKey(index), 0}});
        SetModifiedFlag();
    }
    std::string GetRange() { return kRanges[static_cast<std::size_t>(range_)].text; }
    // A text that names no range is refused: the range stays as it was.
    void SetRange(const std::string& v) {
        int index = -1;
        for (std::size_t i = 0; i < kRanges.size(); ++i)
            if (v == kRanges[i].text) index = static_cast<int>(i);
        if (index < 0) throw std::invalid_argument("\"" + v + "\" is no range of the nanovoltmeter");
        range_ = index;
        if (cycle_.Running()) cycle_.Queue({{std::string(kRanges[static_cast<std::size_t>(index)].command) + "\n", 0}});
        SetModifiedFlag();
    }
    std::string GetRate() { return kRates[static_cast<std::size_t>(rate_)]; }
    // Any other text is the fast rate. Nothing is sent: the next run sets it.
    void SetRate(const std::string& v) {
        const int index = IndexOf(kRates, v);
        rate_ = index < 0 ? 0 : index;
        SetModifiedFlag();
    }

private:
    // Preset; the rate key pressed once for "Fast", twice for "Medium", three
    // times for "Slow"; the channel key; the range.
    Steps StartSteps() const override {
        Steps steps{{kPreset, kBetweenMs}};
        for (int press = 0; press <= rate_; ++press) steps.push_back({kRateKey, kKeyMs});
        steps.push_back({ChannelKey(channel_), kBetweenMs});
        steps.push_back({std::string(kRanges[static_cast<std::size_t>(range_)].command) + "\n", 0});
        return steps;
    }

    std::int32_t channel_ = 1;
    std::int32_t range_ = 0;
    std::int32_t rate_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVKeithley2182aCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERIAL_DATA, &CORVKeithley2182aCtrl::OnSerialData)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVKeithley2182aCtrl, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "BaudRate", GetBaudRate, SetBaudRate)
ORV_DISP_PROPERTY_EX(3, "Channel", GetChannel, SetChannel)
ORV_DISP_PROPERTY_EX(4, "Range", GetRange, SetRange)
ORV_DISP_PROPERTY_EX(5, "Rate", GetRate, SetRate)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVKeithley2182aCtrl)
