// The logarithmic frequency sweep from a start to an end frequency at a speed (type code 5).
#include "components/generators/common/sweep.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::gen;

namespace {

ORV_SWEEP_PINS("Уровень сигнала ЛогЧМ", "Цикличность сигнала ЛогЧМ");
constexpr auto kShape = GeneratorShape("Логарифмическая частотная модуляция", 116, 0x30000, kPins);
constexpr auto kFields = SweepFields(21);
// Differs from the linear sweep in its number settings too: numberStored is off, no numberFrom is
// given, and numberPut is SetAndAnnounce.
constexpr KindSpec kKind{.typeCode = 5, .channel = &kChannelOut,
                         .superInput = &kSuperLogSweep, .fields = kFields, .sendOrder = kSweepSendOrder,
                         .handshake = kSweepHandshake, .numberStored = false,
                         .numberPut = NumberPut::SetAndAnnounce};

}  // namespace

// Passes true as the last constructor argument, where the linear sweep passes false. Pins, fields
// and members come from the same shared macros and functions.
struct COrvGeneratorLogCHMCtrl : CSweepGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorLogCHMCtrl() : CSweepGenerator(kShape, kKind, true) {}
};

ORV_SWEEP_MEMBERS(COrvGeneratorLogCHMCtrl)

ORV_COMPONENT_CLASS(COrvGeneratorLogCHMCtrl)
