// The BRT unit's telemetry: the front-end of the Unit program "BRT", which
// reports the unit's self-test. The component hands the program the port,
// the modes, the parameter under test and the number of a byte of the unit,
// and puts out what the program reports: the control of the parameter
// (selector 0), the memory tests of D5, D8 and D12 (selector 1) and the
// byte asked for (any other selector).
#include <cstdint>
#include <span>

#include "components/network/common/selftesttelemetry.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::int32_t> kOnPin{{.id = 1, .name = "Вкл/выкл", .comment = "Включение", .x = 0, .y = 0.25f}};
constexpr orv::kit::In<float> kControlInPin{
    {.id = 2, .name = "Контроль", .comment = "Контроль параметра", .x = 0, .y = 0.5f}};

constexpr orv::kit::Pin Output(int id, std::string_view name, std::string_view comment, float row) {
    return MarkedOutput(id, name, comment, row / 9);
}
constexpr orv::kit::Out<float> kRomD5Pin{Output(3, "ПЗУ D5", "ПЗУ D5", 1)};
constexpr orv::kit::Out<float> kRamD5Pin{Output(4, "ОЗУ D5", "ОЗУ D5", 2)};
constexpr orv::kit::Out<float> kRomD8Pin{Output(5, "ПЗУ D8", "ПЗУ D8", 3)};
constexpr orv::kit::Out<float> kRamD8Pin{Output(6, "ОЗУ D8", "ОЗУ D8", 4)};
constexpr orv::kit::Out<float> kRomD12Pin{Output(7, "ПЗУ D12", "ПЗУ D12", 5)};
constexpr orv::kit::Out<float> kRamD12Pin{Output(8, "ОЗУ D12", "ОЗУ D12", 6)};
constexpr orv::kit::Out<std::int32_t> kControlPin{Output(9, "Контроль", "Контроль параметра", 7)};
constexpr orv::kit::In<float> kByteNumberPin{
    {.id = 10, .name = "Номер", .comment = "Номер выдаваемого байта", .x = 0, .y = 0.75f}};
constexpr orv::kit::Out<float> kBytePin{Output(11, "Байт", "Значение байта", 8)};

constexpr const orv::kit::PinHandle* kPins[] = {&kOnPin,     &kControlInPin, &kRomD5Pin,  &kRamD5Pin,
                                                &kRomD8Pin,  &kRamD8Pin,     &kRomD12Pin, &kRamD12Pin,
                                                &kControlPin, &kByteNumberPin, &kBytePin};
constexpr orv::kit::Shape kShape{.displayName = "Телеметрия БРТ", .sides = {.left = true, .right = true},
                                 .width = 75, .height = 148, .version = 0x30000, .layout = kPins};

}  // namespace

class COrvTelemetryBRTCtrl : public CSelfTestTelemetry {
    ORV_DECLARE_MEMBERS()

public:
    COrvTelemetryBRTCtrl()
        : CSelfTestTelemetry(
              kShape, "BRT",
              {{&kRomD5Pin, &kRamD5Pin, &kRomD8Pin, &kRamD8Pin, &kRomD12Pin, &kRamD12Pin}, &kControlPin}) {}

    std::int32_t m_byteNumber = 0;

protected:
    void SendFields() override {
        CSelfTestTelemetry::SendFields();
        Param(4, m_byteNumber);
    }
    // The byte asked for.
    void OnOtherSelector(std::span<const float> block) override { Send(kBytePin, block[0]); }
    std::size_t FloatsOfOtherSelector() const override { return 1; }

private:
    void OnByteNumberChanged() { ParamWhileRunning(4, m_byteNumber); }
};

ORV_BEGIN_MEMBERS(COrvTelemetryBRTCtrl, CSelfTestTelemetry)
ORV_ON(kOnPin, OnSwitch)
ORV_ON(kControlInPin, OnInput)
ORV_ON(kByteNumberPin, OnInput)
ORV_PROP_NOTIFY(4, "ByteNum", m_byteNumber, "Номер байта", OnByteNumberChanged, .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTelemetryBRTCtrl)
