// The relay control module S5: the states, start modes, timers and pulse
// counts of its two relays, sent to the module's registers 192 to 220.
#include "components/sensors/common/mailboxmodule.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

constexpr orv::kit::PinSpec Pin(int id, std::string_view name, std::string_view comment) {
    return {.id = id, .name = name, .comment = comment, .x = 0, .y = float(id) / 9, .direction = PIN_INPUT,
            .type = IN_SIGNAL, .value = VALUE_FLOAT};
}

constexpr orv::kit::PinSpec kPins[] = {
    Pin(1, "Сост. Р1", "Состояние реле 1"),       Pin(2, "Режим Р1", "Режим запуска реле 1"),
    Pin(3, "Таймер Р1", "Таймер реле 1"),         Pin(4, "Кол. им. Р1", "Количество импульсов реле 1"),
    Pin(5, "Сост. Р2", "Состояние реле 2"),       Pin(6, "Режим Р2", "Режим запуска реле 2"),
    Pin(7, "Таймер Р2", "Таймер реле 2"),         Pin(8, "Кол. им. Р2", "Количество импульсов реле 2"),
};

constexpr orv::kit::Shape kShape{.displayName = "Управление реле",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 164,
                                 .version = CMailboxModule::kSerialKept,
                                 .pins = kPins};

constexpr int kBaseRegister = 192;
constexpr std::int32_t kInitial[8] = {};

}  // namespace

class CORVS5Ctrl : public CMailboxModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS5Ctrl() : CMailboxModule(kShape, kBaseRegister, kInitial) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        const float v = AsFloat(value, valueType, text);
        switch (pinId) {
        case 1: case 2: case 5: case 6: SetWord(pinId - 1, TruncToInt(v)); break;  // states and modes
        case 3: case 4: case 7: case 8: SetFloat(pinId - 1, v); break;
        default: break;
        }
        return CMailboxModule::RefreshData(sender, pinId, text, value, valueType);
    }

    // A state reads "B" for 1, else "A"; "A" sets 0 and any other text 1.
    template <int P>
    std::string GetState() { return Word(P) == 1 ? "B" : "A"; }
    template <int P>
    void SetState(const std::string& t) { SetWord(P, t == "A" ? 0 : 1); }
    // A start mode reads "Таймер" for 1, else "Старт"; "Старт" sets 0 and any other text 1.
    template <int P>
    std::string GetMode() { return Word(P) == 1 ? "Таймер" : "Старт"; }
    template <int P>
    void SetMode(const std::string& t) { SetWord(P, t == "Старт" ? 0 : 1); }
    void AboutBox() { orv::glue::showAboutBox(); }
};

ORV_BEGIN_MEMBERS(CORVS5Ctrl, CMailboxModule)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "StateR1", GetState<0>, SetState<0>)
ORV_DISP_PROPERTY_EX(2, "ModeStartR1", GetMode<1>, SetMode<1>)
ORV_DISP_PROPERTY_EX(3, "TimerR1", GetF<2>, SetF<2>)
ORV_DISP_PROPERTY_EX(4, "PulseNumR1", GetF<3>, SetF<3>)
ORV_DISP_PROPERTY_EX(5, "StateR2", GetState<4>, SetState<4>)
ORV_DISP_PROPERTY_EX(6, "ModeStartR2", GetMode<5>, SetMode<5>)
ORV_DISP_PROPERTY_EX(7, "TimerR2", GetF<6>, SetF<6>)
ORV_DISP_PROPERTY_EX(8, "PulseNumR2", GetF<7>, SetF<7>)
ORV_DISP_PROPERTY_EX(9, "SerialNumH", GetSerialHigh, SetSerialHigh)
ORV_DISP_PROPERTY_EX(10, "SerialNumL", GetSerialLow, SetSerialLow)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS5Ctrl)
