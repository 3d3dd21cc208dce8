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

// The pins of a sweep: their comments name the sweep.
constexpr std::array<kit::PinSpec, 7> SweepPins(std::string_view levelComment, std::string_view cyclicComment) {
    return {OutputPin(proto::VALUE_INT),
            InputPin(2, 7, "Н. част.", "Начальная частота", proto::IN_SIGNAL),
            InputPin(3, 7, "К. част.", "Конечная частота", proto::IN_SIGNAL),
            InputPin(4, 7, "Уровень", levelComment, proto::IN_SIGNAL),
            InputPin(5, 7, "Скорость", "Скорость изменения сигнала", proto::IN_SIGNAL),
            InputPin(6, 7, "Цикличн.", cyclicComment, proto::IN_BOOL),
            InputPin(7, 7, "Вкл\\Выкл", "Включение генератора", proto::IN_BOOL)};
}
// The record of a sweep; its forwarding codes run from firstCode in record order.
constexpr std::array<Field, 6> SweepFields(int firstCode) {
    return {Field{.persisted = "Уровень сигнала", .def = 1, .pin = 4, .index = 2, .code = firstCode},
            Field{.type = FieldType::Flag, .persisted = "Цикличность сигнала", .def = 1, .pin = 6, .index = 3,
                  .code = firstCode + 1},
            Field{.persisted = "Начальная частота", .def = 0, .pin = 2, .index = 1, .code = firstCode + 2},
            Field{.persisted = "Конечная частота", .def = 1000, .pin = 3, .index = 6, .code = firstCode + 3},
            Field{.persisted = "Скорость изменения сигнала", .def = 1, .pin = 5, .index = 4, .code = firstCode + 4},
            Field{.type = FieldType::Flag, .persisted = "Включен ли сигнал", .pin = 7, .code = firstCode + 5}};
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
