// The two-channel synchronous generator module S7: level, frequency, shift
// and switch of each channel and the phase between them, sent to the
// module's registers 308 to 340.
#include "components/sensors/common/mailboxmodule.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

constexpr orv::kit::PinSpec Pin(int id, std::string_view name, std::string_view comment, bool flag = false) {
    return {.id = id, .name = name, .comment = comment, .x = 0, .y = float(id) / 10, .direction = PIN_INPUT,
            .type = flag ? IN_BOOL : IN_SIGNAL, .value = flag ? VALUE_INT : VALUE_FLOAT, .multiLink = flag};
}

constexpr orv::kit::PinSpec kPins[] = {
    Pin(1, "Частота A", "Частота сигнала A генератора"),
    Pin(2, "Уровень A", "Уровень сигнала A генератора"),
    Pin(3, "Смещен. A", "Смещение сигнала A генератора относительно нуля"),
    Pin(4, "Вкл/выкл A", "Включение A генератора", true),
    Pin(5, "Частота B", "Частота сигнала B генератора"),
    Pin(6, "Уровень B", "Уровень сигнала B генератора"),
    Pin(7, "Смещен. B", "Смещение сигнала B генератора относительно нуля"),
    Pin(8, "Вкл/выкл B", "Включение B генератора", true),
    Pin(9, "Фаза", "Фаза сигнала B генератора относительно сигнала A генератора"),
};

constexpr orv::kit::Shape kShape{.displayName = "Синхронный генератор",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 164,
                                 .version = CMailboxModule::kSerialKept,
                                 .pins = kPins};

constexpr int kBaseRegister = 308;
// In register order: level, frequency, shift, switch of A; the same of B; the phase.
enum Parameter { LevelA, FrequencyA, ShiftA, StatusA, LevelB, FrequencyB, ShiftB, StatusB, Phase };
const std::int32_t kInitial[9] = {COrvBasicOle::FloatBits(1.0f), COrvBasicOle::FloatBits(1000.0f), 0, 0,
                                  COrvBasicOle::FloatBits(1.0f), COrvBasicOle::FloatBits(1000.0f), 0, 0, 0};
// The parameter each pin sets.
constexpr Parameter kPinParameter[] = {FrequencyA, LevelA, ShiftA, StatusA, FrequencyB, LevelB, ShiftB, StatusB, Phase};

}  // namespace

class CORVS7Ctrl : public CMailboxModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS7Ctrl() : CMailboxModule(kShape, kBaseRegister, kInitial) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId >= 1 && pinId <= 9) {
            const Parameter p = kPinParameter[pinId - 1];
            if (p == StatusA || p == StatusB)
                SetWord(p, value);  // the switches as received
            else
                SetFloat(p, AsFloat(value, valueType, text));
        }
        return CMailboxModule::RefreshData(sender, pinId, text, value, valueType);
    }

    // A switch on is stored as -1.
    template <int P>
    orv::com::VariantBool GetSwitch() { return orv::com::toVariantBool(Word(P) != 0); }
    template <int P>
    void SetSwitch(orv::com::VariantBool v) { SetWord(P, orv::com::fromVariantBool(v) ? -1 : 0); }
    void AboutBox() { orv::glue::showAboutBox(); }
};

ORV_BEGIN_MEMBERS(CORVS7Ctrl, CMailboxModule)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "Frequency_A", GetF<FrequencyA>, SetF<FrequencyA>)
ORV_DISP_PROPERTY_EX(2, "Level_A", GetF<LevelA>, SetF<LevelA>)
ORV_DISP_PROPERTY_EX(3, "Shift_A", GetF<ShiftA>, SetF<ShiftA>)
ORV_DISP_PROPERTY_EX(4, "Status_A", GetSwitch<StatusA>, SetSwitch<StatusA>)
ORV_DISP_PROPERTY_EX(5, "Frequency_B", GetF<FrequencyB>, SetF<FrequencyB>)
ORV_DISP_PROPERTY_EX(6, "Level_B", GetF<LevelB>, SetF<LevelB>)
ORV_DISP_PROPERTY_EX(7, "Shift_B", GetF<ShiftB>, SetF<ShiftB>)
ORV_DISP_PROPERTY_EX(8, "Status_B", GetSwitch<StatusB>, SetSwitch<StatusB>)
ORV_DISP_PROPERTY_EX(9, "Phase", GetF<Phase>, SetF<Phase>)
ORV_DISP_PROPERTY_EX(10, "SerialNumH", GetSerialHigh, SetSerialHigh)
ORV_DISP_PROPERTY_EX(11, "SerialNumL", GetSerialLow, SetSerialLow)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS7Ctrl)
