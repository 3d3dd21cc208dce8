// The map's pins in a repaint of many objects of few colours: each pin
// coloured for its object, against the pins kept by colour. Goal: a repaint's
// pins cost at most a tenth of colouring each one (the kept run's time
// against the per-object run's, read from the two lines).
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include <vector>

#include "components/plots/ORVMap/pin_tints.h"

namespace {

// A pin the size of the map's own (20 x 66) in its own colour.
QImage BenchPin() {
    QImage pin(20, 66, QImage::Format_ARGB32);
    pin.fill(qRgba(orv::map::kPinRed, orv::map::kPinGreen, orv::map::kPinBlue, 255));
    return pin;
}

// 300 objects in 4 colours, as a watched area with a few kinds of object.
std::vector<QColor> BenchObjects() {
    const QColor kinds[] = {QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 119), QColor(255, 130, 119)};
    std::vector<QColor> objects;
    for (int i = 0; i < 300; ++i) objects.push_back(kinds[i % 4]);
    return objects;
}

void BM_MapRepaintColouringEachPin(benchmark::State& state) {
    const QImage pin = BenchPin();
    const auto objects = BenchObjects();
    for (auto _ : state)
        for (const QColor& c : objects) benchmark::DoNotOptimize(orv::map::Tinted(pin, c).constBits());
}
BENCHMARK(BM_MapRepaintColouringEachPin);

void BM_MapRepaintKeptPins(benchmark::State& state) {
    orv::map::PinTints tints(BenchPin());
    const auto objects = BenchObjects();
    for (auto _ : state)
        for (const QColor& c : objects) benchmark::DoNotOptimize(tints.For(c).constBits());
}
BENCHMARK(BM_MapRepaintKeptPins);

}  // namespace

BENCHMARK_MAIN();
