#pragma once
// The linear and logarithmic frequency sweeps: one record layout, the sweep
// time sent as index 7 after the speed, worked out in single precision.
// A sweep time that is not finite (a logarithmic sweep from 0 Hz, a speed of
// 0) is not sent: the program then refuses the sweep and says why, and its
// output stays silent.

#include <array>

#include "components/generators/common/generator.h"

namespace orv::gen {

// Field positions of a sweep's record.
enum SweepField { kSweepLevel, kSweepCyclic, kSweepStart, kSweepEnd, kSweepSpeed, kSweepOn };

// The pins of a member, declared in its own file: their comments name the sweep.
#define ORV_SWEEP_PINS(levelComment, cyclicComment)                                                                  \
    constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(orv::proto::VALUE_INT)};               \
    constexpr orv::kit::In<float> kStartIn{                                                                       \
        orv::gen::InputPin(2, 7, "Н. част.", "Начальная частота", orv::proto::IN_SIGNAL)};                        \
    constexpr orv::kit::In<float> kEndIn{                                                                         \
        orv::gen::InputPin(3, 7, "К. част.", "Конечная частота", orv::proto::IN_SIGNAL)};                         \
    constexpr orv::kit::In<float> kLevelIn{orv::gen::InputPin(4, 7, "Уровень", levelComment, orv::proto::IN_SIGNAL)}; \
    constexpr orv::kit::In<float> kSpeedIn{                                                                       \
        orv::gen::InputPin(5, 7, "Скорость", "Скорость изменения сигнала", orv::proto::IN_SIGNAL)};               \
    constexpr orv::kit::In<std::int32_t> kCyclicIn{                                                               \
        orv::gen::InputPin(6, 7, "Цикличн.", cyclicComment, orv::proto::IN_BOOL)};                                \
    constexpr orv::kit::In<std::int32_t> kOnIn{                                                                   \
        orv::gen::InputPin(7, 7, "Вкл\\Выкл", "Включение генератора", orv::proto::IN_BOOL)};                    \
    constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kStartIn,  &kEndIn, &kLevelIn,                 \
                                                    &kSpeedIn,    &kCyclicIn, &kOnIn}
// The record of a sweep; its forwarding codes run from firstCode in record order.
constexpr std::array<Field, 6> SweepFields(int firstCode) {
    return {Field{.persisted = "Уровень сигнала", .def = 1, .index = 2, .code = firstCode},
            Field{.type = FieldType::Flag, .persisted = "Цикличность сигнала", .def = 1, .index = 3,
                  .code = firstCode + 1},
            Field{.persisted = "Начальная частота", .def = 0, .index = 1, .code = firstCode + 2},
            Field{.persisted = "Конечная частота", .def = 1000, .index = 6, .code = firstCode + 3},
            Field{.persisted = "Скорость изменения сигнала", .def = 1, .index = 4, .code = firstCode + 4},
            Field{.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = firstCode + 5}};
}
inline constexpr int kSweepSendOrder[] = {kSweepStart, kSweepEnd, kSweepLevel, kSweepCyclic, kSweepSpeed};
inline constexpr int kSweepHandshake[] = {kSweepStart, kSweepEnd, kSweepLevel, kSweepSpeed, kSweepCyclic, kSweepOn};

// (end − start) / speed.
float LinearSweepTime(float start, float end, float speed);
// 60 × log10(end / start) / log10(2) / speed, each step stored as a float.
float LogSweepTime(float start, float end, float speed);

}  // namespace orv::gen

class CSweepGenerator : public CWaveGenerator {
    ORV_DECLARE_MEMBERS()

public:
    CSweepGenerator(const orv::kit::Shape& shape, const orv::gen::KindSpec& kind, bool logarithmic)
        : CWaveGenerator(shape, kind), m_logarithmic(logarithmic) {}

    void SetSignal(float start, float end, float level, float speed, orv::com::VariantBool cyclic);

protected:
    void SendSet() override;
    float SweepTime() const;

private:
    bool m_logarithmic;
};

// The member rows both sweeps share (their dispatch ids are the same).
#define ORV_SWEEP_MEMBERS(Class)                                                                               \
    ORV_BEGIN_MEMBERS(Class, CSweepGenerator)                                                                  \
    ORV_ON(kStartIn, OnNumber<orv::gen::kSweepStart>)                                                          \
    ORV_ON(kEndIn, OnNumber<orv::gen::kSweepEnd>)                                                              \
    ORV_ON(kLevelIn, OnNumber<orv::gen::kSweepLevel>)                                                          \
    ORV_ON(kSpeedIn, OnNumber<orv::gen::kSweepSpeed>)                                                          \
    ORV_ON(kCyclicIn, OnWhole<orv::gen::kSweepCyclic>)                                                         \
    ORV_ON(kOnIn, OnWhole<orv::gen::kSweepOn>)                                                                 \
    ORV_DISP_METHOD(1, "SetSignal", SetSignal)                                                                 \
    ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)                                                           \
    ORV_DISP_PROPERTY_EX(3, "StartFrequency", GetFloat<orv::gen::kSweepStart>, SetFloat<orv::gen::kSweepStart>) \
    ORV_DISP_PROPERTY_EX(4, "EndFrequency", GetFloat<orv::gen::kSweepEnd>, SetFloat<orv::gen::kSweepEnd>)       \
    ORV_DISP_PROPERTY_EX(5, "Level", GetFloat<orv::gen::kSweepLevel>, SetFloat<orv::gen::kSweepLevel>)          \
    ORV_DISP_PROPERTY_EX(6, "Speed", GetFloat<orv::gen::kSweepSpeed>, SetFloat<orv::gen::kSweepSpeed>)          \
    ORV_DISP_PROPERTY_EX(7, "Activate", GetActivate, SetActivate)                                              \
    ORV_DISP_PROPERTY_EX(8, "Cyclic", GetFlag<orv::gen::kSweepCyclic>, SetFlag<orv::gen::kSweepCyclic>)         \
    ORV_DISP_PROPERTY_EX(9, "Number", GetNumber, SetNumber)                                                    \
    ORV_END_MEMBERS()
