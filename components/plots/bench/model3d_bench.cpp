// The 3D model view's heavy steps on a model of 100,000 triangles: reading the
// file with its normals (goal: under 0.5 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "components/plots/common/model3d/reader3ds.h"
#include "model3ds_builder.h"

namespace {

// A wavy sheet of 100,000 triangles in objects of 125 × 200 quads (under the 16-bit counts).
std::string sheetModel() {
    using namespace model3ds;
    std::string objects;
    constexpr int kObjects = 2, kRows = 125, kColumns = 200;
    for (int o = 0; o < kObjects; ++o) {
        std::string v = u16((kRows + 1) * (kColumns + 1));
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c)
                v += f32(float(c)) + f32(float(r + o * kRows)) + f32(std::sin(c * 0.1f) * std::cos(r * 0.1f));
        std::string f = u16(2 * kRows * kColumns);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const unsigned a = unsigned(r * (kColumns + 1) + c), b = a + 1, d = a + kColumns + 1, e = d + 1;
                f += u16(a) + u16(b) + u16(e) + u16(0) + u16(a) + u16(e) + u16(d) + u16(0);
            }
        objects += object("sheet" + std::to_string(o), chunk(0x4110, v) + chunk(0x4120, f));
    }
    return file(objects);
}

void BM_Read100kTriangles(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()) + ".3ds");
    std::ofstream(path, std::ios::binary) << sheetModel();
    std::size_t faces = 0;
    for (auto _ : state) {
        orv::model3d::C3dsReader reader;
        orv::model3d::model3dsS model;
        if (!reader.Read(path.string(), model)) state.SkipWithError("the model did not read");
        faces = 0;
        for (const auto& o : model.objects) faces += o.faces.size();
        benchmark::DoNotOptimize(model);
    }
    state.counters["triangles"] = double(faces);
    std::filesystem::remove(path);
}
BENCHMARK(BM_Read100kTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
