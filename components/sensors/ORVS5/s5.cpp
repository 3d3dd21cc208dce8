// The relay control module S5: the states, start modes, timers and pulse
// counts of its two relays, sent to the module's registers 192 to 220.
#include "components/sensors/common/mailboxmodule.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

// The parameters in register order, each with its pin: the state, start
// mode, timer and pulse count of relay 1, then the same of relay 2.
enum Parameter { StateR1, ModeR1, TimerR1, PulsesR1, StateR2, ModeR2, TimerR2, PulsesR2 };

constexpr orv::kit::In<float> kStateR1{{.id = 1, .name = "Сост. Р1", .comment = "Состояние реле 1"}};
constexpr orv::kit::In<float> kModeR1{{.id = 2, .name = "Режим Р1", .comment = "Режим запуска реле 1"}};
constexpr orv::kit::In<float> kTimerR1{{.id = 3, .name = "Таймер Р1", .comment = "Таймер реле 1"}};
constexpr orv::kit::In<float> kPulsesR1{{.id = 4, .name = "Кол. им. Р1", .comment = "Количество импульсов реле 1"}};
constexpr orv::kit::In<float> kStateR2{{.id = 5, .name = "Сост. Р2", .comment = "Состояние реле 2"}};
constexpr orv::kit::In<float> kModeR2{{.id = 6, .name = "Режим Р2", .comment = "Режим запуска реле 2"}};
constexpr orv::kit::In<float> kTimerR2{{.id = 7, .name = "Таймер Р2", .comment = "Таймер реле 2"}};
constexpr orv::kit::In<float> kPulsesR2{{.id = 8, .name = "Кол. им. Р2", .comment = "Количество импульсов реле 2"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kStateR1, &kModeR1, &kTimerR1, &kPulsesR1,
                                                &kStateR2, &kModeR2, &kTimerR2, &kPulsesR2};

constexpr orv::kit::Shape kShape{.displayName = "Управление реле",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 164,
                                 .version = CMailboxModule::kSerialKept,
                                 .layout = kPins};

constexpr int kBaseRegister = 192;
constexpr std::int32_t kInitial[8] = {};

}  // namespace

class CORVS5Ctrl : public CMailboxModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS5Ctrl() : CMailboxModule(kShape, kBaseRegister, kInitial) {}

    // States and modes are words (the value truncated), timers and pulse counts floats.
    template <int P>
    void OnWord(float v) { SetWord(P, TruncToInt(v)); }
    template <int P>
    void OnFloat(float v) { SetFloat(P, v); }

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
ORV_ON(kStateR1, OnWord<StateR1>)
ORV_ON(kModeR1, OnWord<ModeR1>)
ORV_ON(kTimerR1, OnFloat<TimerR1>)
ORV_ON(kPulsesR1, OnFloat<PulsesR1>)
ORV_ON(kStateR2, OnWord<StateR2>)
ORV_ON(kModeR2, OnWord<ModeR2>)
ORV_ON(kTimerR2, OnFloat<TimerR2>)
ORV_ON(kPulsesR2, OnFloat<PulsesR2>)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "StateR1", GetState<StateR1>, SetState<StateR1>)
ORV_DISP_PROPERTY_EX(2, "ModeStartR1", GetMode<ModeR1>, SetMode<ModeR1>)
ORV_DISP_PROPERTY_EX(3, "TimerR1", GetF<TimerR1>, SetF<TimerR1>)
ORV_DISP_PROPERTY_EX(4, "PulseNumR1", GetF<PulsesR1>, SetF<PulsesR1>)
ORV_DISP_PROPERTY_EX(5, "StateR2", GetState<StateR2>, SetState<StateR2>)
ORV_DISP_PROPERTY_EX(6, "ModeStartR2", GetMode<ModeR2>, SetMode<ModeR2>)
ORV_DISP_PROPERTY_EX(7, "TimerR2", GetF<TimerR2>, SetF<TimerR2>)
ORV_DISP_PROPERTY_EX(8, "PulseNumR2", GetF<PulsesR2>, SetF<PulsesR2>)
ORV_DISP_PROPERTY_EX(9, "SerialNumH", GetSerialHigh, SetSerialHigh)
ORV_DISP_PROPERTY_EX(10, "SerialNumL", GetSerialLow, SetSerialLow)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS5Ctrl)
