#pragma once
// The design page's scene in plain C++: the camera (world units with y
// upwards, eleven zoom steps, pan in window pixels), the link curves, the
// text layout and the draw list the schematic is made of. The OpenGL
// renderer draws the list as it is; picking tests the window point against
// the same list, so what is picked is exactly what is drawn.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/model/common.h"

namespace orv::design {

// ---- camera -------------------------------------------------------------------------------------

inline constexpr std::array<float, 11> kZoomSteps{0.0625f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f,
                                                  1.5f,    2.0f,   3.0f,  4.0f, 5.0f};
inline constexpr int kDefaultZoomStep = 5;
inline constexpr int kMaxZoomStep = 10;

// The sheet: 12000 x 8484 world units centred on the origin.
inline constexpr float kSheetHalfWidth = 6000.0f;
inline constexpr float kSheetHalfHeight = 4242.0f;
inline constexpr float kNoBand = -1000000.0f;

struct PointF {
    float x = 0, y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // x1 <= x2, y1 <= y2
    bool intersects(const RectF& o) const { return x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
    bool contains(PointF p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
};

struct Camera {
    float zoom = 1.0f;
    float panX = 0, panY = 0;  // window pixels
    int width = 0, height = 0;  // the client area

    // World point of window point (px, py) (y downwards in the window).
    PointF toWorld(float px, float py) const;
    // Window point of a world point.
    PointF toWindow(PointF w) const;
    // The world rectangle the client area shows.
    RectF visible() const;
    // Whether an object of that size centred at (cx, cy) is drawn.
    bool shows(float cx, float cy, float w, float h) const;
};

// The grid step of the sheet at a zoom: 2000 at 0.0625, 1000 at 0.125, 250 otherwise.
float GridStep(float zoom);

// ---- links ----------------------------------------------------------------------------------------

// The Bezier control points of a link from a to b; flowDown for a link whose
// first end is a manager input (it flows along -y instead of x).
std::vector<PointF> LinkControlPoints(PointF a, PointF b, bool flowDown);
// The curve through those control points at count evenly spaced parameters.
std::vector<PointF> EvaluateBezier(const std::vector<PointF>& control, int count = 38);
inline constexpr int kBezierSamples = 38;

// ---- text -------------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxTextChars = 255;

// Glyph measures of the schematic's font at face size 32, in font units
// (world units at text scale 1).
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual float advance(char32_t c) const = 0;
    // Height of the bounding box of "Q".
    virtual float qHeight() const = 0;
    float width(const std::u32string& s) const;
};

// Fixed measures for when no font can be read: every character as wide as
// 0.55 of the face size, "Q" 23 high.
class FixedMetrics : public TextMetrics {
public:
    float advance(char32_t) const override { return 17.6f; }
    float qHeight() const override { return 23.0f; }
};

std::u32string Utf8ToU32(const std::string& s);
std::string U32ToUtf8(const std::u32string& s);

struct TextLine {
    std::u32string text;
    float width = 0;  // scaled
};
// Lays s out in lines wrapping at limit world units at text scale scale (at
// most 255 characters are laid out; a word longer than the limit is not split).
std::vector<TextLine> WrapText(const std::string& s, float limit, float scale, const TextMetrics& m);
inline constexpr float kNoWrap = 1e9f;

// ---- the draw list ------------------------------------------------------------------------------

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
Rgba FromColorRef(COLORREF c, float alpha);

enum class Shape : std::uint8_t {
    Quad,       // filled axis-aligned rectangle: points[0], points[1] corners
    Polygon,    // filled convex polygon
    LineLoop,   // closed line
    Lines,      // separate segments (pairs)
    LineStrip,  // open line
    Disk,       // filled disk at points[0], radius, slices (4: a diamond)
    Ring,       // circle outline at points[0], radius, 16 segments
    Text,       // lines of text at points[0]
    Image,      // the component icon images[image]: lower left corner points[0], its pixels at the item's scale
};

struct DrawItem {
    Shape shape = Shape::Quad;
    bool smooth = false;     // line smoothing
    bool depthTest = false;  // depth test
    bool centred = false;    // text: centred on the point, else left-aligned
    std::uint8_t slices = 16;
    int name = -1;  // the pick code drawn under (-1: none)
    float z = 0;
    float lineWidth = 1;
    float radius = 0;
    float scale = 0;  // text scale
    Rgba color;
    std::uint32_t first = 0, count = 0;  // points
    std::uint32_t text = 0;              // index into texts
    std::uint32_t image = 0;             // index into images
};

struct DrawText {
    std::vector<TextLine> lines;
    float lineHeight = 0;  // unscaled
};

struct DrawList {
    std::vector<DrawItem> items;
    std::vector<PointF> points;
    std::vector<DrawText> texts;
    // The icons of the Image items; a null one is drawn as the default tile.
    std::vector<std::shared_ptr<const IconImage>> images;
    // The sheet (border, axes and grid) is drawn first; items from here on are the scene.
    std::size_t sceneStart = 0;

    void clear();
    PointF point(const DrawItem& i, std::uint32_t k) const { return points[i.first + k]; }
    // Items of one shape under one name, for tests.
    std::vector<const DrawItem*> find(Shape s, int name) const;
    std::vector<std::string> textsOf(int name) const;
};

// ---- building the scene -----------------------------------------------------------------------------

struct SceneInput {
    Camera camera;
    PointF mouse{};  // window point of the mouse
    RectF band{kNoBand, kNoBand, kNoBand, kNoBand};
    bool bandShown = false;
    // The page view whose records are drawn.
    const PageView* view = nullptr;
    // Selection frames and pin halos (cleared for picking).
    bool present = true;
};

struct SceneCounters {
    int drawn = 0;       // group boxes and components drawn
    int components = 0;  // components of the view
    int links = 0;       // links of the model
};

// The pin marker of a pin type; known false for types without one.
struct PinMarker {
    bool known = false;
    const char* letter = "";
    COLORREF outline = 0, fill = 0;
    bool diamond = false;
};
PinMarker MarkerOf(int pinType);

// The place of pin p in the frame of a w x h box.
PointF PinPlace(const PinRecord& p, float w, float h);

class SceneBuilder {
public:
    explicit SceneBuilder(const TextMetrics& metrics) : metrics_(metrics) {}
    // Builds the whole picture of in.view's page (sheet, scene and band) from
    // the model; writes the expanded flags and the model's counters.
    SceneCounters Build(CCommon& model, const SceneInput& in, DrawList& out);

private:
    void Sheet(const SceneInput& in, DrawList& out);
    void GroupBox(const ComponentRecord& r, int index, DrawList& out);
    void Link(CCommon& model, const ComponentRecord& r, int index, int number, DrawList& out);
    void LinkNumber(PointF p1, PointF p2, int name, int number, Rgba colour, DrawList& out);
    void Component(CCommon& model, ComponentRecord& r, int index, bool selected, bool first, DrawList& out);
    void Pins(const ComponentRecord& r, int index, DrawList& out);
    void Marker(PointF at, bool first, const std::string& caption, COLORREF fill, COLORREF outline, DrawList& out,
                int name);

    void Add(DrawList& out, DrawItem item, std::initializer_list<PointF> pts);
    void AddQuad(DrawList& out, int name, float z, Rgba c, float x1, float y1, float x2, float y2);
    void AddText(DrawList& out, int name, float z, Rgba c, PointF at, const std::string& s, float scale,
                 float wrap, bool centred);

    const TextMetrics& metrics_;
    float zoom_ = 1;
    float ox_ = 0, oy_ = 0;  // the current translation
    bool present_ = true;
    bool depth_ = false;  // the depth test of the section being built
    PointF mouseWorld_{};
    const PageView* view_ = nullptr;
    const Camera* camera_ = nullptr;
};

// ---- picking -----------------------------------------------------------------------------------------

// The pick code under window point (x, y) with a box x box pixel box: the
// name of the item drawn highest (largest z; the first drawn of equals); -1 for none.
int Pick(const DrawList& list, const Camera& camera, float x, float y, int box, const TextMetrics& m);

// The world extent of a text item.
RectF TextBounds(const DrawList& list, const DrawItem& item, const TextMetrics& m);

}  // namespace orv::design
