#pragma once
// The schematic's font: Liberation Sans (metric-compatible with Arial)
// measured with FreeType at face size 32 and 72 dots per inch, the size the
// texture font is drawn at, so text is laid out the same with or without
// an OpenGL context.

#include <memory>
#include <string>
#include <unordered_map>

#include "host/design/scene.h"

namespace orv::design {

// The font file of the schematic; empty when none is installed.
std::string SchematicFontPath();

class FontMetrics : public TextMetrics {
public:
    // A font that cannot be read measures as FixedMetrics does.
    explicit FontMetrics(const std::string& path);
    ~FontMetrics() override;
    FontMetrics(const FontMetrics&) = delete;
    FontMetrics& operator=(const FontMetrics&) = delete;

    bool loaded() const { return face_ != nullptr; }
    float advance(char32_t c) const override;
    float qHeight() const override { return qHeight_; }

private:
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
    float qHeight_ = 23.0f;
    FixedMetrics fallback_;
    mutable std::unordered_map<char32_t, float> advances_;
};

}  // namespace orv::design
