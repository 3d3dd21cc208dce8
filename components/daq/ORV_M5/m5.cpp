// The ORV M5 reader: on a value on "Синхро" it reads the housekeeping values
// of the chosen device (four supply voltages, the temperature, whether its
// clock follows GPS); "Регистр." switches the device into autonomous
// registration.
#include "components/daq/common/chooser.h"
#include "framework/glue/module.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {

// The two inputs on the left, the outputs spread down the right in sevenths.
constexpr orv::kit::In<float> kSync{{.id = 1, .name = "Синхро", .comment = "Получить данные с устройства",
                                     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const char* kVoltage = "Уровень напряжения на устройстве";
constexpr orv::kit::Out<float> kVoltage1{{.id = 2, .name = "Напряжение 1", .comment = kVoltage, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kVoltage2{{.id = 3, .name = "Напряжение 2", .comment = kVoltage, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kVoltage3{{.id = 4, .name = "Напряжение 3", .comment = kVoltage, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kVoltage4{{.id = 5, .name = "Напряжение 4", .comment = kVoltage, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kTemperature{
    {.id = 6, .name = "Температура", .comment = "Температура на устройстве", .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<float> kRegister{{.id = 7, .name = "Регистр.", .comment = "Перейти в режим регистрации",
                                         .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kGpsSync{
    {.id = 8, .name = "Синхр.", .comment = "Состояние синхронизации с GPS", .multiLink = true, .hostMark = true}};
// What DqReadUT delivers, in its order.
constexpr const orv::kit::Out<float>* kHousekeeping[] = {&kVoltage1, &kVoltage2, &kVoltage3, &kVoltage4, &kTemperature};
constexpr const orv::kit::PinHandle* kPins[] = {&kSync,         &kVoltage1, &kVoltage2, &kVoltage3, &kVoltage4,
                                                &kTemperature, &kRegister, &kGpsSync};
constexpr std::uint32_t kPinSince[] = {0x30002, 0x30002, 0x30002, 0x30002, 0x30002, 0x30002, 0x30003, 0x30004};

constexpr orv::kit::Shape kShape{.displayName = "ORV M5", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 200, .height = 120, .version = 0x30004, .layout = kPins};

constexpr orv::daq::ChooserSpec kChooser{.serialSeparator = " № ",
                                         .positionName = "Порядковый номер выбранного устройства",
                                         .positionSince = 0x10000, .pinSince = kPinSince};

}  // namespace

class CORV_M5Ctrl : public CDeviceChooser {
    ORV_DECLARE_MEMBERS()

public:
    CORV_M5Ctrl() : CDeviceChooser(kShape, kChooser) {}

    std::int32_t GetDevice() { return m_choice.position(); }
    void SetDevice(std::int32_t position) {
        if (!m_choice.Choose(position)) m_choice.setPosition(position);
        InvalidateControl();
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // Pins keep their values across the run switch.
    LRESULT OnRunModeChanged(WPARAM run, LPARAM) override {
        HideComponent(run != 0);
        m_run = run != 0;
        return 0;
    }

private:
    void OnSync(float v) {
        if (v != 0) ReadDevice();
    }
    void OnRegister(float v) {
        if (v != 0) WithDevice([](int type, int number) { DqSetRegistratorMode(type, number, 1); });
    }

    // One read; false when the device did not open. What the device did not
    // deliver is not sent.
    bool ReadDevice() {
        if (!m_choice.current()) return true;
        return WithDevice([this](int type, int number) {
            float values[5] = {};
            if (DqReadUT(type, number, values) == DQ_OK)
                for (int i = 0; i < 5; ++i) Send(*kHousekeeping[i], values[i]);
            DqDeviceInfo info{};
            if (DqGetInfo(type, number, &info) == DQ_OK)
                Send(kGpsSync, (info.gpsState & DQ_INFO_GPS_SYNCHRONISED) ? 128 : 0);
        });
    }
};

ORV_BEGIN_MEMBERS(CORV_M5Ctrl, CDeviceChooser)
ORV_ON(kSync, OnSync)
ORV_ON(kRegister, OnRegister)
ORV_EXCHANGE(ExchangeDevice)
ORV_DISP_PROPERTY_EX(1, "Device", GetDevice, SetDevice)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORV_M5Ctrl)
