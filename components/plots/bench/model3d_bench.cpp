// The 3D model view's heavy steps on a model of 100,000 triangles: reading the
// file with its normals (goal: under 0.5 s), a colouring pass (under 1 s) and
// one frame (under 100 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "components/plots/common/model3d/colouring.h"
#include "components/plots/common/model3d/reader3ds.h"
#include "components/plots/common/model3d/scene.h"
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

// One colouring pass of the view's colouring thread over 100,000 corners with
// 16 sensors, all of them colouring every corner (goal: under 1 s).
void BM_ColourPass100kCorners16Sensors(benchmark::State& state) {
    using namespace orv::model3d;
    std::vector<Vec3> corners(100000);
    for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = {float(i % 317), float(i % 211), float(i % 97)};
    std::vector<Sensor> sensors(16);
    for (std::size_t s = 0; s < sensors.size(); ++s) {
        sensors[s].position = {float(20 * s), float(10 * s), float(5 * s)};
        sensors[s].value = 0.05f * float(s);
        sensors[s].colour = SensorColourScale(sensors[s].value);
    }
    CornerSensors lists;
    AssignSensors(corners, sensors, true, 10, 400, lists);
    std::vector<float> colours;
    for (auto _ : state) {
        ColourCorners(lists, sensors, colours);
        benchmark::DoNotOptimize(colours.data());
    }
}
BENCHMARK(BM_ColourPass100kCorners16Sensors)->Unit(benchmark::kMillisecond);

// The reassignment pass of the same (spot mode: distances to every sensor).
void BM_ReassignPass100kCorners16Sensors(benchmark::State& state) {
    using namespace orv::model3d;
    std::vector<Vec3> corners(100000);
    for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = {float(i % 317), float(i % 211), float(i % 97)};
    std::vector<Sensor> sensors(16);
    for (std::size_t s = 0; s < sensors.size(); ++s) sensors[s].position = {float(20 * s), float(10 * s), float(5 * s)};
    CornerSensors lists;
    for (auto _ : state) {
        AssignSensors(corners, sensors, false, 30, 400, lists);
        benchmark::DoNotOptimize(lists.entries.data());
    }
}
BENCHMARK(BM_ReassignPass100kCorners16Sensors)->Unit(benchmark::kMillisecond);

// One frame of the 100,000-triangle model at 400 × 400 with its sensors and
// axes, drawn by the view's own depth-buffer renderer (goal: under 100 ms).
void BM_Frame100kTriangles(benchmark::State& state) {
    using namespace orv::model3d;
    const std::string bytes = sheetModel();
    C3dsReader reader;
    model3dsS model;
    reader.ReadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model);
    FlatMesh mesh = FlattenModel(model);
    // The sheet spans 200 × 250; turn it a little and look at it from above its middle.
    for (Vec3& p : mesh.positions) p = {p.x - 100, p.y - 125, p.z};
    Camera camera;
    camera.width = camera.height = 400;
    camera.eyeDistance = 400;
    camera.farPlane = 3000;
    Arcball ball;
    ball.SetBounds(400, 400);
    ball.Press(200, 200);
    ball.Drag(240, 230);
    camera.transform = ball.transform();
    std::vector<Sphere> spheres(16);
    for (std::size_t s = 0; s < spheres.size(); ++s) spheres[s] = {{float(10 * s) - 80, 0, 5}, 2.5f, kPureRed};
    const std::vector<Vec3> lights{{0, 0, 0}};
    const std::vector<Line> axes = AxisLines(mesh);
    SceneRenderer renderer;
    for (auto _ : state) {
        renderer.Begin(camera, 0xC0C0C0, lights);
        renderer.DrawSpheres(spheres);
        renderer.DrawLines(axes, 2);
        renderer.DrawMesh(mesh);
        benchmark::DoNotOptimize(renderer.pixels().data());
    }
    state.counters["triangles"] = double(mesh.corners() / 3);
}
BENCHMARK(BM_Frame100kTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
