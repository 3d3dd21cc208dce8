// The logarithmic frequency sweep from a start to an end frequency at a speed (type code 5).
#include "components/generators/common/sweep.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::gen;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    OutputPin(VALUE_INT),
    InputPin(2, 7, "Н. част.", "Начальная частота", IN_SIGNAL),
    InputPin(3, 7, "К. част.", "Конечная частота", IN_SIGNAL),
    InputPin(4, 7, "Уровень", "Уровень сигнала ЛогЧМ", IN_SIGNAL),
    InputPin(5, 7, "Скорость", "Скорость изменения сигнала", IN_SIGNAL),
    InputPin(6, 7, "Цикличн.", "Цикличность сигнала ЛогЧМ", IN_BOOL),
    InputPin(7, 7, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr auto kShape = GeneratorShape("Логарифмическая частотная модуляция", 116, 0x30000, kPins);

constexpr Field kFields[] = {
    {.persisted = "Уровень сигнала", .def = 1, .pin = 4, .index = 2, .code = 21},
    {.type = FieldType::Flag, .persisted = "Цикличность сигнала", .def = 1, .pin = 6, .index = 3, .code = 22},
    {.persisted = "Начальная частота", .def = 0, .pin = 2, .index = 1, .code = 23},
    {.persisted = "Конечная частота", .def = 1000, .pin = 3, .index = 6, .code = 24},
    {.persisted = "Скорость изменения сигнала", .def = 1, .pin = 5, .index = 4, .code = 25},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .pin = 7, .code = 26}};
constexpr int kSendOrder[] = {kSweepStart, kSweepEnd, kSweepLevel, kSweepCyclic, kSweepSpeed};
constexpr int kHandshake[] = {kSweepStart, kSweepEnd, kSweepLevel, kSweepSpeed, kSweepCyclic, kSweepOn};
constexpr KindSpec kKind{.typeCode = 5, .superInput = 6, .fields = kFields, .sendOrder = kSendOrder,
                         .handshake = kHandshake, .numberStored = false, .numberPut = orv::gen::NumberPut::SetAndAnnounce};

}  // namespace

struct COrvGeneratorLogCHMCtrl : CSweepGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorLogCHMCtrl() : CSweepGenerator(kShape, kKind, true) {}
};

ORV_SWEEP_MEMBERS(COrvGeneratorLogCHMCtrl)

ORV_COMPONENT_CLASS(COrvGeneratorLogCHMCtrl)
