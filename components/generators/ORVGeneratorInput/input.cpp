// The input-fed generator: a data-server channel, scaled by a coefficient,
// put on the output (type code 12). It stores none of its fields.
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;
using orv::gen::Sends;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_INT)};
constexpr orv::kit::In<std::string> kChannelIn{orv::gen::InputPin(2, 4, "Канал", "Входной канал", IN_POLYSIGNAL)};
constexpr orv::kit::In<float> kCoefficientIn{
    orv::gen::InputPin(3, 4, "Коэфф.", "Коэффициент усиления/ослабления сигнала", IN_SIGNAL)};
constexpr orv::kit::In<std::int32_t> kOnIn{orv::gen::InputPin(4, 4, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kChannelIn, &kCoefficientIn, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Входной канал", 68, 0x10000, kPins);

enum { kChannel, kCoefficient, kOn };
// The activate flag is told apart by its stored name, though it is never stored.
constexpr Field kFields[] = {
    {.type = FieldType::Int, .persisted = {}, .def = 0, .index = 43, .code = 56, .pinSends = Sends::Alone, .putSends = Sends::Alone},
    {.type = FieldType::Float, .persisted = {}, .def = 1, .index = 44, .code = 57, .pinSends = Sends::Alone, .putSends = Sends::Alone},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 58}};
constexpr int kSendOrder[] = {kChannel, kCoefficient};
constexpr int kHandshake[] = {kChannel, kCoefficient, kOn};
constexpr orv::gen::KindSpec kKind{.typeCode = 12,
                                   .channel = &kChannelOut,
                                   .superInput = &orv::gen::kSuperInput,
                                   .fields = kFields,
                                   .sendOrder = kSendOrder,
                                   .handshake = kHandshake,
                                   .ownFrom = 0x10000,
                                   .numberStored = false,
                                   .numberPut = orv::gen::NumberPut::SetAndAnnounce};

}  // namespace

struct CORVGeneratorInputCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    CORVGeneratorInputCtrl() : CWaveGenerator(kShape, kKind) {}

    // Nothing of it is stored.
    void ExchangeOwn(CPropExchange*) override {}

    // Channel names on the channel input: every position of the host's list that carries
    // the first name's channel becomes the channel index, in list order.
    void OnChannelNames(const std::string& text) {
        ParseChannelNames(text, 0);
        if (m_tempChannels.empty()) return;
        const int id = m_tempChannels.front().channelId;
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) {
            if (m_inChannels[i].channelId != id) continue;
            m_int[kChannel] = static_cast<std::int32_t>(i);
            FieldChanged(kChannel, Sends::Alone);
        }
    }
};

ORV_BEGIN_MEMBERS(CORVGeneratorInputCtrl, CWaveGenerator)
ORV_ON(kChannelIn, OnChannelNames)
ORV_ON(kCoefficientIn, OnNumber<kCoefficient>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_PROPERTY_EX(1, "Coefficient", GetFloat<kCoefficient>, SetFloat<kCoefficient>)
ORV_DISP_PROPERTY_EX(2, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(3, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVGeneratorInputCtrl)
