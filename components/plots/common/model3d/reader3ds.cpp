#include "components/plots/common/model3d/reader3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/fileio/readfile.h"

namespace orv::model3d {

namespace {

// The chunk ids this reader knows.
enum : std::uint16_t {
    kMain = 0x4D4D,
    kEditor = 0x3D3D,
    kObject = 0x4000,
    kMesh = 0x4100,
    kVertices = 0x4110,
    kFaces = 0x4120,
    kFaceMaterial = 0x4130,
    kMapping = 0x4140,
    kMaterial = 0xAFFF,
    kMaterialName = 0xA000,
    kDiffuse = 0xA020,
    kTextureMap = 0xA200,
    kMapFile = 0xA300,
};

constexpr std::size_t kHeader = 6;
constexpr std::size_t kMaxName = 254;

// A chunk as the walk holds it: its body lies in [body, end), end never past
// its parent's end.
struct Chunk {
    std::uint16_t id = 0;
    std::size_t at = 0;
    std::size_t body = 0;
    std::size_t end = 0;
};

std::string hex(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(id));
    return text;
}

class Walker {
public:
    Walker(std::span<const std::uint8_t> bytes, model3dsS& model, std::string& problem)
        : d_(bytes), m_(model), problem_(problem) {}

    // The file's first chunk must be the main chunk; false otherwise.
    bool walkFile() {
        Chunk main;
        if (!header(0, d_.size(), main) || main.id != kMain) {
            note("the file does not begin with a 3DS main chunk (0x4D4D)");
            return false;
        }
        walkMain(main.body, main.end, 1);
        return true;
    }

private:
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(d_[at] | (d_[at + 1] << 8)); }
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t(d_[at]) | std::uint32_t(d_[at + 1]) << 8 | std::uint32_t(d_[at + 2]) << 16 |
               std::uint32_t(d_[at + 3]) << 24;
    }
    float f32(std::size_t at) const {
        const std::uint32_t bits = u32(at);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // A coordinate that is no number would poison the bounds and the normals.
        return std::isfinite(v) ? v : 0.0f;
    }

    // Only the first thing wrong is kept: it is what the user needs to look at.
    void note(const std::string& what) {
        if (problem_.empty()) problem_ = what;
    }

    // Reads the header of the chunk at `at` inside [at, end). False when no
    // whole header fits or the length is below a header's; a chunk that
    // claims more than its parent holds is cut at its parent's end.
    bool header(std::size_t at, std::size_t end, Chunk& c) {
        if (at >= end) return false;
        if (end - at < kHeader) {
            note("the file ends inside a chunk header at offset " + std::to_string(at));
            return false;
        }
        c.id = u16(at);
        const std::uint32_t length = u32(at + 2);
        if (length < kHeader) {
            note("chunk " + hex(c.id) + " at offset " + std::to_string(at) + " has the length " +
                 std::to_string(length));
            return false;
        }
        c.at = at;
        c.body = at + kHeader;
        c.end = at + length;
        if (length > end - at) {
            note(end == d_.size() ? "the file ends inside chunk " + hex(c.id) + " at offset " + std::to_string(at)
                                  : "chunk " + hex(c.id) + " at offset " + std::to_string(at) +
                                        " runs past the chunk that holds it");
            c.end = end;
        }
        return true;
    }

    bool tooDeep(int depth, const Chunk& c) {
        if (depth <= C3dsReader::kMaxDepth) return false;
        note("chunk " + hex(c.id) + " at offset " + std::to_string(c.at) + " is nested too deep");
        return true;
    }

    // A NUL-terminated name from `at`, not past end: the bytes up to the NUL
    // (at most 254 of them kept); answers where the name ends (past its NUL).
    std::size_t name(std::size_t at, std::size_t end, std::string& out) {
        const std::uint8_t* begin = d_.data() + at;
        const std::uint8_t* stop = d_.data() + end;
        const std::uint8_t* nul = std::find(begin, stop, std::uint8_t(0));
        out.assign(begin, begin + std::min<std::size_t>(nul - begin, kMaxName));
        return nul == stop ? end : std::size_t(nul - d_.data()) + 1;
    }

    // A count of records of `size` bytes after it; false (and the chunk
    // passed over) when the chunk does not hold them all.
    bool counted(const Chunk& c, std::size_t size, std::size_t& count) {
        if (c.end - c.body < 2) {
            note("chunk " + hex(c.id) + " at offset " + std::to_string(c.at) + " has no count");
            return false;
        }
        count = u16(c.body);
        if (count * size > c.end - c.body - 2) {
            note("chunk " + hex(c.id) + " at offset " + std::to_string(c.at) + " counts " + std::to_string(count) +
                 " records but holds fewer");
            return false;
        }
        return true;
    }

    void walkMain(std::size_t at, std::size_t end, int depth) {
        Chunk c;
        while (header(at, end, c)) {
            at = c.end;
            if (tooDeep(depth, c)) continue;
            switch (c.id) {
            case kEditor: {
                // Its first sub-chunk (the mesh version) is passed over whatever it is.
                Chunk first;
                if (header(c.body, c.end, first)) walkMain(first.end, c.end, depth + 1);
                break;
            }
            case kObject: {
                if (m_.objects.size() >= C3dsReader::kMaxObjects) {
                    note("the file holds more than " + std::to_string(C3dsReader::kMaxObjects) + " objects");
                    break;
                }
                m_.objects.emplace_back();
                const std::size_t object = m_.objects.size() - 1;
                const std::size_t body = name(c.body, c.end, m_.objects[object].name);
                walkObject(body, c.end, object, depth + 1);
                break;
            }
            case kMaterial: {
                if (m_.materials.size() >= C3dsReader::kMaxMaterials) {
                    note("the file holds more than " + std::to_string(C3dsReader::kMaxMaterials) + " materials");
                    break;
                }
                m_.materials.emplace_back();
                byName_[""].insert(int(m_.materials.size() - 1));  // named when its name chunk comes
                walkMaterial(c.body, c.end, int(m_.materials.size() - 1), depth + 1);
                break;
            }
            default: break;
            }
        }
    }

    void walkObject(std::size_t at, std::size_t end, std::size_t index, int depth) {
        Chunk c;
        while (header(at, end, c)) {
            at = c.end;
            if (tooDeep(depth, c)) continue;
            object3dsS& object = m_.objects[index];
            std::size_t count = 0;
            switch (c.id) {
            case kMesh: walkObject(c.body, c.end, index, depth + 1); break;
            case kVertices:
                if (!counted(c, 12, count)) break;
                object.vertices.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t p = c.body + 2 + 12 * i;
                    object.vertices[i] = {f32(p), f32(p + 8), -f32(p + 4)};
                }
                break;
            case kFaces: {
                if (!counted(c, 8, count)) break;
                object.faces.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t p = c.body + 2 + 8 * i;
                    object.faces[i] = {u16(p), u16(p + 2), u16(p + 4)};
                }
                // The material and smoothing groups that follow the faces are
                // read as the object's own sub-chunks.
                walkObject(c.body + 2 + 8 * count, c.end, index, depth + 1);
                break;
            }
            case kFaceMaterial: {
                std::string material;
                name(c.body, c.end, material);
                assignMaterial(object, material);
                break;
            }
            case kMapping:
                if (!counted(c, 8, count)) break;
                object.texCoords.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t p = c.body + 2 + 8 * i;
                    object.texCoords[i] = {f32(p), f32(p + 4)};
                }
                break;
            default: break;
            }
        }
    }

    void walkMaterial(std::size_t at, std::size_t end, int index, int depth) {
        Chunk c;
        while (header(at, end, c)) {
            at = c.end;
            if (tooDeep(depth, c)) continue;
            material3dsS& material = m_.materials[std::size_t(index)];
            switch (c.id) {
            case kMaterialName: {
                std::string text;
                name(c.body, c.end, text);
                rename(index, text);
                break;
            }
            case kDiffuse: {
                // The first colour sub-chunk's body, whatever its id; the rest
                // of the chunk is read at this level.
                Chunk first;
                if (!header(c.body, c.end, first)) break;
                const std::size_t n = std::min<std::size_t>(first.end - first.body, material.diffuse.size());
                std::copy_n(d_.data() + first.body, n, material.diffuse.begin());
                material.diffuseBytes = int(n);
                walkMaterial(first.end, c.end, index, depth + 1);
                break;
            }
            case kTextureMap: walkMaterial(c.body, c.end, index, depth + 1); break;
            case kMapFile: name(c.body, c.end, material.textureFile); break;
            default: break;
            }
        }
    }

    // Materials by name, the first of a name first: a group's material is
    // found without comparing every material read so far.
    void rename(int index, const std::string& text) {
        material3dsS& material = m_.materials[std::size_t(index)];
        if (auto it = byName_.find(material.name); it != byName_.end()) {
            it->second.erase(index);
            if (it->second.empty()) byName_.erase(it);
        }
        material.name = text;
        byName_[text].insert(index);
    }

    void assignMaterial(object3dsS& object, const std::string& material) {
        if (m_.materials.empty() || object.hasTexture) return;
        int first = -1;
        if (auto it = byName_.find(material); it != byName_.end()) first = *it->second.begin();
        if (first >= 0 && !m_.materials[std::size_t(first)].textureFile.empty()) {
            object.materialIndex = first;
            object.hasTexture = true;
        } else {
            object.materialIndex = -1;
        }
    }

    std::span<const std::uint8_t> d_;
    model3dsS& m_;
    std::string& problem_;
    std::map<std::string, std::set<int>> byName_;
};

// A face that names a vertex the object does not have is dropped.
void dropBrokenFaces(model3dsS& model, std::string& problem) {
    for (object3dsS& object : model.objects) {
        const int n = int(object.vertices.size());
        const auto broken = [n](const std::array<int, 3>& f) {
            return f[0] >= n || f[1] >= n || f[2] >= n;
        };
        const auto kept = std::remove_if(object.faces.begin(), object.faces.end(), broken);
        if (kept != object.faces.end() && problem.empty())
            problem = "object \"" + object.name + "\" has faces that name missing vertices; they were dropped";
        object.faces.erase(kept, object.faces.end());
    }
}

}  // namespace

bool C3dsReader::Read(const std::string& path, model3dsS& model) {
    problem_.clear();
    std::string bytes;
    const auto status = fileio::ReadWholeFile(path, kMaxFileBytes, bytes);
    if (status != fileio::ReadStatus::Ok) {
        problem_ = fileio::StatusText(status, kMaxFileBytes);
        return false;
    }
    return ReadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model);
}

bool C3dsReader::ReadBytes(std::span<const std::uint8_t> bytes, model3dsS& model) {
    problem_.clear();
    model3dsS read;
    if (!Walker(bytes, read, problem_).walkFile()) return false;
    dropBrokenFaces(read, problem_);
    ComputeVertexNormals(read);
    model = std::move(read);
    return true;
}

void ComputeVertexNormals(model3dsS& model) {
    std::vector<double> sum;
    for (object3dsS& object : model.objects) {
        const std::size_t n = object.vertices.size();
        sum.assign(3 * n, 0.0);
        for (const auto& f : object.faces) {
            if (std::size_t(f[0]) >= n || std::size_t(f[1]) >= n || std::size_t(f[2]) >= n) continue;
            const Vec3& p0 = object.vertices[std::size_t(f[0])];
            const Vec3& p1 = object.vertices[std::size_t(f[1])];
            const Vec3& p2 = object.vertices[std::size_t(f[2])];
            const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
            const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
            const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
            for (int corner : f) {
                sum[3 * std::size_t(corner)] += nx;
                sum[3 * std::size_t(corner) + 1] += ny;
                sum[3 * std::size_t(corner) + 2] += nz;
            }
        }
        object.normals.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = sum[3 * i], y = sum[3 * i + 1], z = sum[3 * i + 2];
            const double length = std::sqrt(x * x + y * y + z * z);
            if (length > 0 && std::isfinite(length))
                object.normals[i] = {float(x / length), float(y / length), float(z / length)};
            else
                object.normals[i] = {0.0f, 1.0f, 0.0f};
        }
    }
}

}  // namespace orv::model3d
