// The KTV unit's telemetry: the front-end of the Unit program "Telemetr",
// which reports the status of the unit's signal processor. The component
// hands the program the processor's number and puts each status block of 27
// values out on its pins: the processor's signals and memory tests as
// numbers, the seven status flags as one text.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "components/network/common/unitfrontend.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr std::size_t kStatusValues = 27;

// The input takes a single link and does nothing of its own; the outputs
// take many and are marked for the host.
constexpr orv::kit::In<std::int32_t> kOnPin{{.id = 1, .name = "", .comment = "Включение", .x = 0, .y = 0.5f}};

// The outputs sit in 21 rows, each named as it is commented.
constexpr orv::kit::Pin Output(int id, std::string_view name, float row) {
    return MarkedOutput(id, name, name, row / 21);
}
constexpr orv::kit::Out<float> kAgcPin{Output(2, "АРУ", 1)};
constexpr orv::kit::Out<float> kSwkOkPin{Output(3, "Swk_ok", 2)};
constexpr orv::kit::Out<float> kP14Pin{Output(4, "Р14", 3)};
constexpr orv::kit::Out<float> kS50Pin{Output(5, "S_50", 4)};
constexpr orv::kit::Out<float> kSwkWkPin{Output(6, "Swk_wk", 5)};
constexpr orv::kit::Out<float> kModSkPin{Output(7, "Мод_СК", 6)};
constexpr orv::kit::Out<float> kPhaseSkPin{Output(8, "Фаза_СК", 7)};
constexpr orv::kit::Out<float> kModSpPin{Output(9, "Мод_СП", 8)};
constexpr orv::kit::Out<std::string> kWcePin{Output(10, "WCE", 9)};
constexpr orv::kit::Out<float> kSmSchPin{Output(11, "SM_SCH", 10)};
constexpr orv::kit::Out<float> kRomD3Pin{Output(12, "ПЗУ D3", 17)};
constexpr orv::kit::Out<float> kRamD3Pin{Output(13, "ОЗУ D3", 18)};
constexpr orv::kit::Out<float> kRomD7Pin{Output(14, "ПЗУ D7", 19)};
constexpr orv::kit::Out<float> kRamD7Pin{Output(15, "ОЗУ D7", 20)};
constexpr orv::kit::Out<float> kMOkPin{Output(16, "mOK", 11)};
constexpr orv::kit::Out<float> kMBkPin{Output(17, "mBK", 12)};
constexpr orv::kit::Out<float> kCfxPin{Output(18, "CFx", 13)};
constexpr orv::kit::Out<float> kCpxPin{Output(19, "CPx", 14)};
constexpr orv::kit::Out<float> kFcpPin{Output(20, "FCP", 15)};
constexpr orv::kit::Out<float> kModSkfPin{Output(21, "Мод_СКФ", 16)};

constexpr const orv::kit::PinHandle* kPins[] = {
    &kOnPin,    &kAgcPin,   &kSwkOkPin, &kP14Pin,   &kS50Pin,   &kSwkWkPin, &kModSkPin, &kPhaseSkPin,
    &kModSpPin, &kWcePin,   &kSmSchPin, &kRomD3Pin, &kRamD3Pin, &kRomD7Pin, &kRamD7Pin, &kMOkPin,
    &kMBkPin,   &kCfxPin,   &kCpxPin,   &kFcpPin,   &kModSkfPin};
constexpr orv::kit::Shape kShape{.displayName = "Телеметрия КТВ",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 356, .version = 0x10000, .layout = kPins};

// The numbers of the block before the status flags (values 1 to 8) and after
// them (values 16 to 26), in pin order.
constexpr const orv::kit::Out<float>* kFirstPins[] = {&kAgcPin,  &kSwkOkPin, &kP14Pin,     &kS50Pin,
                                                       &kSwkWkPin, &kModSkPin, &kPhaseSkPin, &kModSpPin};
constexpr const orv::kit::Out<float>* kLastPins[] = {&kSmSchPin, &kRomD3Pin, &kRamD3Pin, &kRomD7Pin,
                                                      &kRamD7Pin, &kMOkPin,   &kMBkPin,   &kCfxPin,
                                                      &kCpxPin,   &kFcpPin,   &kModSkfPin};
constexpr std::size_t kFirstValue = 1, kFlagsValue = 9, kLastValue = 16;
// The phase and the frequency are measured; every other number is a count or a state.
constexpr std::size_t kPhaseValue = 7, kFrequencyValue = 25;

// The seven status characters of values 9 to 15: each flag's letter when it
// is raised (a flag is raised at 0 for the first three), else its blank.
struct Flag {
    char raised;
    char blank;
    bool raisedAtZero;
};
constexpr Flag kFlags[] = {{'?', '.', true},  {'!', '.', true},  {'*', '.', true}, {'^', '.', false},
                           {'K', '.', false}, {'B', 'H', false}, {'S', '.', false}};

}  // namespace

class COrvTelemetryCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    COrvTelemetryCtrl()
        : CUnitFrontEnd(kShape, {.name = "Telemetr", .queue = 1, .runMode = 0, .resultFloats = kStatusValues}) {}

    std::int32_t m_processor = 0;

protected:
    void SendFields() override { Param(0, m_processor); }

    void OnResult(std::int32_t, std::int32_t, std::span<const float> block) override {
        // Counts and states are whole numbers: a fraction the unit reports is cut.
        auto number = [&](std::size_t at) {
            const float v = block[at];
            return at == kPhaseValue || at == kFrequencyValue ? v : std::trunc(v);
        };
        for (std::size_t i = 0; i < std::size(kFirstPins); ++i) Send(*kFirstPins[i], number(kFirstValue + i));
        std::string flags;
        for (std::size_t i = 0; i < std::size(kFlags); ++i) {
            const bool zero = block[kFlagsValue + i] == 0.0f;
            flags += zero == kFlags[i].raisedAtZero ? kFlags[i].raised : kFlags[i].blank;
        }
        Send(kWcePin, flags + sHelpString);
        for (std::size_t i = 0; i < std::size(kLastPins); ++i) Send(*kLastPins[i], number(kLastValue + i));
    }

private:
    void OnProcessorChanged() { SendParams(); }
    // The switch input carries no behaviour of its own.
    void OnSwitch(std::int32_t) {}
};

ORV_BEGIN_MEMBERS(COrvTelemetryCtrl, CUnitFrontEnd)
ORV_ON(kOnPin, OnSwitch)
ORV_PROP_NOTIFY(1, "NumberDSP", m_processor, "Номер сигнального процессора", OnProcessorChanged, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTelemetryCtrl)
