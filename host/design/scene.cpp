/*
 * Turns the component model into a flat draw list for one view, and finds which named item lies
 * under the mouse. SceneBuilder::Build empties the list, lays down the sheet, then appends group
 * boxes, links and components in that order, so that later items follow the ones they overlap.
 * Items refer by index to shared arrays of points, texts and images, and their points are in world
 * units with the offset ox_, oy_ already added. An item's name is the record's index times 1000
 * plus a part number, and Pick returns that name for the hit with the highest z. The camera
 * functions convert between window pixels and the world, and the text functions decode, measure
 * and wrap captions before they become items.
 */
#include "host/design/scene.h"
#include "host/model/shown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::design {

// ---- camera -------------------------------------------------------------------------------------

PointF Camera::toWorld(float px, float py) const {
    // The pan is in window pixels, so it is applied before dividing by the zoom. World y grows
    // upwards while window y grows downwards, hence the negation. With width 800, panX 100 and
    // zoom 2, px 400 gives (0 + 100) / 2 = 50.
    return {(px - width / 2.0f + panX) / zoom, (-(py - height / 2.0f) - panY) / zoom};
}

// Exact inverse of toWorld, so the two must change together: world x 50 at zoom 2, panX 100 and
// width 800 comes back as 100 - 100 + 400 = 400.
PointF Camera::toWindow(PointF w) const {
    return {w.x * zoom - panX + width / 2.0f, height / 2.0f - (w.y * zoom + panY)};
}

// The window's corners taken through toWorld. Because y is flipped, y1 is the bottom edge of the
// window and y2 the top, which keeps y1 below y2 for the intersection tests.
RectF Camera::visible() const {
    return {(panX - width / 2.0f) / zoom, (-height / 2.0f - panY) / zoom, (panX + width / 2.0f) / zoom,
            (height / 2.0f - panY) / zoom};
}

// Takes a box by its centre and size. Widening the visible area by half the size on each side
// turns the overlap test into a point test, and a box that just touches the edge still counts as
// shown.
bool Camera::shows(float cx, float cy, float w, float h) const {
    const RectF v = visible();
    return cx >= v.x1 - w / 2 && cx <= v.x2 + w / 2 && cy >= v.y1 - h / 2 && cy <= v.y2 + h / 2;
}

// The equality tests are exact because 0.0625 and 0.125 are powers of two and have exact float
// values. A zoom that is merely close to one of them gets the 250 step.
float GridStep(float zoom) {
    if (zoom == 0.0625f) return 2000.0f;
    if (zoom == 0.125f) return 1000.0f;
    return 250.0f;
}

// ---- links ----------------------------------------------------------------------------------------

std::vector<PointF> LinkControlPoints(PointF a, PointF b, bool flowDown) {
    // In the flow frame f runs along the flow, c across it.
    auto toFlow = [flowDown](PointF p) { return flowDown ? PointF{-p.y, p.x} : p; };
    // Undoes toFlow: a point (x, y) becomes (-y, x) and returns as (x, y). With flowDown, f grows
    // as y falls, so one set of formulas serves both orientations.
    auto fromFlow = [flowDown](PointF p) { return flowDown ? PointF{p.y, -p.x} : p; };
    const PointF p1 = toFlow(a), p2 = toFlow(b);
    const float f1 = p1.x, c1 = p1.y, f2 = p2.x, c2 = p2.y;
    const float d = f2 - f1;
    std::vector<PointF> flow;
    // With enough room ahead, four points give a simple S curve. The two inner points pass each
    // other along the flow: for f1 = 0 and f2 = 100 they sit at 75 and 25, which makes the curve
    // leave and arrive along the flow.
    if (d > 35) {
        flow = {{f1, c1}, {0.25f * f1 + 0.75f * f2, c1}, {0.75f * f1 + 0.25f * f2, c2}, {f2, c2}};
    } else {
        // With little room, or with the second end behind the first, seven points lead the curve
        // forward out of the first end and back into the second. The third and fifth points mirror
        // each other about the middle (fm, cm), which keeps the curve symmetric between its ends.
        const float fm = (f1 + f2) / 2, cm = (c1 + c2) / 2;
        PointF third, fifth;
        if (d >= 0 || std::fabs(c1 - c2) > 100) {
            // For a small forward gap the loop shrinks as the gap grows: d = 10 gives u = 20, so
            // the third point is at f1 + 20 and the fifth at f2 - 20. When the second end is
            // behind but well to the side, a fixed 50 is used.
            const float u = d >= 0 ? 30 - d : 50;
            third = {f1 + u, cm};
            fifth = {f2 - u, cm};
        } else if (c1 < c2) {
            // The ends are at most 100 apart across the flow and the second is behind, so the
            // midline leaves no room to turn. The inner points are pushed 100 across instead. Link
            // relies on no offset here exceeding 100 when it decides whether to draw a curve, so
            // its margin must grow with any larger offset.
            third = {f1 + 25, c1 + 100};
            fifth = {f2 - 25, c2 - 100};
        } else {
            third = {f1 + 25, c1 - 100};
            fifth = {f2 - 25, c2 + 100};
        }
        flow = {{f1, c1}, {f1 + 80, c1}, third, {fm, cm}, fifth, {f2 - 80, c2}, {f2, c2}};
    }
    for (PointF& p : flow) p = fromFlow(p);
    return flow;
}

namespace {
// Bernstein weights of degree n - 1 at count evenly spaced parameters.
std::vector<float> BernsteinTable(std::size_t n, int count) {
    // Laid out row by row: the weights for parameter i start at i * n, and EvaluateBezier reads
    // them with the same stride.
    std::vector<float> w(n * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // A single sample would divide by zero, so it is placed at the start of the curve.
        const double t = count == 1 ? 0.0 : double(i) / double(count - 1);
        double binomial = 1;
        for (std::size_t k = 0; k < n; ++k) {
            // Derives each binomial coefficient from the one before. For n = 4 this runs 1, 1 * 3
            // / 1 = 3, 3 * 2 / 2 = 3, 3 * 1 / 3 = 1.
            if (k > 0) binomial = binomial * double(n - k) / double(k);
            w[std::size_t(i) * n + k] =
                float(binomial * std::pow(t, double(k)) * std::pow(1 - t, double(n - 1 - k)));
        }
    }
    return w;
}
}  // namespace

// Each output point is a weighted sum of the control points, with the weights taken from a table
// row. No control points, or a count of zero or less, gives an empty result. Sizes without a
// shared table get one computed on each call.
std::vector<PointF> EvaluateBezier(const std::vector<PointF>& control, int count) {
    std::vector<PointF> out;
    if (control.empty() || count <= 0) return out;
    const std::size_t n = control.size();
    // The link curves (4 and 7 points at 38 parameters) use tables made once.
    static const std::vector<float> four = BernsteinTable(4, kBezierSamples);
    static const std::vector<float> seven = BernsteinTable(7, kBezierSamples);
    // Declared outside the choice below because table may point at it until the loop has finished.
    std::vector<float> own;
    const std::vector<float>* table = nullptr;
    if (count == kBezierSamples && n == 4) table = &four;
    else if (count == kBezierSamples && n == 7) table = &seven;
    else table = &(own = BernsteinTable(n, count));
    out.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const float* w = table->data() + std::size_t(i) * n;
        float x = 0, y = 0;
        for (std::size_t k = 0; k < n; ++k) {
            x += w[k] * control[k].x;
            y += w[k] * control[k].y;
        }
        out[std::size_t(i)] = {x, y};
    }
    // The ends are the end points exactly.
    out.front() = control.front();
    // A single sample keeps the first control point; without the test, it would be overwritten by
    // the last.
    if (count > 1) out.back() = control.back();
    return out;
}

// ---- text -------------------------------------------------------------------------------------------

float TextMetrics::width(const std::u32string& s) const {
    // The sum is unscaled, so callers multiply it by the text scale themselves.
    float w = 0;
    for (char32_t c : s) w += advance(c);
    return w;
}

// Damaged input never fails; it yields U+FFFD in place of the bytes that cannot be read. The
// reserve is an upper bound, since each decoded character uses up at least one byte. As an
// example, C6 A9 has a two-byte lead: C6 & 1F = 6, then (6 << 6) | 29 = U+01A9.
std::u32string Utf8ToU32(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t c = b;
        if (b >= 0xF0 && b < 0xF8) extra = 3, c = b & 0x07;
        else if (b >= 0xE0) extra = 2, c = b & 0x0F;
        else if (b >= 0xC0) extra = 1, c = b & 0x1F;
        else if (b >= 0x80) {
            // A continuation byte with no lead before it is replaced by itself, and decoding
            // resumes at the next byte.
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // A sequence that would run past the end gives one U+FFFD and stops the decoding, which
        // keeps the loop below from reading beyond the string. For a single-byte character extra
        // is 0 and the test cannot succeed.
        if (i + std::size_t(extra) >= s.size() + (extra ? 0 : 1)) {
            out.push_back(U'\uFFFD');
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (n & 0x3F);
        }
        out.push_back(ok ? c : U'\uFFFD');
        // After a bad continuation byte only the lead is skipped, so the byte that broke the
        // sequence is read again on its own: C3 followed by 'A' gives U+FFFD and then 'A'.
        i += ok ? std::size_t(extra) + 1 : 1;
    }
    return out;
}

// The inverse of Utf8ToU32 for valid characters: the thresholds pick the shortest form, each
// trailing byte carrying six bits. U+01A9 becomes C0 | 6 and 80 | 29, that is C6 A9.
std::string U32ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Greedy wrapping at spaces. The limit and the returned line widths include the scale. With a
// limit of 5 and each character 1 wide, "ab cd ef" becomes "ab cd" and " ef". A word longer than
// the limit is not split; its line runs over until the next space allows a break.
std::vector<TextLine> WrapText(const std::string& s, float limit, float scale, const TextMetrics& m) {
    std::u32string all = Utf8ToU32(s);
    // The cut counts decoded characters, not bytes, so it cannot split a UTF-8 sequence.
    if (all.size() > kMaxTextChars) all.resize(kMaxTextChars);
    std::vector<TextLine> lines;
    std::size_t start = 0;
    std::size_t breakAt = std::u32string::npos;  // a space after the line's start
    float width = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The space that opens a wrapped line is not a break point; using it would produce an
        // empty line and leave start where it was.
        if (all[i] == U' ' && i > start) breakAt = i;
        width += m.advance(all[i]) * scale;
        if (width > limit && breakAt != std::u32string::npos) {
            std::u32string line = all.substr(start, breakAt - start);
            lines.push_back({line, m.width(line) * scale});
            // The space goes to the head of the next line and is not dropped, so joining the lines
            // gives the text back. DrawList::textsOf depends on this.
            start = breakAt;
            breakAt = std::u32string::npos;
            // Characters up to i have already been consumed but now belong to the new line, so its
            // width is measured again from the new start.
            width = m.width(all.substr(start, i + 1 - start)) * scale;
        }
    }
    // Empty text still gives one empty line, so callers can count on at least one.
    if (start < all.size() || lines.empty()) {
        std::u32string line = all.substr(start);
        lines.push_back({line, m.width(line) * scale});
    }
    return lines;
}

// ---- the draw list ------------------------------------------------------------------------------

Rgba FromColorRef(COLORREF c, float alpha) {
    // COLORREF keeps red in the low byte and blue in the third, so Rgb(255, 51, 51) gives 1, 0.2,
    // 0.2.
    return {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, alpha};
}

static constexpr COLORREF Rgb(int r, int g, int b) { return COLORREF(r | (g << 8) | (b << 16)); }

// Items hold indices into the other arrays, so all of them are emptied together; clearing only
// some would leave items pointing at the wrong data.
void DrawList::clear() {
    items.clear();
    points.clear();
    texts.clear();
    images.clear();
    sceneStart = 0;
}

// The result points into items, so it must not be used after the list is cleared or rebuilt.
std::vector<const DrawItem*> DrawList::find(Shape s, int name) const {
    std::vector<const DrawItem*> out;
    for (const DrawItem& i : items)
        if (i.shape == s && i.name == name) out.push_back(&i);
    return out;
}

// Gives one string per text item with its wrapped lines joined. No separator is added because
// WrapText keeps the space at the start of the following line.
std::vector<std::string> DrawList::textsOf(int name) const {
    std::vector<std::string> out;
    for (const DrawItem& i : items)
        if (i.shape == Shape::Text && i.name == name) {
            std::u32string all;
            for (const TextLine& l : texts[i.text].lines) all += l.text;
            out.push_back(U32ToUtf8(all));
        }
    return out;
}

// Pin types come in pairs that share a marker. Types without a case, such as 9 and 10, get a
// default marker, and Pins draws a marker only when known is set. Types 19 and 20 are the
// diamonds; Component tests for the same two numbers when it shapes the halo, so a new diamond
// type must be added in both places.
PinMarker MarkerOf(int pinType) {
    switch (pinType) {
    case 1: case 2: return {true, "F", Rgb(0, 128, 0), Rgb(166, 255, 166), false};
    case 3: case 4: return {true, "B", Rgb(128, 0, 0), Rgb(255, 166, 166), false};
    case 5: case 6: return {true, "P", Rgb(35, 150, 255), Rgb(180, 220, 255), false};
    case 7: case 8: return {true, "C", Rgb(175, 180, 72), Rgb(213, 216, 158), false};
    case 11: case 12: return {true, "...", Rgb(0, 220, 0), Rgb(232, 255, 232), false};
    case 13: case 14: return {true, "T", Rgb(0, 0, 0), Rgb(192, 192, 192), false};
    case 17: case 18: return {true, "A", Rgb(106, 106, 255), Rgb(223, 223, 255), false};
    case 19: case 20: return {true, "i", Rgb(244, 196, 48), Rgb(244, 196, 48), true};
    case 21: case 22: return {true, "A", Rgb(57, 118, 119), Rgb(94, 187, 186), false};
    case 23: case 24: return {true, "E", Rgb(181, 230, 29), Rgb(181, 230, 160), false};
    case 25: case 26: return {true, "D", Rgb(0, 166, 0), Rgb(192, 255, 192), false};
    default: return {};
    }
}

// Gives the pin's place relative to the box's own corner, with p.x and p.y as fractions of the
// size. Inputs and outputs are held to the side edges and manager pins to the middle of the other
// two. Link takes its ends straight from x and y, so a curve meets its disk only when the record's
// fractions agree with the places given here.
PointF PinPlace(const PinRecord& p, float w, float h) {
    switch (p.direction) {
    case orv::proto::PIN_INPUT: return {0, p.y * h};
    case orv::proto::PIN_OUTPUT: return {w, p.y * h};
    case orv::proto::PIN_MANAGER_OUTPUT: return {w / 2, h};
    case orv::proto::PIN_MANAGER_INPUT: return {w / 2, 0};
    default: return {p.x * w, p.y * h};
    }
}

// ---- building the scene -----------------------------------------------------------------------------

void SceneBuilder::Add(DrawList& out, DrawItem item, std::initializer_list<PointF> pts) {
    // The range in points is fixed here, so values the caller put in first and count are
    // overwritten. Points arrive relative to ox_, oy_ and are stored as world points.
    item.first = std::uint32_t(out.points.size());
    item.count = std::uint32_t(pts.size());
    for (PointF p : pts) out.points.push_back({p.x + ox_, p.y + oy_});
    out.items.push_back(item);
}

// The corners may come in either order, as the pin bars in Component do. Sorting them means the
// first stored point is the minimum corner, which ItemHits needs to use the two points as a
// rectangle.
void SceneBuilder::AddQuad(DrawList& out, int name, float z, Rgba c, float x1, float y1, float x2, float y2) {
    DrawItem i;
    i.shape = Shape::Quad;
    i.name = name;
    i.z = z;
    i.color = c;
    i.depthTest = depth_;
    Add(out, i, {{std::min(x1, x2), std::min(y1, y2)}, {std::max(x1, x2), std::max(y1, y2)}});
}

void SceneBuilder::AddText(DrawList& out, int name, float z, Rgba c, PointF at, const std::string& s, float scale,
                           float wrap, bool centred) {
    // Nothing is added for an empty string, so a record without a caption has no text item to find
    // or pick.
    if (s.empty()) return;
    DrawText t;
    t.lines = WrapText(orv::model::ShownText(s), wrap, scale, metrics_);
    // The line height is stored without the scale, unlike the line widths that WrapText returns.
    // TextBounds therefore scales the height but not the widths.
    t.lineHeight = 1.15f * metrics_.qHeight();
    DrawItem i;
    i.shape = Shape::Text;
    i.name = name;
    i.z = z;
    i.color = c;
    i.scale = scale;
    i.centred = centred;
    i.depthTest = depth_;
    // The index is read before the push, so it is the position the new text will take.
    i.text = std::uint32_t(out.texts.size());
    out.texts.push_back(std::move(t));
    Add(out, i, {at});
}

// Rebuilds the whole list from the model and returns how much was found and drawn. The model is
// not const because drawing sets wideBox and stores icons in the records. The view state is copied
// into members first, since Sheet and the methods after it read it there.
SceneCounters SceneBuilder::Build(CCommon& model, const SceneInput& in, DrawList& out) {
    out.clear();
    SceneCounters counters;
    zoom_ = in.camera.zoom;
    present_ = in.present;
    view_ = in.view;
    // Points into the caller's input, so it holds only as long as that input does.
    camera_ = &in.camera;
    mouseWorld_ = in.camera.toWorld(in.mouse.x, in.mouse.y);
    ox_ = oy_ = 0;

    Sheet(in, out);
    // Pick starts its search here, which keeps the sheet's border and grid from being hit.
    out.sceneStart = out.items.size();

    auto own = [&](const ComponentRecord& r) { return !r.removed && r.view == view_ && !r.isLink && !r.operatorView; };
    // Group boxes, without the depth test.
    depth_ = false;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord& r = model.components[std::size_t(i)];
        if (!own(r) || !r.isGroupBox()) continue;
        const ModelRect& w = r.startRect;
        if (!in.camera.shows((w.left + w.right) / 2.0f, (w.top + w.bottom) / 2.0f, float(w.width()),
                             float(w.height())))
            continue;
        // From here the box's methods work in local coordinates with the origin at its left, top
        // corner.
        ox_ = float(w.left);
        oy_ = float(w.top);
        ++counters.drawn;
        GroupBox(r, i, out);
    }
    // Links, without the depth test.
    depth_ = false;
    int number = 0;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord& r = model.components[std::size_t(i)];
        if (r.removed || !r.isLink) continue;
        // Counted before the tests that follow, so links on other views, and links while the model
        // is running, are included even though they are not drawn.
        ++counters.links;
        if (model.running) continue;
        const ComponentRecord* a = model.Record(r.link.firstIndex);
        const ComponentRecord* b = r.link.pending ? nullptr : model.Record(r.link.secondIndex);
        // A link is highlighted when a component at either end is selected.
        const bool highlighted = (a && a->selected) || (b && b->selected);
        ox_ = oy_ = 0;
        // Numbers are given out in record order, also to links that Link then leaves out, so
        // panning does not renumber them. If the second of three highlighted links belongs to
        // another view, the other two still show 1 and 3.
        Link(model, r, i, highlighted ? ++number : 0, out);
    }
    // Components, with the depth test.
    depth_ = true;
    const int first = model.selection.empty() ? -1 : model.selection.front();
    for (int i = 0; i < model.RecordCount(); ++i) {
        ComponentRecord& r = model.components[std::size_t(i)];
        if (!own(r) || !r.control || r.isGroupBox()) continue;
        // Counts components before the visibility test; drawn is counted after it and includes the
        // group boxes.
        ++counters.components;
        const ModelRect& w = r.startRect;
        if (!in.camera.shows((w.left + w.right) / 2.0f, (w.top + w.bottom) / 2.0f, float(w.width()),
                             float(w.height())))
            continue;
        ox_ = float(w.left);
        oy_ = float(w.top);
        ++counters.drawn;
        // The flag is set but not cleared here, so a record keeps its pin bars for later builds
        // even if its width changes.
        if (w.width() == 180) r.wideBox = true;
        Component(model, r, i, r.selected && present_, i == first, out);
        if (zoom_ >= 0.5f) Pins(r, i, out);
    }
    // The last component left its own offset behind, and the rubber band is given in world units.
    ox_ = oy_ = 0;
    depth_ = false;
    // The rubber band.
    if (in.bandShown) {
        DrawItem band;
        band.shape = Shape::LineLoop;
        band.z = 1;
        band.lineWidth = 2;
        band.color = {0, 0, 0, 0.5f};
        const RectF& b = in.band;
        Add(out, band, {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}});
    }
    return counters;
}

void SceneBuilder::Sheet(const SceneInput&, DrawList& out) {
    const float W = kSheetHalfWidth, H = kSheetHalfHeight;
    DrawItem border;
    border.shape = Shape::LineLoop;
    border.lineWidth = 2;
    border.color = {0.6f, 0.6f, 0.6f, 0.8f};
    Add(out, border, {{-W, -H}, {W, -H}, {W, H}, {-W, H}});
    DrawItem axes = border;
    axes.shape = Shape::Lines;
    Add(out, axes, {{-W, 0}, {W, 0}, {0, -H}, {0, H}});
    auto grid = [&](float step, float alpha) {
        DrawItem g;
        g.shape = Shape::Lines;
        g.lineWidth = 1;
        g.color = {0.6f, 0.6f, 0.6f, alpha};
        // The grid has a varying number of points, so it writes them directly and sets the range
        // itself. It bypasses the offset in Add, which is zero at this point anyway.
        g.first = std::uint32_t(out.points.size());
        // Starts one step out because the axes already cover zero, and mirrors each line to the
        // other side.
        for (float x = step; x < W; x += step)
            for (float s : {x, -x}) {
                out.points.push_back({s, -H});
                out.points.push_back({s, H});
            }
        for (float y = step; y < H; y += step)
            for (float s : {y, -y}) {
                out.points.push_back({-W, s});
                out.points.push_back({W, s});
            }
        g.count = std::uint32_t(out.points.size()) - g.first;
        out.items.push_back(g);
    };
    const float step = GridStep(zoom_);
    grid(step, 0.6f);
    // The fine grid runs over the coarse lines as well, which adds to their strength. At zoom 1
    // the steps are 250 and 25, at 0.125 they are 1000 and 100.
    grid(step / 10, 0.4f);
}

void SceneBuilder::GroupBox(const ComponentRecord& r, int index, DrawList& out) {
    const float w = float(r.startRect.width()), h = float(r.startRect.height());
    const int base = index * 1000;
    if (r.selected) {
        const Rgba corner{0.95f, 0.9f, 0.6f, 0.9f}, edge{0.9f, 0.95f, 0.6f, 0.9f};
        // Corners: L shapes 15 long and 5 thick outside the corner.
        AddQuad(out, base + 906, 1, corner, -5, -5, 15, 0);
        AddQuad(out, base + 906, 1, corner, -5, -5, 0, 15);
        AddQuad(out, base + 909, 1, corner, w - 15, -5, w + 5, 0);
        AddQuad(out, base + 909, 1, corner, w, -5, w + 5, 15);
        AddQuad(out, base + 907, 1, corner, -5, h, 15, h + 5);
        AddQuad(out, base + 907, 1, corner, -5, h - 15, 0, h + 5);
        AddQuad(out, base + 908, 1, corner, w - 15, h, w + 5, h + 5);
        AddQuad(out, base + 908, 1, corner, w, h - 15, w + 5, h + 5);
        // Edges, 10 short of each corner.
        AddQuad(out, base + 904, 1, edge, 10, -5, w - 10, 0);
        AddQuad(out, base + 905, 1, edge, 10, h, w - 10, h + 5);
        AddQuad(out, base + 903, 1, edge, -5, 10, 0, h - 10);
        AddQuad(out, base + 902, 1, edge, w, 10, w + 5, h - 10);
    }
    const Rgba c = FromColorRef(r.backColor, 1);
    // Mixes 30% of the colour into white: a channel of 0 becomes 0.7 and a channel of 1 stays 1.
    // The title strip that follows uses the colour itself at half opacity.
    AddQuad(out, base, 0.8f, {1 - (1 - c.r) * 0.3f, 1 - (1 - c.g) * 0.3f, 1 - (1 - c.b) * 0.3f, 0.9f}, 0, 0, w, h);
    AddQuad(out, base, 0.8f, {c.r, c.g, c.b, 0.5f}, 1, 1, w - 1, 24);
    AddText(out, base, 0.8f, {0, 0, 0, 0.8f}, {w / 2, 12}, r.caption, 0.4f, kNoWrap, true);
}

void SceneBuilder::Marker(PointF at, bool first, const std::string& caption, COLORREF fill, COLORREF outline,
                          DrawList& out, int name) {
    // The arrow's outline runs from 7 to 99, so the first end's arrow begins about 6 to the right
    // of the pin and the second end's stops about 6 to its left. That leaves the pin disk, whose
    // radius is 6, uncovered.
    const float dx = first ? -1.015f : -105.005f;
    const float saveX = ox_, saveY = oy_;
    ox_ = at.x + dx;
    oy_ = at.y;
    DrawItem poly;
    poly.shape = Shape::Polygon;
    poly.name = name;
    poly.z = 0.95f;
    poly.color = FromColorRef(fill, 0.8f);
    const std::initializer_list<PointF> arrow{{10.01f, -6}, {96.01f, -6}, {99, 0}, {96.01f, 6}, {10.01f, 6}, {7, 0}};
    Add(out, poly, arrow);
    if (zoom_ > 0.75f) {
        DrawItem line = poly;
        line.shape = Shape::LineLoop;
        line.lineWidth = 2;
        line.color = FromColorRef(outline, 0.95f);
        Add(out, line, arrow);
        AddText(out, name, 0.95f, {0.4f, 0.4f, 0.4f, 0.8f}, {10.5f, 1}, caption, 0.2f, 86, false);
    }
    // The caller's offset is put back, because Link may draw a second marker and Build's later
    // steps share the same members.
    ox_ = saveX;
    oy_ = saveY;
}

// Expects a zero offset, which Build sets before the call. A link whose ends cannot be found is
// skipped. A pending link has just its first end, and its other end follows the mouse.
void SceneBuilder::Link(CCommon& model, const ComponentRecord& r, int index, int number, DrawList& out) {
    const ComponentRecord* a = model.Record(r.link.firstIndex);
    if (!a) return;
    const bool pending = r.link.pending;
    const ComponentRecord* b = pending ? nullptr : model.Record(r.link.secondIndex);
    if (!pending && !b) return;
    auto endOf = [](const ComponentRecord& c, int pinId, int* direction) -> PointF {
        const ModelRect& w = c.startRect;
        const PinRecord* p = c.pin(pinId);
        if (direction) *direction = p ? p->direction : 0;
        // A pin that is not found puts the end at the box's left, top corner.
        const float fx = p ? p->x : 0, fy = p ? p->y : 0;
        return {w.left + w.width() * fx, w.top + w.height() * fy};
    };
    const int firstPin = pending ? r.firstPin : r.link.firstPin;
    int firstDirection = 0;
    const PointF p1 = endOf(*a, firstPin, &firstDirection);
    const PointF p2 = pending ? mouseWorld_ : endOf(*b, r.link.secondPin, nullptr);
    const int name = index * 1000;

    // A link between pages has no curve. Each end that lies in this view gets an arrow captioned
    // with the component at the other end, coloured from the pin unless the link is selected.
    if (!pending && !r.link.samePage) {
        const COLORREF selFill = Rgb(255, 51, 51), selOutline = Rgb(120, 24, 24);
        if (a->view == view_) {
            const PinRecord* p = a->pin(firstPin);
            Marker(p1, true, b->caption, r.selected ? selFill : (p ? p->fillColor : 0),
                   r.selected ? selOutline : (p ? p->lineColor : 0), out, name);
        }
        if (b->view == view_) {
            const PinRecord* p = b->pin(r.link.secondPin);
            Marker(p2, false, a->caption, r.selected ? selFill : (p ? p->fillColor : 0),
                   r.selected ? selOutline : (p ? p->lineColor : 0), out, name);
        }
        return;
    }
    if (r.view != view_) return;
    const bool red = number > 0 || r.selected;
    const Rgba colour = red ? FromColorRef(Rgb(255, 51, 51), 0.8f) : FromColorRef(r.color, 0.8f);
    // Every control point lies within 100 of the ends' box: a curve beyond that is not drawn.
    const RectF seen = camera_->visible();
    // A cheap test made before any curve points are computed. The margin of 100 must cover the
    // largest offset used in LinkControlPoints.
    const RectF ends{std::min(p1.x, p2.x) - 100, std::min(p1.y, p2.y) - 100, std::max(p1.x, p2.x) + 100,
                     std::max(p1.y, p2.y) + 100};
    if (!ends.intersects(seen)) {
        // The number is added whether or not the curve is, so the list has a label for a numbered
        // link that is off screen.
        if (number > 0 && zoom_ >= 1) LinkNumber(p1, p2, name, number, colour, out);
        return;
    }
    // A manager input sits on the box's y = 0 edge, so a link starting there has to leave towards
    // smaller y, which is the direction flowDown gives.
    const std::vector<PointF> control = LinkControlPoints(p1, p2, firstDirection == orv::proto::PIN_MANAGER_INPUT);
    // Invisible curves are left out: a curve lies inside its control points' hull.
    RectF hull{control[0].x, control[0].y, control[0].x, control[0].y};
    for (PointF p : control) {
        hull.x1 = std::min(hull.x1, p.x);
        hull.y1 = std::min(hull.y1, p.y);
        hull.x2 = std::max(hull.x2, p.x);
        hull.y2 = std::max(hull.y2, p.y);
    }
    if (hull.intersects(seen)) {
        DrawItem curve;
        curve.shape = Shape::LineStrip;
        curve.smooth = true;
        curve.name = name;
        curve.z = 0.95f;
        // Grows with the zoom, unlike the other line widths here, which are fixed.
        curve.lineWidth = 3 * zoom_;
        curve.color = colour;
        curve.first = std::uint32_t(out.points.size());
        for (PointF p : EvaluateBezier(control, kBezierSamples)) out.points.push_back(p);
        curve.count = kBezierSamples;
        out.items.push_back(curve);
    }
    if (number > 0 && zoom_ >= 1) LinkNumber(p1, p2, name, number, colour, out);
}

void SceneBuilder::LinkNumber(PointF p1, PointF p2, int name, int number, Rgba colour, DrawList& out) {
    // Centres the label between the two ends, not on the curve. Its z of 5 is above the icon's 4,
    // so Pick prefers a label to a component underneath, and it returns the link's name.
    ox_ = (p1.x + p2.x) / 2;
    oy_ = (p1.y + p2.y) / 2;
    AddQuad(out, name, 5, colour, -12, -5.5f, 12, 4.5f);
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    AddText(out, name, 5, {0, 0, 0, 0.8f}, {0, 0}, text, 0.3f, kNoWrap, true);
    // Returns the offset to the zero that links are drawn with.
    ox_ = oy_ = 0;
}

// Draws nested quads: an error border 6 outside the box, a selection frame 3 outside, a grey body,
// and a fill inset by 1 that leaves a thin grey edge. Details are added as the zoom grows. All
// items share the record's base name, so a hit on any of them means the component itself.
void SceneBuilder::Component(CCommon& model, ComponentRecord& r, int index, bool selected, bool first,
                             DrawList& out) {
    const float w = float(r.startRect.width()), h = float(r.startRect.height());
    const int name = index * 1000;
    // A program stopped on an error in the last run: a red border round the box.
    if (r.programError && present_) AddQuad(out, name, 1, {0.9f, 0, 0, 0.9f}, -6, -6, w + 6, h + 6);
    if (selected) {
        const Rgba frame = first ? Rgba{1, 0.4f, 0, 0.8f} : Rgba{1, 0.2f, 0.2f, 0.8f};
        AddQuad(out, name, 1, frame, -3, -3, w + 3, h + 3);
        if (zoom_ >= 0.5f)
            for (const PinRecord& p : r.pins) {
                if (!p.declared) continue;
                DrawItem halo;
                halo.shape = Shape::Disk;
                halo.name = name;
                halo.z = 1;
                halo.radius = 10;
                // Follows the shape of the pin disk, which Pins draws at radius 6 and z 3 over
                // this radius of 10.
                halo.slices = (p.pinType == 19 || p.pinType == 20) ? 4 : 16;
                halo.color = frame;
                halo.depthTest = true;
                Add(out, halo, {PinPlace(p, w, h)});
            }
    }
    AddQuad(out, name, 1, {0.4f, 0.4f, 0.4f, 0.8f}, 0, 0, w, h);
    AddQuad(out, name, 2, r.watched ? Rgba{0.99f, 0.6f, 0.6f, 0.99f} : Rgba{0.9f, 0.9f, 0.9f, 0.8f}, 1, 1, w - 1,
            h - 1);
    if (zoom_ >= 0.5f) {
        DrawItem lines;
        lines.shape = Shape::Lines;
        lines.name = name;
        lines.z = 2;
        lines.lineWidth = 2;
        lines.color = {0.5f, 0.5f, 0.5f, 0.8f};
        lines.depthTest = true;
        // The lines stand 19 either side of the middle, leaving room for the icon, which reaches
        // 16 each way.
        Add(out, lines, {{w / 2 - 19, 2}, {w / 2 - 19, h - 2}, {w / 2 + 19, 2}, {w / 2 + 19, h - 2}});
        AddText(out, name, 2, zoom_ >= 0.75f ? Rgba{0, 0, 0, 0.8f} : Rgba{0.4f, 0.4f, 0.4f, 0.5f}, {w / 2, h + 9},
                r.caption, 0.4f, kNoWrap, true);
    }
    if (r.wideBox) {
        int shown = 0;
        for (const PinRecord& p : r.pins) {
            // Pins of other directions get no bar but still count towards kMaxPins.
            if (!p.declared || ++shown > kMaxPins) break;
            if (p.direction != orv::proto::PIN_INPUT && p.direction != orv::proto::PIN_OUTPUT) continue;
            const float A = p.y * h;
            float x1, y1, x2, y2;
            if (p.direction == orv::proto::PIN_INPUT) {
                // The bars stay clear of the middle lines: in a box 180 wide an input bar spans
                // 10.8 to 68.4 and the line stands at 71. The output bar is its mirror image, from
                // 169.2 to 111.6.
                x1 = 0.06f * w, y1 = A + 8, x2 = 0.38f * w, y2 = A - 8;
            } else {
                x1 = 0.94f * w, y1 = A - 8, x2 = 0.62f * w, y2 = A + 8;
            }
            const float grow = zoom_ <= 1 ? 1.0f : (zoom_ <= 3 ? 0.5f : 0.0f);
            y1 += grow;
            y2 -= grow;
            AddQuad(out, name, 2.5f, {0.4f, 0.4f, 0.4f, zoom_ > 0.75f ? 0.8f : 0.5f}, x1, y1, x2, y2);
            if (zoom_ >= 1) {
                DrawItem outline;
                outline.shape = Shape::LineLoop;
                outline.name = name;
                outline.z = 2.5f;
                outline.color = {0.5f, 0.5f, 0.5f, 0.8f};
                outline.depthTest = true;
                Add(out, outline, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
                // The text limit is the bar's width less 4, so 53.6 in a box 180 wide. From zoom 3
                // the comment replaces the name at half the size, which lets more text fit.
                AddText(out, name, 2.6f, {0.98f, 0.98f, 0.98f, 1}, {(x1 + x2) / 2, (y1 + y2) / 2},
                        zoom_ >= 3 ? p.comment : p.name, zoom_ >= 3 ? 0.15f : 0.3f, 0.32f * w - 4, true);
            }
        }
    }
    // The icon is 32 pixels at scale 1; below 0.25 (under 8 pixels) it is left out.
    if (zoom_ < 0.25f) return;
    DrawItem icon;
    icon.shape = Shape::Image;
    icon.name = name;
    icon.z = 4;
    icon.scale = zoom_;
    icon.depthTest = true;
    // The class's icon, found once and kept with the record.
    if (!r.icon && model.classIcon) r.icon = model.classIcon(r.progId);
    icon.image = std::uint32_t(out.images.size());
    out.images.push_back(r.icon);
    Add(out, icon, {{w / 2 - 16, h / 2 - 16}});
}

void SceneBuilder::Pins(const ComponentRecord& r, int index, DrawList& out) {
    const float w = float(r.startRect.width()), h = float(r.startRect.height());
    int id = 0;
    for (const PinRecord& p : r.pins) {
        // Counted before the tests, so the part number is the pin's position from 1 and does not
        // shift when an earlier pin is undeclared. A result from Pick can be taken apart as name /
        // 1000 for the record and name % 1000 for the pin, as long as a record has fewer than 1000
        // pins.
        ++id;
        if (!p.declared) continue;
        const PinMarker m = MarkerOf(p.pinType);
        if (!m.known) continue;
        const int name = index * 1000 + id;
        const PointF at = PinPlace(p, w, h);
        DrawItem disk;
        disk.shape = Shape::Disk;
        disk.name = name;
        // Above the body at 2 and the bars at 2.5, so a click on the pin picks the pin and not its
        // component.
        disk.z = 3;
        disk.radius = 6;
        disk.depthTest = true;
        disk.slices = m.diamond ? 4 : 16;
        disk.color = m.diamond ? FromColorRef(m.outline, 0.8f) : FromColorRef(m.fill, 0.95f);
        Add(out, disk, {at});
        if (zoom_ > 0.75f) {
            if (!m.diamond) {
                DrawItem ring;
                ring.shape = Shape::Ring;
                ring.name = name;
                ring.z = 3;
                ring.radius = 6;
                ring.lineWidth = 2;
                ring.smooth = true;
                ring.color = FromColorRef(m.outline, 0.7f);
                Add(out, ring, {at});
            }
            AddText(out, name, 3, {0.3f, 0.3f, 0.3f, 0.8f}, {at.x - 0.5f, at.y + 0.5f}, m.letter, 0.3f, kNoWrap,
                    true);
        }
        // The mark starts at the disk's right edge, 6 from its centre.
        if (p.direction == orv::proto::PIN_INPUT && p.flagA && zoom_ > 1)
            AddText(out, name, 3, {0.3f, 0.3f, 0.3f, 0.8f}, {at.x + 6, at.y}, "\xC6\xA9", 0.2f, kNoWrap, false);
    }
}

// ---- picking -----------------------------------------------------------------------------------------

RectF TextBounds(const DrawList& list, const DrawItem& item, const TextMetrics& m) {
    // Works out the rectangle a text item covers in world units. The metrics must be the ones the
    // scene was built with, or the height will not fit the stored line widths.
    const DrawText& t = list.texts[item.text];
    const PointF at = list.point(item, 0);
    const float lh = t.lineHeight * item.scale;
    const float n = float(t.lines.size());
    float widest = 0;
    for (const TextLine& l : t.lines) widest = std::max(widest, l.width);
    const float q = m.qHeight() * item.scale;
    // Line i (from 1) sits at -(i - n/2) line heights from the point.
    const float top = at.y - (1 - n / 2) * lh + q;
    const float bottom = at.y - (n - n / 2) * lh - 0.25f * q;
    const float x1 = item.centred ? at.x - widest / 2 : at.x;
    return {x1, bottom, x1 + widest, top};
}

// Edges are inclusive. From (0, 0) to (10, 0) against x 4 to 6 and y -1 to 1, t0 rises to 0.4 and
// t1 falls to 0.6, so it hits. A segment of zero length is tested as a point.
static bool SegmentHits(PointF a, PointF b, const RectF& r) {
    // Liang-Barsky clipping of the segment against the rectangle.
    float t0 = 0, t1 = 1;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - r.x1, r.x2 - a.x, a.y - r.y1, r.y2 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            // Parallel to this edge, so no crossing exists; the segment misses if it lies on the
            // outer side, and otherwise the edge sets no limit.
            if (q[i] < 0) return false;
        } else {
            const float t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            if (t0 > t1) return false;
        }
    }
    return true;
}

// Tests an item against a world rectangle using its stored points. Line widths are not taken into
// account, so thin lines are easier to hit with a larger box.
static bool ItemHits(const DrawList& list, const DrawItem& i, const RectF& box, const TextMetrics& m) {
    auto pt = [&](std::uint32_t k) { return list.points[i.first + k]; };
    switch (i.shape) {
    case Shape::Quad: {
        const PointF a = pt(0), b = pt(1);
        return box.intersects({a.x, a.y, b.x, b.y});
    }
    case Shape::Polygon: {
        // Uses the polygon's bounding box, so the notches at an arrow's pointed ends count as hits
        // too.
        RectF r{pt(0).x, pt(0).y, pt(0).x, pt(0).y};
        for (std::uint32_t k = 1; k < i.count; ++k) {
            r.x1 = std::min(r.x1, pt(k).x), r.y1 = std::min(r.y1, pt(k).y);
            r.x2 = std::max(r.x2, pt(k).x), r.y2 = std::max(r.y2, pt(k).y);
        }
        return box.intersects(r);
    }
    case Shape::Lines:
        for (std::uint32_t k = 0; k + 1 < i.count; k += 2)
            if (SegmentHits(pt(k), pt(k + 1), box)) return true;
        return false;
    case Shape::LineStrip:
    case Shape::LineLoop:
        for (std::uint32_t k = 0; k + 1 < i.count; ++k)
            if (SegmentHits(pt(k), pt(k + 1), box)) return true;
        // The loop above leaves out the segment from the last point back to the first, which only
        // a closed shape has.
        return i.shape == Shape::LineLoop && i.count > 1 && SegmentHits(pt(i.count - 1), pt(0), box);
    case Shape::Disk:
    case Shape::Ring: {
        const PointF c = pt(0);
        // The point of the box nearest to the centre; if even that is beyond the radius, the box
        // misses. Diamonds are tested as full circles as well.
        const float nx = std::clamp(c.x, box.x1, box.x2), ny = std::clamp(c.y, box.y1, box.y2);
        const float near = std::hypot(nx - c.x, ny - c.y);
        if (near > i.radius) return false;
        if (i.shape == Shape::Disk) return true;
        const float fx = std::max(std::fabs(box.x1 - c.x), std::fabs(box.x2 - c.x));
        const float fy = std::max(std::fabs(box.y1 - c.y), std::fabs(box.y2 - c.y));
        // A ring is missed when the whole box lies inside it, so the farthest corner must reach
        // the radius. With radius 6, a box of half size 1 at the centre reaches only 1.41 and
        // misses.
        return std::hypot(fx, fy) >= i.radius;
    }
    case Shape::Text: return box.intersects(TextBounds(list, i, m));
    case Shape::Image: {
        const PointF a = pt(0);
        // Matches the 32 unit square that Component centres in the box.
        return box.intersects({a.x, a.y, a.x + 32, a.y + 32});
    }
    }
    return false;
}

// Returns the name of the topmost hit, or -1 when nothing is hit. The box is a size in window
// pixels, raised to at least 1.
int Pick(const DrawList& list, const Camera& camera, float x, float y, int box, const TextMetrics& m) {
    if (box < 1) box = 1;
    const PointF c = camera.toWorld(x, y);
    // Dividing by the zoom keeps the picking area the same size on screen: a box of 4 pixels
    // reaches 2 world units each way at zoom 1 and 4 at zoom 0.5.
    const float half = float(box) / 2.0f / camera.zoom;
    const RectF area{c.x - half, c.y - half, c.x + half, c.y + half};
    int best = -1;
    float bestZ = 0;
    for (std::size_t k = list.sceneStart; k < list.items.size(); ++k) {
        const DrawItem& i = list.items[k];
        // Negative names cannot be picked. Items that could not beat the current best skip the
        // costlier hit test, and at equal z the earlier item is kept.
        if (i.name < 0 || (best >= 0 && i.z <= bestZ)) continue;
        if (!ItemHits(list, i, area, m)) continue;
        best = i.name;
        bestZ = i.z;
    }
    return best;
}

}  // namespace orv::design
