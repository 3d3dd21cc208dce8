// The 3DS reader: the chunk walk, the axis change, materials, normals, and
// files that are broken or built to hurt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "components/plots/common/model3d/reader3ds.h"
#include "model3ds_builder.h"
#include "platform/fileio/testing/mutate.h"

using namespace model3ds;
using orv::model3d::C3dsReader;
using orv::model3d::model3dsS;
using orv::model3d::Vec3;

namespace {

model3dsS read(const std::string& bytes, std::string* problem = nullptr) {
    C3dsReader reader;
    model3dsS model;
    EXPECT_TRUE(reader.ReadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model))
        << reader.problem();
    if (problem) *problem = reader.problem();
    return model;
}

void expectNear(const Vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
}

// Every object as the rest of the view relies on it, whatever the file was.
void expectSound(const model3dsS& model) {
    for (const auto& o : model.objects) {
        ASSERT_EQ(o.normals.size(), o.vertices.size());
        EXPECT_LE(o.name.size(), 254u);
        for (const auto& f : o.faces)
            for (int i : f) {
                ASSERT_GE(i, 0);
                ASSERT_LT(std::size_t(i), o.vertices.size());
            }
        for (const auto& n : o.normals) {
            ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
            ASSERT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-4);
        }
        for (const auto& v : o.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    for (const auto& m : model.materials) {
        EXPECT_LE(m.name.size(), 254u);
        EXPECT_LE(m.textureFile.size(), 254u);
    }
}

TEST(Reader3ds, TurnsZUpIntoYUpAndGivesAFaceItsNormal) {
    // (0,0,0), (1,0,0), (0,0,1) in the file are (0,0,0), (1,0,0), (0,1,0) in the model.
    const auto model =
        read(file(object("box", vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 2}}) + faces({{0, 1, 2}}))));
    ASSERT_EQ(model.objects.size(), 1u);
    const auto& o = model.objects[0];
    EXPECT_EQ(o.name, "box");
    expectNear(o.vertices[2], 0, 1, 0);
    expectNear(o.vertices[3], 0, 2, -1);
    for (int i = 0; i < 3; ++i) expectNear(o.normals[std::size_t(i)], 0, 0, 1);
    // A vertex no face uses gets a fixed up vector, not NaN.
    expectNear(o.normals[3], 0, 1, 0);
}

TEST(Reader3ds, WeighsFaceNormalsByArea) {
    // At the origin: a face in the model's z = 0 plane of area 1 (normal +z) and
    // one in the x = 0 plane of area 3 (normal +x). File coordinates are (x, -z, y).
    const float s = std::sqrt(6.0f);
    const auto model = read(file(object(
        "two", vertices({{0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, -s, 0}, {0, 0, s}}) + faces({{0, 1, 2}, {0, 4, 3}}))));
    const auto& n = model.objects[0].normals[0];
    expectNear(n, 3 / std::sqrt(10.0f), 0, 1 / std::sqrt(10.0f));
}

TEST(Reader3ds, DegenerateFacesLeaveAFixedNormal) {
    const auto model = read(file(object("flat", vertices({{1, 1, 1}, {1, 1, 1}, {2, 2, 2}}) + faces({{0, 1, 2}}))));
    for (const auto& n : model.objects[0].normals) expectNear(n, 0, 1, 0);
}

TEST(Reader3ds, GroupsInsideTheFaceListKeepTheWalkInStep) {
    // Material and smoothing groups follow the faces inside 0x4120; the mapping
    // coordinates after it are still found, and so is the next object.
    const std::string smoothing = chunk(0x4150, u32(1));
    const auto model = read(file(material("steel", "steel.bmp") +
                                 object("a", vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                                 faces({{0, 1, 2}}, materialGroup("steel") + smoothing) +
                                                 chunk(0x4140, u16(1) + f32(0.25f) + f32(0.75f))) +
                                 object("b", vertices({{5, 5, 5}}))));
    ASSERT_EQ(model.objects.size(), 2u);
    const auto& a = model.objects[0];
    EXPECT_EQ(a.faces.size(), 1u);
    EXPECT_EQ(a.materialIndex, 0);
    EXPECT_TRUE(a.hasTexture);
    ASSERT_EQ(a.texCoords.size(), 1u);
    EXPECT_EQ(a.texCoords[0][0], 0.25f);
    EXPECT_EQ(a.texCoords[0][1], 0.75f);
    EXPECT_EQ(model.objects[1].vertices.size(), 1u);
}

TEST(Reader3ds, PassesOverTheEditorsFirstSubChunkWhateverItIs) {
    // The first sub-chunk of 0x3D3D is taken as the version, even when it is an object.
    const std::string bytes = chunk(0x4D4D, chunk(0x3D3D, object("first", vertices({{1, 2, 3}})) +
                                                              object("second", vertices({{4, 5, 6}}))));
    const auto model = read(bytes);
    ASSERT_EQ(model.objects.size(), 1u);
    EXPECT_EQ(model.objects[0].name, "second");
}

TEST(Reader3ds, CamerasAndLightsAreObjectsWithoutGeometry) {
    const auto model = read(file(chunk(0x4000, cstr("cam") + chunk(0x4700, std::string(32, '\1'))) +
                                 chunk(0x4000, cstr("lamp") + chunk(0x4600, std::string(12, '\2')))));
    ASSERT_EQ(model.objects.size(), 2u);
    for (const auto& o : model.objects) {
        EXPECT_TRUE(o.vertices.empty());
        EXPECT_TRUE(o.faces.empty());
    }
}

TEST(Reader3ds, MaterialGroupsPickTheTexturedMaterial) {
    const std::string tri = vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    struct Case {
        const char* what;
        std::string materials;
        std::string groups;
        int index;
        bool textured;
    } cases[] = {
        {"textured", material("plain") + material("wood", "wood.bmp"), materialGroup("wood"), 1, true},
        {"untextured", material("wood", "wood.bmp") + material("plain"), materialGroup("plain"), -1, false},
        {"first of one name", material("x", "a.bmp") + material("x", "b.bmp"), materialGroup("x"), 0, true},
        {"first of one name, untextured", material("x") + material("x", "b.bmp"), materialGroup("x"), -1, false},
        {"names compare by case", material("Wood", "w.bmp"), materialGroup("wood"), -1, false},
        {"unknown name", material("wood", "w.bmp"), materialGroup("glass"), -1, false},
        {"no materials", "", materialGroup("wood"), 0, false},
        {"a textured group stays", material("wood", "w.bmp") + material("plain"),
         materialGroup("wood") + materialGroup("plain"), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto model = read(file(c.materials + object("o", tri + faces({{0, 1, 2}}, c.groups))));
        ASSERT_EQ(model.objects.size(), 1u);
        EXPECT_EQ(model.objects[0].materialIndex, c.index);
        EXPECT_EQ(model.objects[0].hasTexture, c.textured);
    }
    const auto model = read(file(material("wood", "wood.bmp")));
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].name, "wood");
    EXPECT_EQ(model.materials[0].textureFile, "wood.bmp");
    ASSERT_EQ(model.materials[0].diffuseBytes, 3);
    EXPECT_EQ(model.materials[0].diffuse[0], 0x10);
    EXPECT_EQ(model.materials[0].diffuse[2], 0x30);
}

TEST(Reader3ds, RefusesWhatIsNoModelAndKeepsTheModel) {
    model3dsS model;
    model.objects.resize(2);
    C3dsReader reader;
    const std::string notMain = chunk(0x1234, std::string(10, '\0'));
    for (const std::string& bytes : {std::string(), std::string("\x4D\x4D\x10", 3), notMain}) {
        EXPECT_FALSE(reader.ReadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model));
        EXPECT_FALSE(reader.problem().empty());
        EXPECT_EQ(model.objects.size(), 2u);
    }
    EXPECT_FALSE(reader.Read("/nonexistent/model.3ds", model));
    EXPECT_EQ(reader.problem(), "файл не найден");
    EXPECT_FALSE(reader.Read("/tmp", model));
    EXPECT_EQ(model.objects.size(), 2u);
}

TEST(Reader3ds, HostileChunksAreHeldInsideTheirParents) {
    const std::string tri = vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t objects;
        std::size_t vertices;  // of the last object
        std::size_t faces;
    } cases[] = {
        {"a face index beyond the vertices is dropped", file(object("o", tri + faces({{0, 1, 2}, {0, 1, 3}, {65535, 0, 1}}))),
         1, 3, 1},
        {"a vertex count beyond the chunk passes the chunk over",
         file(object("o", chunk(0x4110, u16(1000) + f32(1) + f32(2) + f32(3)) + faces({{0, 1, 2}}))), 1, 0, 0},
        {"a face count beyond the chunk passes it over", file(object("o", tri + chunk(0x4120, u16(50) + u16(0)))), 1,
         3, 0},
        {"a count without its two bytes", file(object("o", chunk(0x4110, "\x01"))), 1, 0, 0},
        {"a length below the header ends the level",
         file(object("o", tri + chunkClaiming(0x4120, 3, "") + faces({{0, 1, 2}}))), 1, 3, 0},
        {"a child longer than its parent is cut at the parent",
         file(chunk(0x4000, cstr("o") + chunk(0x4100, chunkClaiming(0x4110, 1000, u16(1) + f32(1) + f32(1) + f32(1)))) +
              object("next", tri)),
         2, 3, 0},
        {"a file cut inside a chunk keeps the objects before",
         file(object("whole", tri + faces({{0, 1, 2}})) + object("cut", tri)).substr(0, 150), 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        const auto model = read(c.bytes, &problem);
        expectSound(model);
        EXPECT_FALSE(problem.empty());
        ASSERT_EQ(model.objects.size(), c.objects);
        EXPECT_EQ(model.objects.back().vertices.size(), c.vertices);
        EXPECT_EQ(model.objects.back().faces.size(), c.faces);
    }
}

TEST(Reader3ds, TheCutFileKeepsTheWholeObjectBeforeTheCut) {
    const std::string tri = vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::string whole = file(object("whole", tri + faces({{0, 1, 2}})) + object("cut", tri + faces({{0, 1, 2}})));
    std::string problem;
    const auto model = read(whole.substr(0, whole.size() - 5), &problem);
    ASSERT_EQ(model.objects.size(), 2u);
    EXPECT_EQ(model.objects[0].faces.size(), 1u);
    EXPECT_NE(problem.find("ends inside"), std::string::npos) << problem;
}

TEST(Reader3ds, NamesStopAt254BytesOrTheChunksEnd) {
    const std::string longName(300, 'n');
    const auto model = read(file(chunk(0xAFFF, chunk(0xA000, longName)) +
                                 chunk(0x4000, longName + std::string(1, '\0') + chunk(0x4100, vertices({{1, 1, 1}}))) +
                                 chunk(0x4000, "unterminated")));
    EXPECT_EQ(model.materials[0].name, std::string(254, 'n'));
    ASSERT_EQ(model.objects.size(), 2u);
    // The name's bytes past 254 are passed over, not read as chunks.
    EXPECT_EQ(model.objects[0].name, std::string(254, 'n'));
    EXPECT_EQ(model.objects[0].vertices.size(), 1u);
    EXPECT_EQ(model.objects[1].name, "unterminated");
}

TEST(Reader3ds, DeepNestingIsBoundedNotAStackOverflow) {
    // 20,000 meshes, each the only child of the one before, the vertices innermost.
    const std::string inner = vertices({{1, 1, 1}});
    constexpr int kLevels = 20000;
    std::string mesh;
    for (int i = kLevels; i > 0; --i) mesh += u16(0x4100) + u32(std::uint32_t(6 * i + inner.size()));
    mesh += inner;
    std::string problem;
    const auto model = read(file(chunk(0x4000, cstr("deep") + mesh)), &problem);
    ASSERT_EQ(model.objects.size(), 1u);
    EXPECT_TRUE(model.objects[0].vertices.empty());
    EXPECT_NE(problem.find("nested too deep"), std::string::npos) << problem;
}

TEST(Reader3ds, NonFiniteCoordinatesReadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const auto model = read(file(object("o", vertices({{NAN, 1, 2}, {inf, -inf, 3}, {0, 0, 0}}) + faces({{0, 1, 2}}))));
    expectSound(model);
    expectNear(model.objects[0].vertices[0], 0, 2, -1);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Reader3dsFuzz, CommittedCorpusReadsSoundly) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = readFile(entry.path());
        C3dsReader reader;
        model3dsS model;
        reader.ReadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model);
        expectSound(model);
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(Reader3dsFuzz, MutatedModelsNeverBreakTheReader) {
    std::mt19937 rng(20261217);
    const std::string base = readFile(std::filesystem::path(FUZZ_CORPUS) / "sample.3ds");
    ASSERT_FALSE(base.empty());
    const std::string tokens[] = {u16(0x4D4D), u16(0x3D3D), u16(0x4000), u16(0x4100), u16(0x4110), u16(0x4120),
                                  u16(0x4130), u16(0xAFFF), u16(0xA020), u16(0xA200), u32(0), u32(5),
                                  u32(0xFFFFFFFF), u16(0xFFFF), std::string(1, '\0'), std::string(300, 'a')};
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = orv::fileio::testing::Mutate(base, tokens, rng, 6);
        C3dsReader reader;
        model3dsS model;
        SCOPED_TRACE(round);
        read += reader.ReadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model);
        expectSound(model);
        if (HasFatalFailure()) return;
    }
    // The mutations reach files that still read.
    EXPECT_GT(read, 1000);
}

}  // namespace
