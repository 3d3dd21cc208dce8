// The saw tooth: rising, falling or triangular teeth of a frequency, level
// and offset, repeated or once (type code 11).
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_INT)};
// The six inputs occupy places 2 to 7 of the seven pins in kPins. The second number must grow in
// all of them when a pin is added.
constexpr orv::kit::In<float> kFrequencyIn{
    orv::gen::InputPin(2, 7, "Частота", "Частота пилообразного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kLevelIn{orv::gen::InputPin(3, 7, "Уровень", "Уровень пилообразного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kShiftIn{
    orv::gen::InputPin(4, 7, "Смещен.", "Смещение пилообразного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<std::int32_t> kCyclicIn{
    orv::gen::InputPin(5, 7, "Цикличн.", "Цикличность пилообразного сигнала", IN_BOOL)};
// Takes a value of any type, unlike the float inputs beside it, and is therefore bound to OnChoice
// instead of OnNumber.
constexpr orv::kit::In<orv::kit::Any> kTypeIn{
    orv::gen::InputPin(6, 7, "Тип пилы", "Тип пилообразного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<std::int32_t> kOnIn{orv::gen::InputPin(7, 7, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kFrequencyIn, &kLevelIn, &kShiftIn,
                                                &kCyclicIn,   &kTypeIn,      &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Пилообразный сигнал", 116, 0x30000, kPins);

// The index in this list is the stored type: 0 rising, 1 falling, 2 triangular. Reordering the
// names would give saved and automated numbers another meaning.
constexpr const char* kSawTypes[] = {"Нарастающий", "Ниспадающий", "Треугольный"};

// The type precedes the cyclic flag here, while the pins and SetSignal have them the other way
// round. The values must match the positions in kFields and also select the slots of m_float and
// m_int.
enum { kOn, kFrequency, kLevel, kShift, kType, kCyclic };
constexpr Field kFields[] = {
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 55},
    {.persisted = "Частота сигнала", .def = 100, .index = 31, .code = 51},
    {.persisted = "Уровень сигнала", .def = 1, .index = 32, .code = 50},
    {.persisted = "Смещение сигнала", .def = 0, .index = 33, .code = 52},
    {.type = FieldType::Choice, .persisted = "Тип пилы", .def = 0, .index = 34, .code = 53},
    {.type = FieldType::Flag, .persisted = "Цикличность", .def = 1, .index = 35, .code = 54}};
// Type goes before cyclic, giving the codes 51, 50, 52, 53, 54; the on flag is not part of this
// list.
constexpr int kSendOrder[] = {kFrequency, kLevel, kShift, kType, kCyclic};
// Cyclic goes before type here, and the on flag comes last: 51, 50, 52, 54, 53, 55. The two arrays
// are therefore not interchangeable.
constexpr int kHandshake[] = {kFrequency, kLevel, kShift, kCyclic, kType, kOn};
constexpr orv::gen::KindSpec kKind{.typeCode = 11,
                                   .channel = &kChannelOut,
                                   .superInput = &orv::gen::kSuperSaw,
                                   .fields = kFields,
                                   .sendOrder = kSendOrder,
                                   .handshake = kHandshake,
                                   .numberFrom = 0x10001,
                                   .choices = {kSawTypes, 2},
                                   .numberIgnoredInSlave = true};

}  // namespace

// Brings the pins, fields and orders above together with the inherited generator behaviour, and
// adds a call that sets the whole signal.
struct COrvGeneratorSawCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorSawCtrl() : CWaveGenerator(kShape, kKind) {}

    // The type is passed as an index into kSawTypes, so 2 asks for triangular teeth; the noise
    // generator's SetSignal takes a text instead. If the signal is not allowed, the old values all
    // stay.
    void SetSignal(float frequency, float level, float shift, orv::com::VariantBool cyclic, std::int32_t type) {
        if (!SignalAllowed()) return;
        m_float[kFrequency] = frequency;
        m_float[kLevel] = level;
        m_float[kShift] = shift;
        m_int[kCyclic] = orv::com::fromVariantBool(cyclic) ? 1 : 0;
        m_int[kType] = type;
        // Runs after all five fields are stored, so that the set is made from the new signal
        // alone.
        SignalSet();
    }
};

// Activate has id 6 here and comes before Cyclic, unlike in the radio pulse. Callers bound by id
// rely on these numbers, so new members need new ids at the end.
ORV_BEGIN_MEMBERS(COrvGeneratorSawCtrl, CWaveGenerator)
ORV_ON(kFrequencyIn, OnNumber<kFrequency>)
ORV_ON(kLevelIn, OnNumber<kLevel>)
ORV_ON(kShiftIn, OnNumber<kShift>)
ORV_ON(kCyclicIn, OnWhole<kCyclic>)
ORV_ON(kTypeIn, OnChoice<kType>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "Frequency", GetFloat<kFrequency>, SetFloat<kFrequency>)
ORV_DISP_PROPERTY_EX(4, "Level", GetFloat<kLevel>, SetFloat<kLevel>)
ORV_DISP_PROPERTY_EX(5, "Shift", GetFloat<kShift>, SetFloat<kShift>)
ORV_DISP_PROPERTY_EX(6, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(7, "Cyclic", GetFlag<kCyclic>, SetFlag<kCyclic>)
ORV_DISP_PROPERTY_EX(8, "PilaType", GetChoice<kType>, SetChoice<kType>)
ORV_DISP_PROPERTY_EX(9, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorSawCtrl)
