// The ORV M5 reader: on a value on "Синхро" it reads the housekeeping values
// of the chosen device (four supply voltages, the temperature, whether its
// clock follows GPS); "Регистр." switches the device into autonomous
// registration.
#include "components/daq/common/chooser.h"
#include "framework/glue/module.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::PinSpec Out(int id, std::string_view name, std::string_view comment, int row, PinType type,
                                ValueType value) {
    return {.id = id, .name = name, .comment = comment, .x = 1, .y = row / 7.0f, .direction = PIN_OUTPUT,
            .type = type, .value = value, .multiLink = true, .hostMark = true};
}

constexpr const char* kVoltage = "Уровень напряжения на устройстве";
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Синхро", .comment = "Получить данные с устройства", .x = 0, .y = 1.0f / 3,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    Out(2, "Напряжение 1", kVoltage, 1, OUT_SIGNAL, VALUE_FLOAT),
    Out(3, "Напряжение 2", kVoltage, 2, OUT_SIGNAL, VALUE_FLOAT),
    Out(4, "Напряжение 3", kVoltage, 3, OUT_SIGNAL, VALUE_FLOAT),
    Out(5, "Напряжение 4", kVoltage, 4, OUT_SIGNAL, VALUE_FLOAT),
    Out(6, "Температура", "Температура на устройстве", 5, OUT_SIGNAL, VALUE_FLOAT),
    {.id = 7, .name = "Регистр.", .comment = "Перейти в режим регистрации", .x = 0, .y = 2.0f / 3,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    Out(8, "Синхр.", "Состояние синхронизации с GPS", 6, OUT_BOOL, VALUE_INT),
};
constexpr std::uint32_t kPinSince[] = {0x30002, 0x30002, 0x30002, 0x30002, 0x30002, 0x30002, 0x30003, 0x30004};

constexpr orv::kit::Shape kShape{.displayName = "ORV M5", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 200, .height = 120, .version = 0x30004, .pins = kPins};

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

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        const bool on = AsFloat(value, valueType, text) != 0;
        if (pinId == 1 && on && !ReadDevice()) return 0;
        if (pinId == 7 && on) WithDevice([](int type, int number) { DqSetRegistratorMode(type, number, 1); });
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    // Pins keep their values across the run switch.
    LRESULT OnRunModeChanged(WPARAM run, LPARAM) override {
        HideComponent(run != 0);
        m_run = run != 0;
        return 0;
    }

private:
    // One read; false when the device did not open. What the device did not
    // deliver is not sent.
    bool ReadDevice() {
        if (!m_choice.current()) return true;
        return WithDevice([this](int type, int number) {
            float values[5] = {};
            if (DqReadUT(type, number, values) == DQ_OK)
                for (int i = 0; i < 5; ++i) SendFloat(2 + i, values[i]);
            DqDeviceInfo info{};
            if (DqGetInfo(type, number, &info) == DQ_OK)
                SendInt(8, (info.gpsState & DQ_INFO_GPS_SYNCHRONISED) ? 128 : 0);
        });
    }
};

ORV_BEGIN_MEMBERS(CORV_M5Ctrl, CDeviceChooser)
ORV_EXCHANGE(ExchangeDevice)
ORV_DISP_PROPERTY_EX(1, "Device", GetDevice, SetDevice)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORV_M5Ctrl)
