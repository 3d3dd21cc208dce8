// libFuzzer target of the 3DS reader: whatever the bytes, a read ends, and
// what it keeps is a model the view can draw.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "components/plots/common/model3d/reader3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orv::model3d::C3dsReader reader;
    orv::model3d::model3dsS model;
    reader.ReadBytes({data, size}, model);
    for (const auto& o : model.objects) {
        if (o.normals.size() != o.vertices.size() || o.name.size() > 254) std::abort();
        for (const auto& f : o.faces)
            for (int i : f)
                if (i < 0 || std::size_t(i) >= o.vertices.size()) std::abort();
        for (const auto& n : o.normals)
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) std::abort();
    }
    return 0;
}
