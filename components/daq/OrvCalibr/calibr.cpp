// The calibrator: the program "Calibr" corrects the calibration of an ADC
// channel from a reference voltmeter's reading and the channel's own, and of
// a DAC channel from the voltmeter's reading and the generator's level; it
// keeps the corrections in the devices or puts the factory values back. The
// readings and channels are kept in the project.
#include "components/meters/common/frontend.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::PinSpec In(int id, std::string_view name, std::string_view comment, PinType type,
                               ValueType value) {
    return {.id = id, .name = name, .comment = comment, .x = 0, .y = id / 11.0f, .direction = PIN_INPUT,
            .type = type, .value = value, .multiLink = true};
}

constexpr const char* kSet = "Установка откалиброванного значения";
constexpr orv::kit::PinSpec kPins[] = {
    In(1, "Канал АЦП", "Номер канала АЦП", IN_SIGNAL, VALUE_FLOAT),
    In(2, "СКЗ вольт.", "CКЗ образцового вольтметра", IN_SIGNAL, VALUE_FLOAT),
    In(3, "СКЗ кан.", "СКЗ калибруемого канала", IN_SIGNAL, VALUE_FLOAT),
    In(4, "Установка", kSet, IN_BOOL, VALUE_INT),
    In(5, "Канал ЦАП", "Номер канала ЦАП", IN_SIGNAL, VALUE_FLOAT),
    In(6, "СКЗ вольт.", "СКЗ образцового вольтметра", IN_SIGNAL, VALUE_FLOAT),
    In(7, "СКЗ кан.", "Уровень генератора", IN_SIGNAL, VALUE_FLOAT),
    In(8, "Установка", kSet, IN_BOOL, VALUE_INT),
    In(9, "Сохранение", "Сохранение калибровки", IN_BOOL, VALUE_INT),
    In(10, "Сброс", "Сброс откалиброванных значений", IN_BOOL, VALUE_INT),
};

// The readings and channels are kept from this version of the properties on.
constexpr std::uint32_t kSettingsSince = 0x30001;

constexpr orv::kit::Shape kShape{.displayName = "Калибратор", .sides = {.left = true}, .width = 115, .height = 180,
                                 .version = kSettingsSince, .pins = kPins, .managerPin = false};

enum : int {
    kAdcChannel = 1, kAdcReference = 2, kAdcReading = 3, kAdcApply = 4,
    kDacChannel = 5, kDacReference = 6, kDacLevel = 7, kDacApply = 8,
    kSave = 255, kReset = 127
};

}  // namespace

class COrvCalibrCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    COrvCalibrCtrl() : CUnitFrontEnd(kShape, "Calibr", 20) {}

    void SetChannelADC(std::int32_t channel) { Store(m_adcChannel, channel, kAdcChannel); }
    void SetChannelDAC(std::int32_t channel) { Store(m_dacChannel, channel, kDacChannel); }
    void SetExemplaryValueADC(double value) { Store(m_adcReference, value, kAdcReference); }
    void SetExemplaryValueDAC(double value) { Store(m_dacReference, value, kDacReference); }
    void SetRealValueADC(double value) { Store(m_adcReading, value, kAdcReading); }
    void SetRealValueDAC(double value) { Store(m_dacLevel, value, kDacLevel); }
    void SetAdjustmentADC() { Param(kAdcApply, 0); }
    void SetAdjustmentDAC() { Param(kDacApply, 0); }
    void SaveAdjustment() { Param(kSave, 0); }
    void ResetAdjustment() { Param(kReset, 0); }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        const float v = AsFloat(value, valueType, text);
        // The commands take the integer 1 alone.
        const bool one = valueType == VALUE_INT && value == 1;
        switch (pinId) {
        case 1: SetChannelADC(TruncToInt(v)); break;
        case 2: SetExemplaryValueADC(v); break;
        case 3: SetRealValueADC(v); break;
        case 5: SetChannelDAC(TruncToInt(v)); break;
        case 6: SetExemplaryValueDAC(v); break;
        case 7: SetRealValueDAC(v); break;
        case 4: if (one) SetAdjustmentADC(); break;
        case 8: if (one) SetAdjustmentDAC(); break;
        case 9: if (one) SaveAdjustment(); break;
        case 10: if (one) ResetAdjustment(); break;
        default: break;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t m_adcChannel = 1, m_dacChannel = 1;
    double m_adcReference = 1000, m_adcReading = 1000, m_dacReference = 1000, m_dacLevel = 1000;

protected:
    void SendFields() override {
        Param(kAdcChannel, m_adcChannel);
        Param(kAdcReference, m_adcReference);
        Param(kAdcReading, m_adcReading);
        Param(kDacChannel, m_dacChannel);
        Param(kDacReference, m_dacReference);
        Param(kDacLevel, m_dacLevel);
    }

    void OnProgramStarted() override {
        SendParams();
        Unit().SetRunMode(1);
    }

private:
    template <class T>
    void Store(T& field, T value, int index) {
        field = value;
        Param(index, static_cast<double>(value));
        SetModifiedFlag();
    }
};

ORV_BEGIN_MEMBERS(COrvCalibrCtrl, CUnitFrontEnd)
ORV_DISP_METHOD(1, "SetChannelADC", SetChannelADC)
ORV_DISP_METHOD(2, "SetChannelDAC", SetChannelDAC)
ORV_DISP_METHOD(3, "SetExemplaryValueADC", SetExemplaryValueADC)
ORV_DISP_METHOD(4, "SetExemplaryValueDAC", SetExemplaryValueDAC)
ORV_DISP_METHOD(5, "SetRealValueADC", SetRealValueADC)
ORV_DISP_METHOD(6, "SetRealValueDAC", SetRealValueDAC)
ORV_DISP_METHOD(7, "SetAdjustmentADC", SetAdjustmentADC)
ORV_DISP_METHOD(8, "SetAdjustmentDAC", SetAdjustmentDAC)
ORV_DISP_METHOD(9, "SaveAdjustment", SaveAdjustment)
ORV_DISP_METHOD(10, "ResetAdjustment", ResetAdjustment)
ORV_PERSISTED(m_adcChannel, "Канал АЦП", 1, .since = kSettingsSince)
ORV_PERSISTED(m_adcReference, "СКЗ образцового вольтметра (АЦП)", 1000.0, .since = kSettingsSince)
ORV_PERSISTED(m_adcReading, "СКЗ калибруемого канала", 1000.0, .since = kSettingsSince)
ORV_PERSISTED(m_dacChannel, "Канал ЦАП", 1, .since = kSettingsSince)
ORV_PERSISTED(m_dacReference, "СКЗ образцового вольтметра (ЦАП)", 1000.0, .since = kSettingsSince)
ORV_PERSISTED(m_dacLevel, "Уровень генератора", 1000.0, .since = kSettingsSince)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCalibrCtrl)
