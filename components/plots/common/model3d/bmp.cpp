/*
 * Builds a 24-bit BMP in memory, then hands the complete bytes to the file replacement in one
 * call. The header fields are appended in file order through put16 and put32, so their sequence is
 * the format.
 */
#include "components/plots/common/model3d/bmp.h"

#include "platform/xml/atomicfile.h"

namespace orv::model3d {

namespace {
// Low byte first, as BMP requires: put32 of 54 appends 36 00 00 00 in hexadecimal.
void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace

std::string Bmp24(int width, int height, std::span<const std::uint32_t> pixels) {
    // Too few pixels would make the row loop read past the span; surplus ones are ignored.
    if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * std::size_t(height)) return {};
    // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16, so one zero byte ends each
    // row.
    const std::uint32_t row = (3u * std::uint32_t(width) + 3u) & ~3u;
    const std::uint32_t image = row * std::uint32_t(height);
    std::string out;
    out.reserve(54 + image);
    out += "BM";
    put32(out, 0);   // file size: not given
    put32(out, 0);   // reserved
    put32(out, 54);  // where the pixels start
    put32(out, 40);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));  // positive: rows from the bottom
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // no compression
    put32(out, image);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const std::uint32_t* line = pixels.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            out += char(line[x] & 0xFF);
            out += char((line[x] >> 8) & 0xFF);
            out += char((line[x] >> 16) & 0xFF);
        }
        out.append(row - 3u * std::uint32_t(width), '\0');
    }
    return out;
}

bool WriteBmp24(const std::string& path, int width, int height, std::span<const std::uint32_t> pixels) {
    const std::string bytes = Bmp24(width, height, pixels);
    // Empty bytes mean the picture was refused, and the path is then not touched.
    return !bytes.empty() && persistence::ReplaceFileContent(path, bytes);
}

}  // namespace orv::model3d
