/*
 * Finds an installed font and measures its glyphs with FreeType, keeping each advance after the
 * first request. If loading fails at some step, face_ stays null and advance answers from the
 * fixed metrics instead.
 */
#include "host/design/fontmetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

namespace orv::design {

std::string SchematicFontPath() {
    static const char* const candidates[] = {
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    std::error_code ec;
    for (const char* c : candidates)
        if (std::filesystem::is_regular_file(c, ec)) return c;
    return {};
}

FontMetrics::FontMetrics(const std::string& path) {
    if (path.empty()) return;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) return;
    // FreeType counts in 1/64 units: 32 * 64 is 32 points, which at 72 dpi is 32 pixels per em. An
    // advance.x of 1152 therefore reads as 18.0.
    if (FT_Set_Char_Size(face, 32 * 64, 32 * 64, 72, 72) != 0) {
        FT_Done_Face(face);
        return;
    }
    face_ = face;
    if (FT_Load_Char(face, 'Q', FT_LOAD_NO_BITMAP) == 0) qHeight_ = float(face->glyph->metrics.height) / 64.0f;
}

FontMetrics::~FontMetrics() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

float FontMetrics::advance(char32_t c) const {
    if (!face_) return fallback_.advance(c);
    if (auto it = advances_.find(c); it != advances_.end()) return it->second;
    auto face = static_cast<FT_Face>(face_);
    float a = 0;
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_BITMAP) == 0) a = float(face->glyph->advance.x) / 64.0f;
    // A glyph that fails to load is kept too, with advance 0, so it is not tried again.
    advances_.emplace(c, a);
    return a;
}

}  // namespace orv::design
