// The sine generator: a sine of a frequency, level and offset, as the first
// sine of the generator program (type code 1) or its second (8).
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;
using orv::gen::Sends;

namespace {

// Keeps one sine's variant, on state, frequency, level and shift in slots numbered by one enum,
// while tables tell the base class which pin, parameter code and program index belong to each
// slot. The class adds what depends on there being two sines: the type code in force, the order in
// which a whole set is sent, and the ways to switch the variant. Pins, script properties and the
// host's parameter calls all end in the same slots, so a new field needs its enum entry, table row
// and member map lines together.
constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_TEXT2, "Выход -  канал генератора")};
constexpr orv::kit::In<float> kFrequencyIn{
    orv::gen::InputPin(2, 5, "Частота", "Частота синусоидального сигнала", IN_SIGNAL, true)};
constexpr orv::kit::In<float> kLevelIn{
    orv::gen::InputPin(3, 5, "Уровень", "Уровень синусоидального сигнала", IN_SIGNAL, true)};
constexpr orv::kit::In<float> kShiftIn{
    orv::gen::InputPin(4, 5, "Смещен.", "Смещение синусоидального сигнала", IN_SIGNAL, true)};
constexpr orv::kit::In<std::int32_t> kOnIn{
    orv::gen::InputPin(5, 5, "Вкл\\Выкл", "Включение генератора", IN_BOOL, true)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kFrequencyIn, &kLevelIn, &kShiftIn, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Синусоидальный сигнал", 84, 0x30001, kPins);

// These number the rows of kFields and the slots of m_int and m_float alike, so the order here
// must stay that of the rows below.
enum { kVariant, kOn, kFrequency, kLevel, kShift };
// The plain code and index serve the first sine, code2 and index2 the second: frequency is code 0
// under index 1, or code 36 under index 20. The variant has no code in its row and arrives as code
// 101 instead.
constexpr Field kFields[] = {
    {.type = FieldType::Int, .persisted = "Сигнал", .def = 1, .since = 0x30001},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 3, .pinSends = Sends::OnOff,
     .putSends = Sends::OnOff, .code2 = 39},
    {.persisted = "Частота сигнала", .def = 100, .index = 1, .code = 0, .pinSends = Sends::Alone,
     .putSends = Sends::Alone, .index2 = 20, .code2 = 36},
    {.persisted = "Уровень сигнала", .def = 1, .index = 2, .code = 1, .pinSends = Sends::Alone,
     .putSends = Sends::Alone, .index2 = 21, .code2 = 37},
    {.persisted = "Смещение сигнала", .def = 0, .index = 5, .code = 2, .pinSends = Sends::Alone,
     .putSends = Sends::Alone, .index2 = 22, .code2 = 38}};
// Entries are slots, not program indices: for the first sine they stand for indices 1, 2 and 5.
constexpr int kSendOrder[] = {kFrequency, kLevel, kShift};
constexpr int kHandshake[] = {kFrequency, kLevel, kShift, kOn};
constexpr orv::gen::KindSpec kKind{.typeCode = 1,
                                   .channel = &kChannelOut,
                                   .superInput = &orv::gen::kSuperSine,
                                   .superInput2 = &orv::gen::kSuperSine2,
                                   .fields = kFields,
                                   .sendOrder = kSendOrder,
                                   .handshake = kHandshake,
                                   .numberPut = orv::gen::NumberPut::Alone,
                                   .numberIgnoredInSlave = true};

// Program type codes, not the sine numbers users see: sine number 2 is type code 8.
constexpr int kFirstSine = 1;
constexpr int kSecondSine = 8;

}  // namespace

struct COrvGeneratorCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorCtrl() : CWaveGenerator(kShape, kKind) {}

    // A stored value other than 1 counts as the second sine, so callers get 1 or 8 and nothing
    // else.
    int TypeCode() const override { return m_int[kVariant] == kFirstSine ? kFirstSine : kSecondSine; }
    bool SecondVariant() const override { return TypeCode() == kSecondSine; }

    // The set takes the other sine off the output and applies its own before its values.
    void SendSet() override {
        const int own = TypeCode(), other = own == kFirstSine ? kSecondSine : kFirstSine;
        Send(UNIT_PARAM_OUTPUT_CHANNEL, m_number);
        // Index 0 selects the kind that the next commands act on, so the delete hits the other
        // sine.
        Send(0, other);
        Send(UNIT_PARAM_DELETE, 0);
        // The selection still points at the other sine here; without selecting again, the apply
        // and the values would go to it.
        Send(0, own);
        Send(UNIT_PARAM_APPLY, 0);
        SendFields();
        Send(Activated() ? UNIT_PARAM_START : UNIT_PARAM_STOP, 0);
    }

    std::int32_t OnChangeGenParam(std::int32_t code, float value, const std::string& text) override {
        if (code == 101) {
            // The superposition sends 1.0 for its first sine input and 2.0 for the second; the new
            // variant is stored and nothing is sent from here.
            m_int[kVariant] = value == 1.0f ? kFirstSine : kSecondSine;
            return 0;
        }
        return CWaveGenerator::OnChangeGenParam(code, value, text);
    }

    std::string GetSinusNumber() { return m_int[kVariant] == kFirstSine ? "1" : "2"; }
    void SetSinusNumber(const std::string& text) {
        // A slave's variant is given by its master through code 101, so a number set by hand is
        // ignored.
        if (IsSlave()) return;
        // Text other than "1", the empty string included, picks the second sine.
        const int variant = text == "1" ? kFirstSine : kSecondSine;
        if (variant != m_int[kVariant]) {
            m_int[kVariant] = variant;
            Unit().SendParams();
        }
        SetModifiedFlag();
    }

    // Stores all three values before the one SignalSet call, so it sees them together; when the
    // signal is not allowed, none of them changes.
    void SetSignal(float frequency, float level, float shift) {
        if (!SignalAllowed()) return;
        m_float[kFrequency] = frequency;
        m_float[kLevel] = level;
        m_float[kShift] = shift;
        SignalSet();
    }
};

ORV_BEGIN_MEMBERS(COrvGeneratorCtrl, CWaveGenerator)
ORV_ON(kFrequencyIn, OnNumber<kFrequency>)
ORV_ON(kLevelIn, OnNumber<kLevel>)
ORV_ON(kShiftIn, OnNumber<kShift>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "Frequency", GetFloat<kFrequency>, SetFloat<kFrequency>)
ORV_DISP_PROPERTY_EX(4, "Level", GetFloat<kLevel>, SetFloat<kLevel>)
ORV_DISP_PROPERTY_EX(5, "Shift", GetFloat<kShift>, SetFloat<kShift>)
ORV_DISP_PROPERTY_EX(6, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(7, "Number", GetNumber, SetNumber)
ORV_DISP_PROPERTY_EX(8, "SinusNumber", GetSinusNumber, SetSinusNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorCtrl)
