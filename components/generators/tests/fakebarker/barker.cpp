// A stand-in for the Barker-code generator, which lies outside the system:
// a waveform generator of type code 13 whose six values a slave forwards
// under codes 59 to 65. For the superposition's tests only.
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_INT)};
// The only input pin: the six values have none, and of them only the first has a dispatch
// property.
constexpr orv::kit::In<std::int32_t> kOnIn{orv::gen::InputPin(2, 2, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Коды Баркера", 68, 0x10000, kPins);

// Positions in kFields, used as template arguments and in both order lists, so the two must be
// reordered together.
enum { kFirst, kSecond, kThird, kFourth, kFifth, kSixth, kOn };
// Indices rise with the record, 37 to 42, but codes do not: the third field holds 59, the first
// 60, and the fifth and sixth hold 64 and 63. The defaults equal the values that the program's
// tests play for kind 13.
constexpr Field kFields[] = {
    {.persisted = "Первое", .def = 1, .index = 37, .code = 60},
    {.type = FieldType::Int, .persisted = "Второе", .def = 13, .index = 38, .code = 61},
    {.persisted = "Третье", .def = 2000, .index = 39, .code = 59},
    {.persisted = "Четвертое", .def = 500, .index = 40, .code = 62},
    {.type = FieldType::Int, .persisted = "Пятое", .def = 1, .index = 41, .code = 64},
    {.type = FieldType::Int, .persisted = "Шестое", .def = 3, .index = 42, .code = 63},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 65}};
// Follows the indices 37 to 42; the on flag has no index and is left out.
constexpr int kSendOrder[] = {kFirst, kSecond, kThird, kFourth, kFifth, kSixth};
// Arranged so that the codes rise without a gap: 59, 60, 61, 62, 63, 64, then 65 for the on flag.
constexpr int kHandshake[] = {kThird, kFirst, kSecond, kFourth, kSixth, kFifth, kOn};
// Ties the type code, the superposition input with id 14 and the tables above into the one
// description handed to the base class.
constexpr orv::gen::KindSpec kKind{
    .typeCode = 13, .channel = &kChannelOut, .superInput = &orv::gen::kSuperBarker,
    .fields = kFields, .sendOrder = kSendOrder, .handshake = kHandshake};

}  // namespace

struct CGenFakeBarkerCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    CGenFakeBarkerCtrl() : CWaveGenerator(kShape, kKind) {}
};

ORV_BEGIN_MEMBERS(CGenFakeBarkerCtrl, CWaveGenerator)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_PROPERTY_EX(1, "First", GetFloat<kFirst>, SetFloat<kFirst>)
ORV_DISP_PROPERTY_EX(2, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(3, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CGenFakeBarkerCtrl)
