// The two-channel synchronous generator module S7: level, frequency, shift
// and switch of each channel and the phase between them, sent to the
// module's registers 308 to 340.
#include "components/sensors/common/mailboxmodule.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

// Pin ids follow the order of the list below and not the register order: frequency comes before
// level here, while level comes first in `Parameter`. Pin 1 therefore feeds parameter 1 and pin 2
// feeds parameter 0. The link between a pin and its parameter is made by name in the member map at
// the end.
constexpr orv::kit::In<float> kFrequencyA{{.id = 1, .name = "Частота A", .comment = "Частота сигнала A генератора"}};
constexpr orv::kit::In<float> kLevelA{{.id = 2, .name = "Уровень A", .comment = "Уровень сигнала A генератора"}};
constexpr orv::kit::In<float> kShiftA{
    {.id = 3, .name = "Смещен. A", .comment = "Смещение сигнала A генератора относительно нуля"}};
// The switches are integer pins, unlike the other seven, because their word is passed on whole and
// not as a float.
constexpr orv::kit::In<std::int32_t> kSwitchA{
    {.id = 4, .name = "Вкл/выкл A", .comment = "Включение A генератора", .multiLink = true}};
constexpr orv::kit::In<float> kFrequencyB{{.id = 5, .name = "Частота B", .comment = "Частота сигнала B генератора"}};
constexpr orv::kit::In<float> kLevelB{{.id = 6, .name = "Уровень B", .comment = "Уровень сигнала B генератора"}};
constexpr orv::kit::In<float> kShiftB{
    {.id = 7, .name = "Смещен. B", .comment = "Смещение сигнала B генератора относительно нуля"}};
constexpr orv::kit::In<std::int32_t> kSwitchB{
    {.id = 8, .name = "Вкл/выкл B", .comment = "Включение B генератора", .multiLink = true}};
constexpr orv::kit::In<float> kPhase{
    {.id = 9, .name = "Фаза", .comment = "Фаза сигнала B генератора относительно сигнала A генератора"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFrequencyA, &kLevelA,  &kShiftA,  &kSwitchA, &kFrequencyB,
                                                &kLevelB,     &kShiftB,  &kSwitchB, &kPhase};

constexpr orv::kit::Shape kShape{.displayName = "Синхронный генератор",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 164,
                                 .version = CMailboxModule::kSerialKept,
                                 .layout = kPins};

// The nine parameters lie four apart from this base, so parameter P belongs to register 308 + 4 *
// P: `LevelA` (0) is 308, `FrequencyB` (5) is 328 and `Phase` (8) is 340. Inserting or reordering
// an enumerator moves each one after it to another register.
constexpr int kBaseRegister = 308;
// In register order: level, frequency, shift, switch of A; the same of B; the phase.
enum Parameter { LevelA, FrequencyA, ShiftA, StatusA, LevelB, FrequencyB, ShiftB, StatusB, Phase };
// Indexed by `Parameter`, so the order must match the enum. Float parameters are held as the bits
// of the float in a 32-bit word: 1.0f is 0x3F800000, not 1. The plain zeros serve both kinds,
// since zero bits also read as 0.0f for the shifts and the phase, and as off for the switches.
const std::int32_t kInitial[9] = {COrvBasicOle::FloatBits(1.0f), COrvBasicOle::FloatBits(1000.0f), 0, 0,
                                  COrvBasicOle::FloatBits(1.0f), COrvBasicOle::FloatBits(1000.0f), 0, 0, 0};

}  // namespace

class CORVS7Ctrl : public CMailboxModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS7Ctrl() : CMailboxModule(kShape, kBaseRegister, kInitial) {}

    // P is fixed at compile time, so each pin in the member map gets its own handler without a
    // lookup by pin id.
    template <int P>
    void OnValue(float v) { SetFloat(P, v); }
    // The switches go to the module as received.
    template <int P>
    void OnSwitch(std::int32_t, const orv::kit::Arrival& a) { SetWord(P, a.value); }

    // A switch on is stored as -1.
    template <int P>
    orv::com::VariantBool GetSwitch() { return orv::com::toVariantBool(Word(P) != 0); }
    // Only -1 or 0 is stored from here, while a pin may leave another word: after a 5 arrives on
    // the pin the property reads true, and setting it to true then replaces the 5 with -1.
    template <int P>
    void SetSwitch(orv::com::VariantBool v) { SetWord(P, orv::com::fromVariantBool(v) ? -1 : 0); }
    void AboutBox() { orv::glue::showAboutBox(); }
};

// A pin and its property must name the same enumerator, because both work on that one stored
// parameter. The template argument picks the register; the number in a property entry is only its
// dispatch id.
ORV_BEGIN_MEMBERS(CORVS7Ctrl, CMailboxModule)
ORV_ON(kFrequencyA, OnValue<FrequencyA>)
ORV_ON(kLevelA, OnValue<LevelA>)
ORV_ON(kShiftA, OnValue<ShiftA>)
ORV_ON(kSwitchA, OnSwitch<StatusA>)
ORV_ON(kFrequencyB, OnValue<FrequencyB>)
ORV_ON(kLevelB, OnValue<LevelB>)
ORV_ON(kShiftB, OnValue<ShiftB>)
ORV_ON(kSwitchB, OnSwitch<StatusB>)
ORV_ON(kPhase, OnValue<Phase>)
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
