/*
 * Holds what the two modulation generators share: the field order of the record, the table that
 * describes it, macros for pins and member rows, and a base class that sets all four numbers at
 * once. A value from a pin or a dispatch property is routed by a ModulationField given as a
 * template argument, so the enum, the table and the rows must keep agreeing. A deriving file
 * expands ORV_MODULATION_PINS before ORV_MODULATION_MEMBERS, because the rows name the pins that
 * the first macro declares.
 */
#pragma once
// Amplitude and frequency modulation: one record layout, a carrier modulated
// by a frequency to a depth; the members differ in their indices, codes and
// the words of their comments.

#include <array>

#include "components/generators/common/generator.h"

namespace orv::gen {

// Field positions of a modulation's record.
enum ModulationField { kModLevel, kModCarrier, kModFrequency, kModDepth, kModOn };

// The pins of a member, declared in its own file: their comments name the
// modulation ("амплитудной", "частотной").
#define ORV_MODULATION_PINS(modulation, levelComment, depthComment)                                               \
    constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(orv::proto::VALUE_INT)};               \
    constexpr orv::kit::In<float> kCarrierIn{                                                                     \
        orv::gen::InputPin(2, 6, "Нес. част.", "Частота несущего сигнала", orv::proto::IN_SIGNAL)};               \
    constexpr orv::kit::In<float> kModulationIn{                                                                  \
        orv::gen::InputPin(3, 6, "Мод. част.", modulation, orv::proto::IN_SIGNAL)};                               \
    constexpr orv::kit::In<float> kLevelIn{orv::gen::InputPin(4, 6, "Уровень", levelComment, orv::proto::IN_SIGNAL)};  \
    constexpr orv::kit::In<float> kDepthIn{orv::gen::InputPin(5, 6, "Глубина", depthComment, orv::proto::IN_SIGNAL)};  \
    constexpr orv::kit::In<std::int32_t> kOnIn{                                                                   \
        orv::gen::InputPin(6, 6, "Вкл\\Выкл", "Включение генератора", orv::proto::IN_BOOL)};                    \
    constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kCarrierIn, &kModulationIn,                    \
                                                    &kLevelIn,    &kDepthIn,   &kOnIn}
// The record: the carrier goes under firstIndex (level + 1, modulation + 2,
// depth + 3); the codes run from firstCode in record order.
constexpr std::array<Field, 5> ModulationFields(int firstIndex, int firstCode) {
    // Entries stand in ModulationField order, since the enum values serve as positions; moving one
    // without the other would give a field its neighbour's index and code. With firstIndex 23 and
    // firstCode 40, the level gets index 24 and code 40, the carrier 23 and 41, the modulation
    // frequency 25 and 42, the depth 26 and 43. The flag gets code 44 and sets no index.
    return {Field{.persisted = "Уровень сигнала", .def = 1, .index = firstIndex + 1, .code = firstCode},
            Field{.persisted = "Частота несущего сигнала", .def = 1000, .index = firstIndex,
                  .code = firstCode + 1},
            Field{.persisted = "Частота модуляции", .def = 1, .index = firstIndex + 2, .code = firstCode + 2},
            Field{.persisted = "Глубина модуляции", .def = 0, .index = firstIndex + 3, .code = firstCode + 3},
            Field{.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = firstCode + 4}};
}
// These are positions in the record, not indices. Looked up in ModulationFields they give
// firstIndex, + 2, + 1, + 3, so the carrier leads although the record begins with the level.
// kModOn is left out because its entry sets no index.
inline constexpr int kModulationSendOrder[] = {kModCarrier, kModFrequency, kModLevel, kModDepth};
// The same order with the on flag added at the end; the codes therefore run firstCode + 1, + 2, +
// 0, + 3, + 4 and not in ascending order.
inline constexpr int kModulationHandshake[] = {kModCarrier, kModFrequency, kModLevel, kModDepth, kModOn};

}  // namespace orv::gen

// Adds no state: the numbers sit in the inherited m_float, addressed by ModulationField.
class CModulationGenerator : public CWaveGenerator {
    ORV_DECLARE_MEMBERS()

public:
    using CWaveGenerator::CWaveGenerator;
    // The carrier comes first here but second in the record, so each argument is stored by its
    // field's name. When SignalAllowed() is false, the call returns with all four numbers
    // unchanged.
    void SetSignal(float carrier, float modulation, float level, float depth);
};

// The member rows both modulations share.
#define ORV_MODULATION_MEMBERS(Class)                                                                                \
    ORV_BEGIN_MEMBERS(Class, CModulationGenerator)                                                                   \
    ORV_ON(kCarrierIn, OnNumber<orv::gen::kModCarrier>)                                                              \
    ORV_ON(kModulationIn, OnNumber<orv::gen::kModFrequency>)                                                         \
    ORV_ON(kLevelIn, OnNumber<orv::gen::kModLevel>)                                                                  \
    ORV_ON(kDepthIn, OnNumber<orv::gen::kModDepth>)                                                                  \
    ORV_ON(kOnIn, OnWhole<orv::gen::kModOn>)                                                                         \
    ORV_DISP_METHOD(1, "SetSignal", SetSignal)                                                                       \
    ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)                                                                 \
    ORV_DISP_PROPERTY_EX(3, "CentralFrequency", GetFloat<orv::gen::kModCarrier>, SetFloat<orv::gen::kModCarrier>)     \
    ORV_DISP_PROPERTY_EX(4, "ModFrequency", GetFloat<orv::gen::kModFrequency>, SetFloat<orv::gen::kModFrequency>)     \
    ORV_DISP_PROPERTY_EX(5, "Level", GetFloat<orv::gen::kModLevel>, SetFloat<orv::gen::kModLevel>)                    \
    ORV_DISP_PROPERTY_EX(6, "Depth", GetFloat<orv::gen::kModDepth>, SetFloat<orv::gen::kModDepth>)                    \
    ORV_DISP_PROPERTY_EX(7, "Activate", GetActivate, SetActivate)                                                    \
    ORV_DISP_PROPERTY_EX(8, "Number", GetNumber, SetNumber)                                                          \
    ORV_END_MEMBERS()
