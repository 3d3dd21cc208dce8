// The amplitude modulation of a carrier by a modulating frequency to a depth (type code 9).
#include "components/generators/common/modulation.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::gen;

namespace {

// Builds an amplitude modulation generator from tables alone: the macro's pins feed the shape and
// the kind, and CModulationGenerator works from both without an override here.
ORV_MODULATION_PINS("Частота амплитудной модуляции", "Уровень сигнала амплитудной модуляции",
                                      "Глубина амплитудной модуляции");
constexpr auto kShape = GeneratorShape("Амплитудная модуляция", 100, 0x30000, kPins);
// The program indices start at 23 and the parameter codes at 40, matching the superposition's
// block for type 9: indices 23 to 26, codes 40 to 44.
constexpr auto kFields = ModulationFields(23, 40);
constexpr KindSpec kKind{.typeCode = 9, .channel = &kChannelOut,
                         .superInput = &kSuperAM, .fields = kFields, .sendOrder = kModulationSendOrder,
                         .handshake = kModulationHandshake, .ownFrom = 0x30000};

}  // namespace

struct COrvGeneratorAMCtrl : CModulationGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorAMCtrl() : CModulationGenerator(kShape, kKind) {}
};

ORV_MODULATION_MEMBERS(COrvGeneratorAMCtrl)

ORV_COMPONENT_CLASS(COrvGeneratorAMCtrl)
