#pragma once
// The inputs of the superposition of generators, one a signal kind: each
// generator kind names the input it is wired into, and the superposition
// takes on each the generator of the ProgID it names.
#include <string_view>

#include "framework/kit.h"

namespace orv::gen {

// Nothing arrives on them that the superposition uses: a generator wired into
// one hands its parameters through the host.
constexpr kit::Pin SuperInput(int id, std::string_view name, std::string_view comment) {
    return {.id = id, .name = name, .comment = comment, .type = proto::IN_POLYSIGNAL, .value = proto::VALUE_TEXT2};
}
inline constexpr kit::In<kit::Any> kSuperSine{SuperInput(2, "Синус", "Генератор сигнала синусоидальной формы")};
inline constexpr kit::In<kit::Any> kSuperRadioPulse{
    SuperInput(3, "Радиоим.", "Генератор сигнала радиоимпульсной формы")};
inline constexpr kit::In<kit::Any> kSuperNoise{SuperInput(4, "Шум", "Генератор шумового сигнала")};
inline constexpr kit::In<kit::Any> kSuperLinSweep{SuperInput(
    5, "ЛинЧМ", "Генератор частотно-модулированного сигнала с линейной разверткой по частоте")};
inline constexpr kit::In<kit::Any> kSuperLogSweep{SuperInput(
    6, "ЛогЧМ", "Генератор  частотно-модулированного сигнала с логарифмической разверткой по частоте")};
inline constexpr kit::In<kit::Any> kSuperPulse{SuperInput(7, "Импульс", "Генератор прямоугольных импульсов")};
inline constexpr kit::In<kit::Any> kSuperFile{SuperInput(8, "Файл", "Генератор сигнала из файла")};
inline constexpr kit::In<kit::Any> kSuperSine2{
    SuperInput(9, "Синус2", "Генератор второго сигнала синусоидальной формы")};
inline constexpr kit::In<kit::Any> kSuperAM{SuperInput(10, "АМ", "Генератор амплитудно-модулированного сигнала")};
inline constexpr kit::In<kit::Any> kSuperFM{SuperInput(11, "ЧМ", "Генератор частотно-модулированного сигнала")};
inline constexpr kit::In<kit::Any> kSuperSaw{SuperInput(12, "Пила", "Генератор пилообразоного сигнала")};
inline constexpr kit::In<kit::Any> kSuperInput{SuperInput(13, "Вход", "Генератор сигнала со входа")};
inline constexpr kit::In<kit::Any> kSuperBarker{SuperInput(14, "Баркер", "Генератор сигнала по кодам Баркера")};

}  // namespace orv::gen
