// The PKiN unit's telemetry: the front-end of the Unit program "PKIN", which
// reports the unit's self-test. The component hands the program the port,
// the modes and the parameter under test, and puts out the control of the
// parameter (selector 0) and the memory tests of D3, D4 and D5 (any other
// selector).
#include <cstdint>

#include "components/network/common/selftesttelemetry.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::int32_t> kOnPin{
    {.id = 1, .name = "Вкл/выкл", .comment = "Включение", .x = 0, .y = 1.0f / 3}};
constexpr orv::kit::In<float> kControlInPin{
    {.id = 2, .name = "Контроль", .comment = "Контроль параметра", .x = 0, .y = 2.0f / 3}};

constexpr orv::kit::Pin Output(int id, std::string_view name, std::string_view comment, float row) {
    return MarkedOutput(id, name, comment, row / 8);
}
constexpr orv::kit::Out<float> kRomD3Pin{Output(3, "ПЗУ D3", "ПЗУ D3", 1)};
constexpr orv::kit::Out<float> kRamD3Pin{Output(4, "ОЗУ D3", "ОЗУ D3", 2)};
constexpr orv::kit::Out<float> kRomD4Pin{Output(5, "ПЗУ D4", "ПЗУ D4", 3)};
constexpr orv::kit::Out<float> kRamD4Pin{Output(6, "ОЗУ D4", "ОЗУ D4", 4)};
constexpr orv::kit::Out<float> kRomD5Pin{Output(7, "ПЗУ D5", "ПЗУ D5", 5)};
constexpr orv::kit::Out<float> kRamD5Pin{Output(8, "ОЗУ D5", "ОЗУ D5", 6)};
constexpr orv::kit::Out<std::int32_t> kControlPin{Output(9, "Контроль", "Контроль параметра", 7)};

constexpr const orv::kit::PinHandle* kPins[] = {&kOnPin,    &kControlInPin, &kRomD3Pin, &kRamD3Pin, &kRomD4Pin,
                                                &kRamD4Pin, &kRomD5Pin,     &kRamD5Pin, &kControlPin};
constexpr orv::kit::Shape kShape{.displayName = "Телеметрия ПКиН",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 75, .height = 132, .version = 0x10001, .layout = kPins};

}  // namespace

class COrvTelemetryPKiNCtrl : public CSelfTestTelemetry {
    ORV_DECLARE_MEMBERS()

public:
    COrvTelemetryPKiNCtrl()
        : CSelfTestTelemetry(
              kShape, "PKIN",
              {{&kRomD3Pin, &kRamD3Pin, &kRomD4Pin, &kRamD4Pin, &kRomD5Pin, &kRamD5Pin}, &kControlPin}) {}
};

ORV_BEGIN_MEMBERS(COrvTelemetryPKiNCtrl, CSelfTestTelemetry)
ORV_ON(kOnPin, OnSwitch)
ORV_ON(kControlInPin, OnInput)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTelemetryPKiNCtrl)
