// The noise generator: white, band, pink or deterministic noise between two
// frequencies (type code 3).
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;
using orv::gen::Sends;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_INT)};
constexpr orv::kit::In<float> kStartIn{orv::gen::InputPin(2, 6, "Н. част.", "Начальная частота", IN_SIGNAL)};
constexpr orv::kit::In<float> kEndIn{orv::gen::InputPin(3, 6, "К. част.", "Конечная частота", IN_SIGNAL)};
constexpr orv::kit::In<float> kLevelIn{orv::gen::InputPin(4, 6, "Уровень", "Уровень сигнала шума", IN_SIGNAL)};
// The handle takes a value of any type, and OnChoice in the member table turns it into the stored
// choice. The other inputs have a fixed type.
constexpr orv::kit::In<orv::kit::Any> kTypeIn{orv::gen::InputPin(5, 6, "Тип", "Тип сигнала", IN_STRING)};
constexpr orv::kit::In<std::int32_t> kOnIn{orv::gen::InputPin(6, 6, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kStartIn, &kEndIn, &kLevelIn, &kTypeIn, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Шум", 100, 0x30000, kPins);

// The position in this list is the number kept in m_int[kType]: 0 white, 1 band, 2 pink, 3
// deterministic. Inserting a name in the middle would change the meaning of stored numbers.
constexpr const char* kNoiseTypes[] = {"Белый", "Полосовой", "Розовый", "Детерминированный"};

enum { kLevel, kType, kStart, kEnd, kOn };
// The entries follow the enum above, since its values index this table. The level is the only
// field whose two modes differ: Alone for pinSends but Set for putSends. The on flag uses OnOff
// for both.
constexpr Field kFields[] = {
    {.persisted = "Уровень сигнала", .def = 1, .index = 12, .code = 10, .pinSends = Sends::Alone,
     .putSends = Sends::Set},
    {.type = FieldType::Choice, .persisted = "Скорость изменения сигнала", .def = 0, .index = 15,
     .code = 11, .pinSends = Sends::Alone, .putSends = Sends::Alone},
    {.persisted = "Начальная частота", .def = 0, .index = 13, .code = 12, .pinSends = Sends::Alone,
     .putSends = Sends::Alone},
    {.persisted = "Конечная частота", .def = 1000, .index = 14, .code = 13, .pinSends = Sends::Alone,
     .putSends = Sends::Alone},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 14, .pinSends = Sends::OnOff,
     .putSends = Sends::OnOff}};
// The order is not that of kFields: start, end, level and type have codes 12, 13, 10, 11. The
// handshake adds the on flag, 14, at the end.
constexpr int kSendOrder[] = {kStart, kEnd, kLevel, kType};
constexpr int kHandshake[] = {kStart, kEnd, kLevel, kType, kOn};
constexpr orv::gen::KindSpec kKind{.typeCode = 3,
                                   .channel = &kChannelOut,
                                   .superInput = &orv::gen::kSuperNoise,
                                   .fields = kFields,
                                   .sendOrder = kSendOrder,
                                   .handshake = kHandshake,
                                   .numberFrom = 0x10001,
                                   .numberPut = orv::gen::NumberPut::Alone,
                                   .choices = {kNoiseTypes, 3}};

}  // namespace

struct COrvGeneratorNoiseCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorNoiseCtrl() : CWaveGenerator(kShape, kKind) {}

    // The set applies the noise before its values and never deletes it.
    void SendSet() override {
        // Replaces the inherited set as a whole, without calling it. With the generator on, the
        // sequence is channel number, type code, apply, the fields, start.
        Send(UNIT_PARAM_OUTPUT_CHANNEL, m_number);
        Send(0, TypeCode());
        Send(UNIT_PARAM_APPLY, 0);
        SendFields();
        // Exactly one of the two closes the set. A generator that is switched off still gets its
        // values first and is then stopped.
        Send(Activated() ? UNIT_PARAM_START : UNIT_PARAM_STOP, 0);
    }

    // Nothing changes when the signal is not allowed. The parameters run start, end, level,
    // although the enum puts the level first, so the assignments go by name.
    void SetSignal(float start, float end, float level, const std::string& type) {
        if (!SignalAllowed()) return;
        m_float[kStart] = start;
        m_float[kEnd] = end;
        m_float[kLevel] = level;
        // The caller gives the type as text, and the field stores its number; "Полосовой", for
        // example, stands at position 1 in kNoiseTypes.
        m_int[kType] = m_kind.choices.Index(type);
        SignalSet();
    }
};

// The type is bound through OnChoice, GetChoice and SetChoice rather than the number handlers,
// because m_int holds an index and not the text. Ids and names must stay fixed for automation
// callers.
ORV_BEGIN_MEMBERS(COrvGeneratorNoiseCtrl, CWaveGenerator)
ORV_ON(kStartIn, OnNumber<kStart>)
ORV_ON(kEndIn, OnNumber<kEnd>)
ORV_ON(kLevelIn, OnNumber<kLevel>)
ORV_ON(kTypeIn, OnChoice<kType>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "StartFrequency", GetFloat<kStart>, SetFloat<kStart>)
ORV_DISP_PROPERTY_EX(4, "EndFrequency", GetFloat<kEnd>, SetFloat<kEnd>)
ORV_DISP_PROPERTY_EX(5, "Level", GetFloat<kLevel>, SetFloat<kLevel>)
ORV_DISP_PROPERTY_EX(6, "Type", GetChoice<kType>, SetChoice<kType>)
ORV_DISP_PROPERTY_EX(7, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(8, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorNoiseCtrl)
