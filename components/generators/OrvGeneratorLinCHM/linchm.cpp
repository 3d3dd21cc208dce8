// The linear frequency sweep from a start to an end frequency at a speed (type code 4).
#include "components/generators/common/sweep.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::gen;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    OutputPin(VALUE_INT),
    InputPin(2, 7, "Н. част.", "Начальная частота", IN_SIGNAL),
    InputPin(3, 7, "К. част.", "Конечная частота", IN_SIGNAL),
    InputPin(4, 7, "Уровень", "Уровень сигнала ЛинЧМ", IN_SIGNAL),
    InputPin(5, 7, "Скорость", "Скорость изменения сигнала", IN_SIGNAL),
    InputPin(6, 7, "Цикличн.", "Цикличность сигнала ЛинЧМ", IN_BOOL),
    InputPin(7, 7, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr auto kShape = GeneratorShape("Линейная частотная модуляция", 116, 0x30000, kPins);

constexpr Field kFields[] = {
    {.persisted = "Уровень сигнала", .def = 1, .pin = 4, .index = 2, .code = 15},
    {.type = FieldType::Flag, .persisted = "Цикличность сигнала", .def = 1, .pin = 6, .index = 3, .code = 16},
    {.persisted = "Начальная частота", .def = 0, .pin = 2, .index = 1, .code = 17},
    {.persisted = "Конечная частота", .def = 1000, .pin = 3, .index = 6, .code = 18},
    {.persisted = "Скорость изменения сигнала", .def = 1, .pin = 5, .index = 4, .code = 19},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .pin = 7, .code = 20}};
constexpr int kSendOrder[] = {kSweepStart, kSweepEnd, kSweepLevel, kSweepCyclic, kSweepSpeed};
constexpr int kHandshake[] = {kSweepStart, kSweepEnd, kSweepLevel, kSweepSpeed, kSweepCyclic, kSweepOn};
constexpr KindSpec kKind{.typeCode = 4, .superInput = 5, .fields = kFields, .sendOrder = kSendOrder,
                         .handshake = kHandshake, .numberFrom = 0x10001};

}  // namespace

struct COrvGeneratorLinCHMCtrl : CSweepGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorLinCHMCtrl() : CSweepGenerator(kShape, kKind, false) {}
};

ORV_SWEEP_MEMBERS(COrvGeneratorLinCHMCtrl)

ORV_COMPONENT_CLASS(COrvGeneratorLinCHMCtrl)
