// The radio pulse: bursts of a fill frequency repeated at a follow frequency
// (type code 2). Its cyclic flag is kept and forwarded, never sent.
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_TEXT2)};
// Places run from 2 to 7, and the 7 in every input counts the whole of kPins with the output. A
// new pin has to be added to kPins and counted in each declaration.
constexpr orv::kit::In<float> kFillIn{
    orv::gen::InputPin(2, 7, "Ч. заполн.", "Частота заполнения радиоимпульсного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kLevelIn{
    orv::gen::InputPin(3, 7, "Уровень", "Уровень радиоимпульсного сигнала", IN_SIGNAL)};
constexpr orv::kit::In<float> kFollowIn{
    orv::gen::InputPin(4, 7, "Ч. след.", "Частота следования радиоимпульсного сигнала", IN_SIGNAL)};
// The duration counts periods, not seconds, as the pin's text says.
constexpr orv::kit::In<float> kDurationIn{
    orv::gen::InputPin(5, 7, "Длительн.", "Длительность радиоимпульсного сигнала в периодах", IN_SIGNAL)};
constexpr orv::kit::In<std::int32_t> kCyclicIn{
    orv::gen::InputPin(6, 7, "Цикличн.", "Цикличность радиоимпульсного сигнала", IN_BOOL)};
constexpr orv::kit::In<std::int32_t> kOnIn{
    orv::gen::InputPin(7, 7, "Вкл\\Выкл", "Включение генератора", IN_BOOL, true)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kFillIn,   &kLevelIn, &kFollowIn,
                                                &kDurationIn, &kCyclicIn, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Радиоимпульсный сигнал", 116, 0x30000, kPins);

// These values index kFields, m_float and m_int alike. The follow frequency stands before the
// level here, while the pins and SetSignal put the level first, so use the names and not the pin
// order.
enum { kOn, kFill, kFollow, kLevel, kDuration, kCyclic };
constexpr Field kFields[] = {
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 9},
    {.persisted = "Частота заполнения сигнала", .def = 100, .index = 8, .code = 4},
    {.persisted = "Частота следования сигнала", .def = 1, .index = 10, .code = 5},
    {.persisted = "Уровень сигнала", .def = 1, .index = 9, .code = 6},
    {.persisted = "Длительность сигнала в периодах", .def = 1, .index = 11, .code = 7},
    {.type = FieldType::Flag, .persisted = "Цикличность сигнала", .def = 1, .code = 8}};
// By code this sends 4, 6, 5, 7: the level goes ahead of the follow frequency. The cyclic flag, 8,
// and the on flag, 9, are left out.
constexpr int kSendOrder[] = {kFill, kLevel, kFollow, kDuration};
// Unlike kSendOrder, this runs straight through the codes 4 to 9 and includes both flags.
constexpr int kHandshake[] = {kFill, kFollow, kLevel, kDuration, kCyclic, kOn};
constexpr orv::gen::KindSpec kKind{
    .typeCode = 2, .channel = &kChannelOut, .superInput = &orv::gen::kSuperRadioPulse, .fields = kFields,
    .sendOrder = kSendOrder, .handshake = kHandshake};

}  // namespace

// The base class does the sending and storing according to kKind; this class supplies the call
// that replaces all signal values together.
struct COrvGeneratorRadioImpCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorRadioImpCtrl() : CWaveGenerator(kShape, kKind) {}

    // Four floats in a row give the compiler no way to catch a swapped pair. The order is fill,
    // level, follow, duration, so the defaults read SetSignal(100, 1, 1, 1, true).
    void SetSignal(float fill, float level, float follow, float duration, orv::com::VariantBool cyclic) {
        // Returns before any assignment, so a refused call keeps the earlier values complete.
        if (!SignalAllowed()) return;
        m_float[kFill] = fill;
        m_float[kLevel] = level;
        m_float[kFollow] = follow;
        m_float[kDuration] = duration;
        // The COM truth value is reduced to 1 or 0, the form the flag's default of 1 also has.
        m_int[kCyclic] = orv::com::fromVariantBool(cyclic) ? 1 : 0;
        SignalSet();
    }
};

// Each pin handler and property names its field by template argument, so a field can move in the
// enum without changes here. The ids cannot move: Activate is 8 in this generator but 7 in the
// pulse generator.
ORV_BEGIN_MEMBERS(COrvGeneratorRadioImpCtrl, CWaveGenerator)
ORV_ON(kFillIn, OnNumber<kFill>)
ORV_ON(kLevelIn, OnNumber<kLevel>)
ORV_ON(kFollowIn, OnNumber<kFollow>)
ORV_ON(kDurationIn, OnNumber<kDuration>)
ORV_ON(kCyclicIn, OnWhole<kCyclic>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "FillFrequency", GetFloat<kFill>, SetFloat<kFill>)
ORV_DISP_PROPERTY_EX(4, "Level", GetFloat<kLevel>, SetFloat<kLevel>)
ORV_DISP_PROPERTY_EX(5, "FollowFrequency", GetFloat<kFollow>, SetFloat<kFollow>)
ORV_DISP_PROPERTY_EX(6, "Duration", GetFloat<kDuration>, SetFloat<kDuration>)
ORV_DISP_PROPERTY_EX(7, "Cyclic", GetFlag<kCyclic>, SetFlag<kCyclic>)
ORV_DISP_PROPERTY_EX(8, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(9, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorRadioImpCtrl)
