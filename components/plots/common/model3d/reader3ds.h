#pragma once
// C3dsReader: a 3D Studio (3DS) model file read into a triangle mesh per named
// object, with the materials, each object's textured material and one normal
// per vertex.
//
// The file comes from outside and is read as untrusted bytes: every chunk is
// held inside its parent and the file, every count is checked against the
// bytes its chunk holds, names stop at 254 bytes, nesting is bounded, and a
// face naming a vertex that does not exist is dropped. A file that ends inside
// a chunk keeps what was read before the cut; what was wrong is told by
// problem(). Memory grows with the file's size only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::model3d {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct material3dsS {
    std::string name;
    std::string textureFile;  // the texture map's file name; empty without one
    // The body of the first colour chunk of the diffuse colour (red, green,
    // blue for a 24-bit colour), at most 26 bytes.
    std::array<std::uint8_t, 26> diffuse{};
    int diffuseBytes = 0;
};

struct object3dsS {
    std::string name;
    // The textured material's index; -1 when a material group named a
    // material without texture; 0 before any group.
    int materialIndex = 0;
    bool hasTexture = false;
    std::vector<Vec3> vertices;  // Y up: the file's (x, y, z) as (x, z, -y)
    std::vector<Vec3> normals;   // one per vertex, after the whole file is read
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<int, 3>> faces;  // vertex indices, each below the vertex count
};

struct model3dsS {
    std::vector<material3dsS> materials;  // in file order
    std::vector<object3dsS> objects;      // in file order
};

class C3dsReader {
public:
    // The largest file read, and how deep chunks may nest.
    static constexpr std::uint64_t kMaxFileBytes = 256u << 20;
    static constexpr int kMaxDepth = 32;
    // Beyond these a file is taken as hostile: further objects or materials are passed over.
    static constexpr std::size_t kMaxObjects = 65536;
    static constexpr std::size_t kMaxMaterials = 4096;

    // Reads the file into model and computes its normals. False when the file
    // cannot be read or does not begin with a main chunk (0x4D4D); the model
    // then stays as it was.
    bool Read(const std::string& path, model3dsS& model);
    // The same on the file's bytes.
    bool ReadBytes(std::span<const std::uint8_t> bytes, model3dsS& model);

    // What the last read found wrong ("" for a sound file): why it failed, or
    // what it passed over or cut in a file it still read.
    const std::string& problem() const { return problem_; }

private:
    std::string problem_;
};

// Fills every object's normals: per vertex the sum of the (area-weighted) face
// vectors of the faces that use it, normalised; (0, 1, 0) for a vertex that no
// face uses or whose sum is zero.
void ComputeVertexNormals(model3dsS& model);

}  // namespace orv::model3d
