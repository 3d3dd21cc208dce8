// The frequency modulation of a carrier by a modulating frequency to a depth (type code 10).
#include "components/generators/common/modulation.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::gen;

namespace {

// The pins must be declared before the next lines: kShape takes kPins and kKind takes the address
// of kChannelOut, and nothing else here declares them.
ORV_MODULATION_PINS("Частота частотной модуляции", "Уровень сигнала частотной модуляции",
                                      "Глубина частотной модуляции");
constexpr auto kShape = GeneratorShape("Частотная модуляция", 100, 0x30000, kPins);
constexpr auto kFields = ModulationFields(27, 45);
constexpr KindSpec kKind{.typeCode = 10, .channel = &kChannelOut,
                         .superInput = &kSuperFM, .fields = kFields, .sendOrder = kModulationSendOrder,
                         .handshake = kModulationHandshake, .ownFrom = 0x30000};

}  // namespace

// Only the shape and the kind are particular to this class. Its behaviour is inherited from
// CModulationGenerator, and its member table comes from the shared macro below.
struct COrvGeneratorCHMCtrl : CModulationGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorCHMCtrl() : CModulationGenerator(kShape, kKind) {}
};

ORV_MODULATION_MEMBERS(COrvGeneratorCHMCtrl)

ORV_COMPONENT_CLASS(COrvGeneratorCHMCtrl)
