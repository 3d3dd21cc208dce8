#pragma once
// The view's snapshot as a 24-bit BMP: the two headers (54 bytes; the file
// size field 0), then the rows from the bottom, each pixel blue, green, red,
// each row padded with zero bytes to a multiple of 4.

#include <cstdint>
#include <span>
#include <string>

namespace orv::model3d {

// The file's bytes for a picture of width × height pixels given top row first, 0x??RRGGBB each.
std::string Bmp24(int width, int height, std::span<const std::uint32_t> pixels);
// Writes it; false (and an existing file left as it was) when it could not be written.
bool WriteBmp24(const std::string& path, int width, int height, std::span<const std::uint32_t> pixels);

}  // namespace orv::model3d
