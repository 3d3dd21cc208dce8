// The linear frequency sweep from a start to an end frequency at a speed (type code 4).
#include "components/generators/common/sweep.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::gen;

namespace {

ORV_SWEEP_PINS("Уровень сигнала ЛинЧМ", "Цикличность сигнала ЛинЧМ");
constexpr auto kShape = GeneratorShape("Линейная частотная модуляция", 116, 0x30000, kPins);
constexpr auto kFields = SweepFields(15);
// The send order and handshake are shared with the logarithmic sweep, so changing either array
// affects both generators. The type code is what tells the two kinds apart.
constexpr KindSpec kKind{.typeCode = 4, .channel = &kChannelOut,
                         .superInput = &kSuperLinSweep, .fields = kFields, .sendOrder = kSweepSendOrder,
                         .handshake = kSweepHandshake, .numberFrom = 0x10001};

}  // namespace

// The last constructor argument is false here and true in the logarithmic sweep; the rest of the
// behaviour is inherited.
struct COrvGeneratorLinCHMCtrl : CSweepGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorLinCHMCtrl() : CSweepGenerator(kShape, kKind, false) {}
};

ORV_SWEEP_MEMBERS(COrvGeneratorLinCHMCtrl)

ORV_COMPONENT_CLASS(COrvGeneratorLinCHMCtrl)
