// The pulse generator: rectangular pulses of a frequency, level, offset and
// duty cycle (type code 6).
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_TEXT2)};
// The five inputs take places 2 to 6, and the 6 beside each place counts all entries of kPins, the
// output among them. Adding a pin changes that count in every input.
constexpr orv::kit::In<float> kFrequencyIn{
    orv::gen::InputPin(2, 6, "Частота", "Частота импульсного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kLevelIn{orv::gen::InputPin(3, 6, "Уровень", "Уровень импульсного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kShiftIn{orv::gen::InputPin(4, 6, "Смещен.", "Смещение импульсного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kDutyIn{orv::gen::InputPin(5, 6, "Скважн.", "Скважность импульсного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<std::int32_t> kOnIn{
    orv::gen::InputPin(6, 6, "Вкл\\Выкл", "Включение генератора", IN_BOOL, true)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kFrequencyIn, &kLevelIn, &kShiftIn, &kDutyIn, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Импульсный сигнал", 100, 0x30000, kPins);

// The on flag comes first here, so the frequency has index 1. These numbers index m_float as well
// as kFields, and a changed order has to be made in both lists.
enum { kOn, kFrequency, kLevel, kShift, kDuty };
constexpr Field kFields[] = {
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 31},
    {.persisted = "Частота сигнала", .def = 100, .index = 16, .code = 27},
    {.persisted = "Уровень сигнала", .def = 1, .index = 17, .code = 28},
    {.persisted = "Смещение сигнала", .def = 0, .index = 18, .code = 29},
    {.persisted = "Скважность сигнала", .def = 0.5, .index = 19, .code = 30}};
constexpr int kSendOrder[] = {kFrequency, kLevel, kShift, kDuty};
// The codes go out here as 27, 28, 29, 30, 31. kSendOrder is the same list without the final on
// flag, 31.
constexpr int kHandshake[] = {kFrequency, kLevel, kShift, kDuty, kOn};
constexpr orv::gen::KindSpec kKind{
    .typeCode = 6, .channel = &kChannelOut, .superInput = &orv::gen::kSuperPulse, .fields = kFields,
    .sendOrder = kSendOrder, .handshake = kHandshake};

}  // namespace

// Adds only the one-call SetSignal to CWaveGenerator; single values come in through the handlers
// and properties bound in the table below.
struct COrvGeneratorImpCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorImpCtrl() : CWaveGenerator(kShape, kKind) {}

    // All four parameters are floats, so a swapped pair still compiles. The defaults of kFields
    // correspond to SetSignal(100, 1, 0, 0.5).
    void SetSignal(float frequency, float level, float shift, float duty) {
        // A refused call must leave the stored signal untouched, so the check stands before the
        // first assignment.
        if (!SignalAllowed()) return;
        m_float[kFrequency] = frequency;
        m_float[kLevel] = level;
        m_float[kShift] = shift;
        m_float[kDuty] = duty;
        // Comes last because the four values have to be in place before the signal is set.
        SignalSet();
    }
};

// The handler has to fit the pin's type: OnNumber for the float inputs, OnWhole for the integer
// one. The duty field is published as "Porosity", a name that automation scripts depend on.
ORV_BEGIN_MEMBERS(COrvGeneratorImpCtrl, CWaveGenerator)
ORV_ON(kFrequencyIn, OnNumber<kFrequency>)
ORV_ON(kLevelIn, OnNumber<kLevel>)
ORV_ON(kShiftIn, OnNumber<kShift>)
ORV_ON(kDutyIn, OnNumber<kDuty>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "Frequency", GetFloat<kFrequency>, SetFloat<kFrequency>)
ORV_DISP_PROPERTY_EX(4, "Level", GetFloat<kLevel>, SetFloat<kLevel>)
ORV_DISP_PROPERTY_EX(5, "Shift", GetFloat<kShift>, SetFloat<kShift>)
ORV_DISP_PROPERTY_EX(6, "Porosity", GetFloat<kDuty>, SetFloat<kDuty>)
ORV_DISP_PROPERTY_EX(7, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(8, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorImpCtrl)
