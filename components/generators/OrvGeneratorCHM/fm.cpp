// The frequency modulation of a carrier by a modulating frequency to a depth (type code 10).
#include "components/generators/common/generator.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    orv::gen::OutputPin(VALUE_INT),
    orv::gen::InputPin(2, 6, "Нес. част.", "Частота несущего сигнала", IN_SIGNAL),
    orv::gen::InputPin(3, 6, "Мод. част.", "Частота частотной модуляции", IN_SIGNAL),
    orv::gen::InputPin(4, 6, "Уровень", "Уровень сигнала частотной модуляции", IN_SIGNAL),
    orv::gen::InputPin(5, 6, "Глубина", "Глубина частотной модуляции", IN_SIGNAL),
    orv::gen::InputPin(6, 6, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr auto kShape = orv::gen::GeneratorShape("Частотная модуляция", 100, 0x30000, kPins);

enum { kLevel, kCarrier, kModulation, kDepth, kOn };
constexpr Field kFields[] = {
    {.persisted = "Уровень сигнала", .def = 1, .pin = 4, .index = 28, .code = 45},
    {.persisted = "Частота несущего сигнала", .def = 1000, .pin = 2, .index = 27, .code = 46},
    {.persisted = "Частота модуляции", .def = 1, .pin = 3, .index = 29, .code = 47},
    {.persisted = "Глубина модуляции", .def = 0, .pin = 5, .index = 30, .code = 48},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .pin = 6, .code = 49}};
constexpr int kSendOrder[] = {kCarrier, kModulation, kLevel, kDepth};
constexpr int kHandshake[] = {kCarrier, kModulation, kLevel, kDepth, kOn};
constexpr orv::gen::KindSpec kKind{.typeCode = 10,
                                   .superInput = 11,
                                   .fields = kFields,
                                   .sendOrder = kSendOrder,
                                   .handshake = kHandshake,
                                   .ownFrom = 0x30000};

}  // namespace

struct COrvGeneratorCHMCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorCHMCtrl() : CWaveGenerator(kShape, kKind) {}

    void SetSignal(float carrier, float modulation, float level, float depth) {
        if (!SignalAllowed()) return;
        m_float[kCarrier] = carrier;
        m_float[kModulation] = modulation;
        m_float[kLevel] = level;
        m_float[kDepth] = depth;
        SignalSet();
    }
};

ORV_BEGIN_MEMBERS(COrvGeneratorCHMCtrl, CWaveGenerator)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "CentralFrequency", GetFloat<kCarrier>, SetFloat<kCarrier>)
ORV_DISP_PROPERTY_EX(4, "ModFrequency", GetFloat<kModulation>, SetFloat<kModulation>)
ORV_DISP_PROPERTY_EX(5, "Level", GetFloat<kLevel>, SetFloat<kLevel>)
ORV_DISP_PROPERTY_EX(6, "Depth", GetFloat<kDepth>, SetFloat<kDepth>)
ORV_DISP_PROPERTY_EX(7, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(8, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorCHMCtrl)
