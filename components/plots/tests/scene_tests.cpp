// The model view's plain parts: the colour scale, the colouring passes, the
// arcball, picking, the scene drawn with its own depth buffer, the BMP.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stop_token>

#include "components/plots/common/model3d/arcball.h"
#include "components/plots/common/model3d/bmp.h"
#include "components/plots/common/model3d/colouring.h"
#include "components/plots/common/model3d/scene.h"

using namespace orv::model3d;

namespace {

struct Colour {
    int r, g, b;
};
Colour of(std::uint32_t word) { return {Red(word), Green(word), Blue(word)}; }
void expectColour(std::uint32_t word, Colour want) {
    EXPECT_EQ(Red(word), want.r);
    EXPECT_EQ(Green(word), want.g);
    EXPECT_EQ(Blue(word), want.b);
}

TEST(SensorColours, ValuesMapOntoTheScale) {
    struct Case {
        float min, max, value;
        Colour want;
    } cases[] = {
        {0, 1, 0, {255, 255, 255}},   // black at the bottom shows white
        {0, 1, 0.1f, {0, 0, 180}},    // t = 0.5
        {0, 1, 0.3f, {0, 180, 255}},  // t = 1.5
        {0, 1, 1, {255, 0, 0}},
        {0, 1, 2, {255, 0, 0}},       // held at the top
        {0, 1, -1, {255, 255, 255}},  // held at the bottom
        {10, 20, 15, {0, 255, 180}},  // t = 2.5
        {0, 1, 0.7f, {255, 255, 0}},  // t = 3.5: green to yellow
        // No span between the bounds: every value is at the top, never 0 / 0.
        {5, 5, 5, {255, 0, 0}},
        {5, 5, -3, {255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << ": " << c.value);
        const SensorScale scale{c.min, c.max};
        const float held = scale.Clamp(c.value);
        EXPECT_GE(held, c.min);
        EXPECT_LE(held, c.max);
        const Colour got = of(scale.Colour(held));
        if (c.value == 0.7f) {
            EXPECT_EQ(got.r, int(255.9 * std::sqrt(5 * 0.7 - 3)));
            EXPECT_EQ(got.g, 255);
        } else {
            expectColour(scale.Colour(held), c.want);
        }
    }
    EXPECT_EQ(SensorColourScale(std::nan("")), kPureRed);
}

std::vector<Sensor> sensorsWith(std::initializer_list<float> values, const SensorScale& scale = {}) {
    std::vector<Sensor> sensors;
    for (float v : values) sensors.push_back({{}, scale.Colour(scale.Clamp(v)), scale.Clamp(v)});
    return sensors;
}

TEST(SensorColours, AllSensorsModeAddsTheColoursOfRisingValues) {
    const std::vector<Vec3> corners(4);
    struct Case {
        const char* what;
        std::vector<Sensor> sensors;
        float r, g, b;
    } cases[] = {
        {"falling: the first only", sensorsWith({0.5f, 0.2f}), 0, 1, 0},
        {"rising: the sum", sensorsWith({0.2f, 0.5f}), 0, 1 + 0, 1.0f + 0},  // filled in below
        {"all zero: white", sensorsWith({0, 0}), 1, 1, 1},
        {"no sensors: white", {}, 1, 1, 1},
    };
    // 0.2 is (0, ⌊255.9·√0⌋ = 0, 255) → blue; 0.5 is (0, 255, ⌊255.9·√0.5⌋ = 180).
    cases[1].r = 0;
    cases[1].g = 1;
    cases[1].b = 1 + 180 / 255.0f;
    cases[0].b = 180 / 255.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CornerSensors lists;
        std::vector<float> colours;
        AssignSensors(corners, c.sensors, true, 10, 100, lists);
        ColourCorners(lists, c.sensors, colours);
        ASSERT_EQ(colours.size(), 12u);
        EXPECT_NEAR(colours[0], c.r, 1e-5);
        EXPECT_NEAR(colours[1], c.g, 1e-5);
        EXPECT_NEAR(colours[2], c.b, 1e-5);
    }
}

TEST(SensorColours, SpotModeColoursOnlyCornersWithinTheSpot) {
    // A diagonal of 100 and a spot of 10 %: a radius of 10 round the sensor at the origin.
    const std::vector<Vec3> corners{{0, 0, 0}, {6, 8, 0}, {6, 8.1f, 0}, {60, 80, 0}};
    std::vector<Sensor> sensors = sensorsWith({1});
    CornerSensors lists;
    std::vector<float> colours;
    AssignSensors(corners, sensors, false, 10, 100, lists);
    ColourCorners(lists, sensors, colours);
    const float want[4][3] = {{1, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(colours[std::size_t(3 * i + ch)], want[i][ch]) << i;
    // The sensor list shrank since the corners were assigned: the missing sensors are passed over.
    sensors.clear();
    ColourCorners(lists, sensors, colours);
    EXPECT_EQ(colours[0], 1.0f);
}

TEST(ArcballTurns, ADragAcrossTheCentreTurnsAboutTheUpAxis) {
    Arcball ball;
    ball.SetBounds(401, 401);
    ball.Press(200, 200);
    ball.Drag(200, 200);  // no move: no turn
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(ball.rotation()[std::size_t(i)], kIdentity3[std::size_t(i)]);
    // From the centre 45° round the ball to the right: a quarter turn about y
    // (the ball turns twice the arc the pointer draws).
    ball.Drag(341, 200);
    const Matrix3& r = ball.rotation();
    EXPECT_NEAR(r[0], 0, 1e-2);   // x goes to -z
    EXPECT_NEAR(r[6], -1, 1e-2);
    EXPECT_NEAR(r[4], 1, 1e-2);   // y stays
    EXPECT_NEAR(r[2], 1, 1e-2);   // z goes to x
    // The transform took the rotation (column-major), its scale kept at 1.
    EXPECT_NEAR(ball.transform()[2], r[6], 1e-6);
    EXPECT_NEAR(ball.transform()[8], r[2], 1e-6);
    // A second drag starts from the rotation it left.
    ball.Press(200, 200);
    ball.Drag(341, 200);
    EXPECT_NEAR(ball.rotation()[0], -1, 1e-2);
}

TEST(ArcballTurns, AFlattenedRotationTakesBackItsSize) {
    Arcball ball;
    ball.SetRotation({0, 0, 0, 0, 0, 0, 0, 0, 0});
    ball.SetRotation(kIdentity3);
    EXPECT_FLOAT_EQ(ball.transform()[0], 1.0f);
    EXPECT_FLOAT_EQ(ball.transform()[10], 1.0f);
}

Camera cameraAt(float eye, int w = 200, int h = 200) {
    Camera c;
    c.width = w;
    c.height = h;
    c.eyeDistance = eye;
    c.farPlane = 1000;
    return c;
}

TEST(Picking, TheFrontSphereUnderThePointAnswers) {
    const Camera camera = cameraAt(50);
    const Sphere behind{{0, 0, -10}, 3, 0}, front{{0, 0, 5}, 3, 0}, aside{{20, 0, 0}, 1, 0};
    EXPECT_EQ(PickSphere(camera, std::vector<Sphere>{behind, front, aside}, 100, 100), 1);
    EXPECT_EQ(PickSphere(camera, std::vector<Sphere>{front, behind}, 100, 100), 0);
    // Two in one place: the first.
    EXPECT_EQ(PickSphere(camera, std::vector<Sphere>{aside, front, front}, 100, 100), 1);
    // Empty space, and a sphere behind the eye.
    EXPECT_EQ(PickSphere(camera, std::vector<Sphere>{behind, front}, 5, 5), -1);
    EXPECT_EQ(PickSphere(camera, std::vector<Sphere>{Sphere{{0, 0, 80}, 3, 0}}, 100, 100), -1);
}

// A square of two triangles facing the eye, at depth z, of the colour.
FlatMesh square(float z, float half, float r, float g, float b) {
    FlatMesh mesh;
    const Vec3 p[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    for (int i : {0, 1, 2, 0, 2, 3}) {
        mesh.positions.push_back(p[i]);
        mesh.normals.push_back({0, 0, 1});
        mesh.colours.insert(mesh.colours.end(), {r, g, b});
    }
    return mesh;
}

std::uint32_t at(const SceneRenderer& s, int x, int y) { return s.pixels()[std::size_t(y * s.width() + x)]; }

TEST(SceneDrawing, NearerSurfacesHideFartherOnesWhateverTheOrder) {
    const std::vector<Vec3> lights{{0, 0, 0}};  // at the eye
    for (bool nearFirst : {true, false}) {
        SceneRenderer s;
        s.Begin(cameraAt(50), 0x404040, lights);
        const FlatMesh nearRed = square(0, 5, 1, 0, 0), farGreen = square(-20, 20, 0, 1, 0);
        s.DrawMesh(nearFirst ? nearRed : farGreen);
        s.DrawMesh(nearFirst ? farGreen : nearRed);
        const std::uint32_t centre = at(s, 100, 100), beside = at(s, 100, 40), corner = at(s, 0, 0);
        // Facing a light at the eye: the colour lit in full (ambient and diffuse, held at 1).
        EXPECT_EQ(centre, 0xFFFF0000u) << std::hex << centre;
        EXPECT_EQ(beside & 0xFF00FF00u, 0xFF00FF00u) << std::hex << beside;
        EXPECT_EQ(corner, 0xFF404040u) << std::hex << corner;  // the clear colour, red low
    }
}

TEST(SceneDrawing, BackFacesAreLitToo) {
    // Wound the other way round, so the eye sees its back, whose normals point away.
    FlatMesh mesh;
    const Vec3 p[4] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    for (int i : {0, 2, 1, 0, 3, 2}) {
        mesh.positions.push_back(p[i]);
        mesh.normals.push_back({0, 0, -1});
        mesh.colours.insert(mesh.colours.end(), {1, 1, 1});
    }
    SceneRenderer s;
    s.Begin(cameraAt(50), 0, std::vector<Vec3>{{0, 0, 0}});
    s.DrawMesh(mesh);
    EXPECT_EQ(at(s, 100, 100), 0xFFFFFFFFu);
}

TEST(SceneDrawing, WithoutLightsOnlyTheAmbientShows) {
    SceneRenderer s;
    s.Begin(cameraAt(50), 0, {});
    s.DrawMesh(square(0, 5, 1, 1, 1));
    EXPECT_EQ(at(s, 100, 100), 0xFF333333u);  // 0.2 of white
}

TEST(SceneDrawing, GeometryCrossingTheEyeIsCutNotSmeared) {
    // A square reaching from in front of the eye to behind it: only the part in front is drawn.
    FlatMesh mesh;
    const Vec3 p[4] = {{-5, -1, -10}, {5, -1, -10}, {5, -1, 100}, {-5, -1, 100}};
    for (int i : {0, 1, 2, 0, 2, 3}) {
        mesh.positions.push_back(p[i]);
        mesh.normals.push_back({0, 1, 0});
        mesh.colours.insert(mesh.colours.end(), {1, 1, 1});
    }
    SceneRenderer s;
    s.Begin(cameraAt(50), 0, std::vector<Vec3>{{0, 10, 0}});
    s.DrawMesh(mesh);
    int drawn = 0;
    for (std::uint32_t px : s.pixels()) drawn += px != 0xFF000000u;
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(at(s, 100, 20), 0xFF000000u);  // above the floor: nothing
}

TEST(SceneDrawing, SpheresAndLinesTakeTheirPlaceInDepth) {
    SceneRenderer s;
    s.Begin(cameraAt(50), 0, std::vector<Vec3>{{0, 0, 0}});
    s.DrawMesh(square(0, 30, 1, 1, 1));
    const Sphere ball{{0, 0, 0}, 5, Rgb(128, 0, 0)};
    s.DrawSpheres(std::span(&ball, 1));
    const Line behind{{-40, 10, -5}, {40, 10, -5}, Rgb(0, 0, 255)}, over{{-40, -10, 1}, {40, -10, 1}, Rgb(0, 0, 255)};
    s.DrawLines(std::vector<Line>{behind, over}, 2);
    // The sphere in front of the square, its middle facing the light at the eye
    // (0.5 red × 1.2), its rim darker: it is round.
    const std::uint32_t middle = at(s, 100, 100), rim = at(s, 100, 100 - 20);
    EXPECT_EQ(middle, 0xFF9A0000u) << std::hex << middle;
    EXPECT_EQ(rim & 0xFF00FFFFu, 0xFF000000u) << std::hex << rim;
    EXPECT_LT(rim, middle);
    int blue = 0;
    for (std::uint32_t px : s.pixels()) blue += px == 0xFF0000FFu;
    // Only the line in front of the square shows, two pixels wide across the picture.
    EXPECT_GT(blue, 150);
    EXPECT_LT(blue, 500);
}

TEST(SceneDrawing, AxesReachPastTheModelWithArrowheads) {
    FlatMesh mesh;
    mesh.positions = {{-10, 0, 0}, {10, 20, 0}, {0, 0, 5}};
    const std::vector<Line> lines = AxisLines(mesh);
    ASSERT_EQ(lines.size(), 9u);
    // x: from -10 - 1 = -11 to 10 + 21 × 0.05 = 11.05, red.
    EXPECT_NEAR(lines[0].from.x, -11, 1e-5);
    EXPECT_NEAR(lines[0].to.x, 11.05, 1e-5);
    EXPECT_EQ(lines[0].colour, Rgb(255, 0, 0));
    // y from 0 (the origin is always inside) up past 20; its arrowhead leans along z.
    EXPECT_NEAR(lines[3].from.y, -1, 1e-5);
    EXPECT_NE(lines[4].to.z, 0);
    EXPECT_EQ(lines[6].colour, Rgb(0, 0, 255));
}

// A model at the float's limits (and one with infinite or NaN corners): the
// axes stay finite, and lines, spheres and faces of such coordinates are
// drawn or passed over without a coordinate overflowing its pixel.
TEST(SceneDrawing, CoordinatesAtTheFloatLimitsStayWithinThePicture) {
    const float big = 3e38f, inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    FlatMesh mesh;
    mesh.positions = {{-big, -big, -big}, {big, big, big}, {0, big, -big}, {inf, 0, 0}, {nan, 1, 1}, {1, nan, inf}};
    mesh.normals.assign(mesh.positions.size(), {0, 0, 1});
    mesh.colours.assign(3 * mesh.positions.size(), 1.0f);
    const std::vector<Line> lines = AxisLines(mesh);
    ASSERT_EQ(lines.size(), 9u);
    for (const Line& l : lines)
        for (const Vec3& p : {l.from, l.to})
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(lines[0].from.x, -big);
    EXPECT_GT(lines[0].to.x, big);
    for (float eye : {50.0f, big, inf}) {
        SceneRenderer s;
        s.Begin(cameraAt(eye), 0, std::vector<Vec3>{{0, 0, 0}});
        s.DrawMesh(mesh);
        s.DrawLines(lines, 2);
        const Sphere spheres[] = {{{big, -big, 0}, big, Rgb(1, 2, 3)}, {{0, 0, -big}, inf, 0}, {{nan, 0, 0}, 1, 0}};
        s.DrawSpheres(spheres);
        EXPECT_EQ(s.pixels().size(), 200u * 200u);
    }
}

// All-sensors mode lists every sensor once for all corners: a big mesh and
// many sensors take no memory per corner.
TEST(SensorColours, AllSensorsModeKeepsOneListForEveryCorner) {
    const std::vector<Vec3> corners(300000, Vec3{1, 2, 3});
    std::vector<Sensor> sensors(1000);
    sensors[3].value = 0.5f;
    sensors[3].colour = SensorColourScale(0.5);
    CornerSensors lists;
    ASSERT_TRUE(AssignSensors(corners, sensors, true, 10, 100, lists));
    EXPECT_TRUE(lists.entries.empty());
    std::vector<float> colours;
    ColourCorners(lists, sensors, colours);
    ASSERT_EQ(colours.size(), 3 * corners.size());
    EXPECT_EQ(colours[3 * 299999 + 1], 1.0f);  // green of (0, 255, 180)
    // A stop request ends a long spot-mode assignment.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(AssignSensors(corners, sensors, false, 10, 100, lists, stop.get_token()));
}

TEST(Snapshot, RowsFromTheBottomInBlueGreenRedPaddedToFour) {
    // 3 × 2: top row red, green, blue; bottom row white, black, grey.
    const std::uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    const std::string bmp = Bmp24(3, 2, pixels);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 | std::uint32_t(std::uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(u32(2), 0u);    // size field
    EXPECT_EQ(u32(10), 54u);  // pixel offset
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u32(34), 24u);  // image size: 2 rows of 9 bytes padded to 12
    EXPECT_EQ(bmp.substr(54, 12), std::string("\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80\x00\x00\x00", 12));
    EXPECT_EQ(bmp.substr(66, 12), std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\x00\x00\x00", 12));
}

}  // namespace
