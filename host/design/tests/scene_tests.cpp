// The schematic's scene without OpenGL: the camera and culling, the link
// curves, text layout, the levels of detail, the link highlight and picking.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <QImage>
#include <QPainter>

#include "designtest.h"
#include "host/design/fontmetrics.h"
#include "host/design/scene.h"
#include "host/design/scenepainter.h"

using namespace orv::design;
using namespace orv::proto;

namespace designtest {
namespace {

// A failed ASSERT leaves just this helper, not the test that called it, so the size check comes
// first: it keeps the loop from indexing past the shorter list. Points are compared within 1e-3
// because the curve code works in float.
void ExpectPoints(const std::vector<PointF>& got, const std::vector<PointF>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << "point " << i;
    }
}

TEST(Camera, WindowAndWorldPointsFollowZoomAndPan) {
    Camera c;
    c.width = 800;
    c.height = 600;
    c.zoom = 2;
    c.panX = 100;
    c.panY = -50;
    // The client centre shows world ((0 + Px) / z, (0 - Py) / z).
    const PointF centre = c.toWorld(400, 300);
    // With pan (100, -50) and zoom 2 the centre is (100 / 2, 50 / 2). The pan is held in window
    // pixels, so it is divided by the zoom, and its y has the opposite sign to the world's.
    EXPECT_FLOAT_EQ(centre.x, 50);
    EXPECT_FLOAT_EQ(centre.y, 25);
    // y grows upwards: a point above the centre has a larger world y.
    EXPECT_GT(c.toWorld(400, 100).y, centre.y);
    // toWindow and toWorld must undo each other, for points far outside the window too: picking,
    // dragging and zooming about the mouse go through both directions.
    for (PointF w : {PointF{0, 0}, PointF{-300, 120}, PointF{1234, -4000}}) {
        const PointF p = c.toWindow(w);
        const PointF back = c.toWorld(p.x, p.y);
        EXPECT_NEAR(back.x, w.x, 1e-3);
        EXPECT_NEAR(back.y, w.y, 1e-3);
    }
    // The visible area in world units: 800 x 600 pixels at zoom 2 cover 400 x 300 units about (50,
    // 25), so x runs from -150 to 250 and y from -125 to 175. y1 is the lower edge on the screen.
    const RectF v = c.visible();
    EXPECT_FLOAT_EQ(v.x1, (100 - 400) / 2.0f);
    EXPECT_FLOAT_EQ(v.x2, (100 + 400) / 2.0f);
    EXPECT_FLOAT_EQ(v.y1, (-300 + 50) / 2.0f);
    EXPECT_FLOAT_EQ(v.y2, (300 + 50) / 2.0f);
    // Culling by the centre in the visible area enlarged by half the object.
    EXPECT_TRUE(c.shows(v.x2 + 29, 0, 60, 10));
    // Half of the 60 wide object is 30 world units: a centre 29 past the right edge still reaches
    // into the view, one 31 past it does not. The margin is in world units, so the zoom does not
    // change it.
    EXPECT_FALSE(c.shows(v.x2 + 31, 0, 60, 10));
    // The same downwards: half of the height 10 is 5, so a centre 4 below the lower edge is shown
    // and one 6 below is not.
    EXPECT_TRUE(c.shows(0, v.y1 - 4, 10, 10));
    EXPECT_FALSE(c.shows(0, v.y1 - 6, 10, 10));
}

TEST(Camera, GridStepFollowsTheZoom) {
    EXPECT_EQ(GridStep(0.0625f), 2000);
    EXPECT_EQ(GridStep(0.125f), 1000);
    for (float z : {0.25f, 1.0f, 5.0f}) EXPECT_EQ(GridStep(z), 250);
    // Steps are addressed by index 0 to 10. The view tests count on this: they start at step 5,
    // which is scale 1, and stop at step 10.
    EXPECT_EQ(kZoomSteps.size(), 11u);
}

TEST(LinkCurve, ControlPointsForEveryShape) {
    struct Case {
        const char* what;
        PointF a, b;
        // Set for a manager input: the inner control points then lie along y instead of x, so the
        // curve enters from above.
        bool down;
        std::vector<PointF> want;
    };
    // In the seven-point cases the second point is 80 right of the start, the sixth 80 left of the
    // end, and the fourth the midpoint. The third has x = a.x + u and the fifth x = b.x - u. For d
    // = 20, u = 10 puts both at x = 10; for d = 35, u = -5 gives -5 and 40.
    const Case cases[] = {
        {"input far right: four points", {0, 0}, {100, 50}, false, {{0, 0}, {75, 0}, {25, 50}, {100, 50}}},
        {"input close right: seven points, u = 30 - d", {0, 0}, {20, 40}, false,
         {{0, 0}, {80, 0}, {10, 20}, {10, 20}, {10, 20}, {-60, 40}, {20, 40}}},
        {"input left, far across: u = 50", {0, 0}, {-100, 200}, false,
         {{0, 0}, {80, 0}, {50, 100}, {-50, 100}, {-150, 100}, {-180, 200}, {-100, 200}}},
        {"input left, near, above", {0, 0}, {-100, 50}, false,
         {{0, 0}, {80, 0}, {25, 100}, {-50, 25}, {-125, -50}, {-180, 50}, {-100, 50}}},
        {"input left, near, below", {0, 50}, {-100, 0}, false,
         {{0, 50}, {80, 50}, {25, -50}, {-50, 25}, {-125, 100}, {-180, 0}, {-100, 0}}},
        {"exactly 35: seven points", {0, 0}, {35, 0}, false,
         {{0, 0}, {80, 0}, {-5, 0}, {17.5f, 0}, {40, 0}, {-45, 0}, {35, 0}}},
        {"manager input flows down", {0, 0}, {50, -100}, true, {{0, 0}, {0, -75}, {50, -25}, {50, -100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectPoints(LinkControlPoints(c.a, c.b, c.down), c.want);
    }
}

TEST(LinkCurve, ThirtyEightPointsFromEndToEnd) {
    const std::vector<PointF> control{{0, 0}, {75, 0}, {25, 50}, {100, 50}};
    const auto curve = EvaluateBezier(control, kBezierSamples);
    // 38 points divide the curve into 37 equal steps of t, which is why the second point below is
    // checked at t = 1/37.
    ASSERT_EQ(curve.size(), 38u);
    EXPECT_EQ(curve.front(), (PointF{0, 0}));
    EXPECT_NEAR(curve.back().x, 100, 1e-4);
    EXPECT_NEAR(curve.back().y, 50, 1e-4);
    // The cubic at t = 1/37 by Bernstein polynomials.
    const float t = 1.0f / 37, s = 1 - t;
    // The control points are (0, 0), (75, 0), (25, 50) and (100, 50), so the term of the first one
    // is zero in x and those of the first two are zero in y. They are left out of the sums.
    EXPECT_NEAR(curve[1].x, 3 * s * s * t * 75 + 3 * s * t * t * 25 + t * t * t * 100, 1e-3);
    EXPECT_NEAR(curve[1].y, 3 * s * t * t * 50 + t * t * t * 50, 1e-3);
}

// Turns laid-out lines back into UTF-8, so that they can be compared with plain literals. The
// widths are dropped; the test with the real font checks those.
std::vector<std::string> Lines(const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const TextLine& l : lines) out.push_back(U32ToUtf8(l.text));
    return out;
}

TEST(Text, WrapsAtSpacesAndKeepsLongWords) {
    FixedMetrics m;  // 17.6 a character at scale 1
    struct Case {
        std::string text;
        float limit;
        std::vector<std::string> want;
    };
    // At 8.8 a character "ab cd" would be 44 wide, past the limit of 30, so the line ends after
    // "ab". The space is not dropped but opens the next line: " cd" is 26.4 and fits. An empty
    // text still gives one empty line, so callers get at least one.
    const Case cases[] = {
        {"ab cd ef", 30, {"ab", " cd", " ef"}},      // 8.8 a character at scale 0.5
        {"ab cd ef", 1000, {"ab cd ef"}},
        {"abcdefghij", 30, {"abcdefghij"}},           // a word longer than the limit stays whole
        {"abcdefghij kl", 30, {"abcdefghij", " kl"}},
        {"", 30, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Lines(WrapText(c.text, c.limit, 0.5f, m)), c.want);
    }
}

TEST(Text, AtMost255CharactersAreLaidOut) {
    FixedMetrics m;
    std::string latin(300, 'x');
    // Without a wrapping limit the text stays on one line, so it is the cap on characters alone
    // that shortens it.
    auto lines = WrapText(latin, kNoWrap, 0.3f, m);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 255u);
    // Characters, not bytes: Cyrillic takes two bytes a letter.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    lines = WrapText(cyrillic, kNoWrap, 0.3f, m);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 255u);
    // The last of the 255 letters must be whole. A cut after 255 bytes would leave 127 letters and
    // half of another.
    EXPECT_EQ(lines[0].text[254], U'ж');
}

TEST(Text, RealFontLinesStayWithinTheLimit) {
    const std::string path = SchematicFontPath();
    // The real metrics need a font file on the machine; where none is found the test is skipped
    // rather than failed. The other tests here use fixed metrics and do not depend on it.
    if (path.empty()) GTEST_SKIP() << "no Liberation font installed";
    FontMetrics m(path);
    ASSERT_TRUE(m.loaded());
    EXPECT_GT(m.qHeight(), 15);
    // Tells a proportional font from fixed metrics, where both letters would have the same
    // advance.
    EXPECT_LT(m.advance(U'i'), m.advance(U'W'));
    EXPECT_GT(m.advance(U'Ж'), 0);
    // 0.32 * 180 - 4 = 53.6 units, a share of the 180 wide expanded box.
    const float limit = 0.32f * 180 - 4;
    const auto lines = WrapText("Входной сигнал датчика давления", limit, 0.3f, m);
    ASSERT_GT(lines.size(), 1u);
    // A line may exceed the limit by one space at the text's scale of 0.3. The bound also needs a
    // text whose single words fit, since a word longer than the limit is kept whole.
    for (const TextLine& l : lines) EXPECT_LE(l.width, limit + m.advance(U' ') * 0.3f);
}

// ---- the scene of a page --------------------------------------------------------------------------

class SceneTest : public DesignFixture {
protected:
    // Builds the draw list of the page for an 800 x 600 window. A new SceneBuilder is made for
    // each call, so whatever survives from one pass to the next is kept in the model's records.
    // Counters are overwritten by each build; read them before the next one.
    DrawList build(float zoom, bool present = true, PointF pan = {0, 0}) {
        SceneInput in;
        in.camera.zoom = zoom;
        in.camera.width = 800;
        in.camera.height = 600;
        // The pan argument is the world point to show at the centre, while the camera holds pixels
        // with y reversed. For (200, 50) at zoom 2 this gives panX 400 and panY -100, which
        // toWorld turns back into (200, 50).
        in.camera.panX = pan.x * zoom;
        in.camera.panY = -pan.y * zoom;
        in.view = view.get();
        // False builds the list used for picking: selection frames, pin halos and error borders
        // are left out, so a click cannot hit them.
        in.present = present;
        in.mouse = mouse;
        DrawList list;
        counters = SceneBuilder(metrics).Build(model, in, list);
        return list;
    }
    // Picks at a world point and returns the code of what lies there, or -1. The camera must match
    // the one the list was built with: this one has the same window size but no pan, so it suits
    // lists built with the default pan.
    int pick(const DrawList& list, float zoom, float x, float y, int box = 3) {
        Camera c;
        c.zoom = zoom;
        c.width = 800;
        c.height = 600;
        const PointF p = c.toWindow({x, y});
        return Pick(list, c, p.x, p.y, box, metrics);
    }
    // True when one text item under this name equals s as a whole; a part of a longer text does
    // not count.
    static bool HasText(const DrawList& l, int name, const std::string& s) {
        const auto texts = l.textsOf(name);
        return std::find(texts.begin(), texts.end(), s) != texts.end();
    }
    FixedMetrics metrics;
    SceneCounters counters;
    // The mouse as a window point, not a world point. Set it before build, as the loose end of a
    // pending link is taken from it.
    PointF mouse{};
};

TEST_F(SceneTest, LevelsOfDetailByZoom) {
    const int a = block(-31, -26);
    // Names in the draw list are the record index times 1000, plus the pin number for a pin, or a
    // number from 902 to 909 for a group box handle. Plain index * 1000 is the object itself.
    const int pin1 = a * 1000 + 1;
    struct Case {
        float zoom;
        bool pins, letters, caption;
    };
    // Markers and caption appear from 0.5, letters and rings from 1. The block is centred on the
    // origin, so it stays in view at all four zooms and a missing item is due to the level of
    // detail, not to culling.
    for (const Case c : {Case{0.25f, false, false, false}, Case{0.5f, true, false, true},
                         Case{0.75f, true, false, true}, Case{1.0f, true, true, true}}) {
        SCOPED_TRACE(c.zoom);
        const DrawList l = build(c.zoom);
        EXPECT_EQ(!l.find(Shape::Disk, pin1).empty(), c.pins);
        EXPECT_EQ(HasText(l, pin1, "F"), c.letters);
        EXPECT_EQ(!l.find(Shape::Ring, pin1).empty(), c.letters);
        EXPECT_EQ(HasText(l, a * 1000, "Блок"), c.caption);
        // The box is always drawn.
        EXPECT_EQ(l.find(Shape::Quad, a * 1000).size(), 2u);
    }
    // The caption is grey below 0.75 and black from there.
    const DrawList half = build(0.5f);
    // The table above has already shown that a caption exists at 0.5 and at 0.75, so these loops
    // do have items to check.
    for (const DrawItem* t : half.find(Shape::Text, a * 1000)) EXPECT_EQ(t->color, (Rgba{0.4f, 0.4f, 0.4f, 0.5f}));
    const DrawList full = build(0.75f);
    for (const DrawItem* t : full.find(Shape::Text, a * 1000)) EXPECT_EQ(t->color, (Rgba{0, 0, 0, 0.8f}));
}

TEST_F(SceneTest, PinMarkersByPinType) {
    const int a = place({0, 0, 62, 80}, {{1, PIN_INPUT, 19, 0.2f}, {2, PIN_INPUT, 9, 0.5f}, {3, PIN_OUTPUT, 13, 0.5f},
                                         {4, PIN_INPUT, 1, 0.8f, "", "", true}});
    // Zoom 1.5 lies above 1, which the mark of the flagged input needs.
    const DrawList l = build(1.5f);
    // 19: a diamond in the outline colour; 9: no marker; 13: a grey disk.
    auto diamond = l.find(Shape::Disk, a * 1000 + 1);
    ASSERT_EQ(diamond.size(), 1u);
    EXPECT_EQ(diamond[0]->slices, 4);
    // FromColorRef takes the Windows order, blue in the high byte: 0x30C4F4 is red F4, green C4,
    // blue 30. The second argument is the opacity.
    EXPECT_EQ(diamond[0]->color, FromColorRef(0x30C4F4, 0.8f));
    EXPECT_TRUE(l.find(Shape::Disk, a * 1000 + 2).empty());
    auto disk = l.find(Shape::Disk, a * 1000 + 3);
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0]->color, FromColorRef(0xC0C0C0, 0.95f));
    // The output pin sits on the right edge at its height from the lower edge.
    EXPECT_EQ(l.point(*disk[0], 0), (PointF{62, 40}));
    // The pin's fraction is measured from the box's upper edge on the screen, where y is largest:
    // 0.2 of 80 is 16 down, so y = 80 - 16 = 64.
    EXPECT_EQ(l.point(*diamond[0], 0), (PointF{0, 80 * 0.8f}));
    // A first-flagged input shows its mark above zoom 1 only.
    EXPECT_TRUE(HasText(l, a * 1000 + 4, "\xC6\xA9"));
    EXPECT_FALSE(HasText(build(1.0f), a * 1000 + 4, "\xC6\xA9"));
}

TEST_F(SceneTest, ObjectsOutsideTheViewAreNotDrawnButCounted) {
    const int near = block(0, 0);
    // At zoom 1 the view reaches 400 units sideways and 300 up and down from the origin, so this
    // block is far outside.
    const int far = block(3000, 3000);
    const DrawList l = build(1.0f);
    EXPECT_FALSE(l.find(Shape::Quad, near * 1000).empty());
    EXPECT_TRUE(l.find(Shape::Quad, far * 1000).empty());
    // Components of this view are counted whether or not they are drawn; the culled one shows in
    // the total but not in drawn.
    EXPECT_EQ(counters.components, 2);
    EXPECT_EQ(counters.drawn, 1);
    // Zoomed out far enough, both are drawn.
    build(0.0625f);
    // At 0.0625 the view reaches 400 / 0.0625 = 6400 units sideways and 4800 upwards, which takes
    // in the far block.
    EXPECT_EQ(counters.drawn, 2);
}

TEST_F(SceneTest, SelectedLinksAreRedAndNumberedFromZoomOne) {
    const int a = block(-200, 0), b = block(0, 100), c = block(200, -100);
    const int ab = link(a, 2, b, 1);
    const int bc = link(b, 2, c, 1);
    ASSERT_GE(ab, 0);
    ASSERT_GE(bc, 0);
    // 0x3333FF is red FF with green and blue 33, as the low byte is red.
    const Rgba red = FromColorRef(0x3333FF, 0.8f);
    DrawList l = build(1.0f);
    ASSERT_EQ(l.find(Shape::LineStrip, ab * 1000).size(), 1u);
    EXPECT_NE(l.find(Shape::LineStrip, ab * 1000)[0]->color, red);
    EXPECT_TRUE(l.textsOf(ab * 1000).empty());

    select({c});  // only the second link touches c
    l = build(1.0f);
    EXPECT_NE(l.find(Shape::LineStrip, ab * 1000)[0]->color, red);
    EXPECT_EQ(l.find(Shape::LineStrip, bc * 1000)[0]->color, red);
    // The number counts highlighted links, not rows of the table: this second link is "1" while it
    // is the one highlighted, and "2" below where both are.
    EXPECT_EQ(l.textsOf(bc * 1000), std::vector<std::string>{"1"});

    select({b});  // both links, numbered in table order
    l = build(1.0f);
    EXPECT_EQ(l.textsOf(ab * 1000), std::vector<std::string>{"1"});
    EXPECT_EQ(l.textsOf(bc * 1000), std::vector<std::string>{"2"});
    EXPECT_EQ(l.find(Shape::LineStrip, ab * 1000)[0]->lineWidth, 3.0f);
    // Below zoom 1 they are red without numbers.
    l = build(0.75f);
    EXPECT_EQ(l.find(Shape::LineStrip, ab * 1000)[0]->color, red);
    EXPECT_TRUE(l.textsOf(ab * 1000).empty());
    // The line width follows the zoom: 3 at zoom 1, and 3 * 0.75 = 2.25 here.
    EXPECT_FLOAT_EQ(l.find(Shape::LineStrip, ab * 1000)[0]->lineWidth, 2.25f);
}

TEST_F(SceneTest, NoLinksAreDrawnWhileRunning) {
    const int a = block(-200, 0), b = block(0, 100);
    const int ab = link(a, 2, b, 1);
    model.running = true;
    const DrawList l = build(1.0f);
    EXPECT_TRUE(l.find(Shape::LineStrip, ab * 1000).empty());
    EXPECT_FALSE(l.find(Shape::Quad, a * 1000).empty());
    // The link is still counted while running, although its curve is left out.
    EXPECT_EQ(counters.links, 1);
}

TEST_F(SceneTest, LinkCurveJoinsThePinsOfTheWorkingRectangles) {
    const int a = block(-200, 0), b = block(0, 100);
    const int ab = link(a, 2, b, 1);
    // The curve must start from this working rectangle and not from rect, which still says -200.
    // The output pin is then at the right edge -188, halfway up 0 to 52, at 26.
    model.Record(a)->startRect = {-250, 0, -188, 52};  // dragged, not yet committed
    const DrawList l = build(1.0f);
    const DrawItem* curve = l.find(Shape::LineStrip, ab * 1000).at(0);
    ASSERT_EQ(curve->count, 38u);
    EXPECT_EQ(l.point(*curve, 0), (PointF{-188, 26}));
    EXPECT_EQ(l.point(*curve, 37), (PointF{0, 126}));
}

TEST_F(SceneTest, PendingLinkFollowsTheMouse) {
    const int a = block(0, 0);
    // Starts a link at output pin 2; the new record becomes currentLink and has no second end yet.
    model.BeginLink(a, 2);
    const int pending = model.currentLink;
    mouse = {500, 100};  // window point
    const DrawList l = build(1.0f);
    const DrawItem* curve = l.find(Shape::LineStrip, pending * 1000).at(0);
    EXPECT_EQ(l.point(*curve, 0), (PointF{62, 26}));
    // Window point (500, 100) is 100 right of the centre and 200 above it, so at zoom 1 without
    // pan the loose end is at world (100, 200).
    const PointF end = l.point(*curve, 37);
    EXPECT_NEAR(end.x, 100, 1e-3);
    EXPECT_NEAR(end.y, 200, 1e-3);
}

TEST_F(SceneTest, ExpandedComponentShowsPinLabels) {
    // At 180 the box is in its wide form, the one a double click gives, and has room for labels
    // beside its pins.
    const int a = place({0, 0, 180, 60}, {{1, PIN_INPUT, 1, 0.5f, "X", "Входное значение"},
                                          {2, PIN_OUTPUT, 2, 0.5f, "Y", "Результат"}});
    DrawList l = build(1.0f);
    // Labels are stored under the component's own name, not the pin's, so a click on a label
    // counts as one on the body.
    EXPECT_TRUE(HasText(l, a * 1000, "X"));
    EXPECT_TRUE(HasText(l, a * 1000, "Y"));
    l = build(3.0f);
    // At zoom 3 the pin's comment takes the place of its short name.
    EXPECT_TRUE(HasText(l, a * 1000, "Входное значение"));
    EXPECT_FALSE(HasText(l, a * 1000, "X"));
    // Label boxes without names below zoom 1.
    l = build(0.75f);
    EXPECT_FALSE(HasText(l, a * 1000, "X"));
    // The box's own two quads and one label box for each of the two pins.
    EXPECT_EQ(l.find(Shape::Quad, a * 1000).size(), 4u);
    // A collapsed box has none.
    const int b = block(300, 0);
    l = build(1.0f);
    EXPECT_EQ(l.find(Shape::Quad, b * 1000).size(), 2u);
}

TEST_F(SceneTest, LinksToOtherPagesAreEdgeMarkers) {
    const int a = block(-200, 0), b = block(0, 100);
    const int ab = link(a, 2, b, 1);
    ComponentRecord& r = *model.Record(ab);
    // Both settings are needed to stand for a link across pages: the flag on the link, and a far
    // end that does not belong to this view.
    r.link.samePage = false;
    model.Record(b)->view = nullptr;  // b lives on another page
    const DrawList l = build(1.0f);
    EXPECT_TRUE(l.find(Shape::LineStrip, ab * 1000).empty());
    const auto markers = l.find(Shape::Polygon, ab * 1000);
    ASSERT_EQ(markers.size(), 1u);
    // Block a starts at -200 and is 62 wide, so its output pin is at -138; the marker is placed
    // from that edge.
    EXPECT_NEAR(l.point(*markers[0], 5).x, -138 - 1.015f + 7, 1e-3);
    EXPECT_EQ(l.textsOf(ab * 1000), std::vector<std::string>{"Блок"});
}

TEST_F(SceneTest, PickPrefersPinsOverBodiesOverGroupBoxes) {
    // The group box surrounds both blocks and the link, so it is a possible hit at all the points
    // below except the last. The others therefore test which kind of object wins.
    const int g = groupBox({-300, -200, 300, 200});
    const int a = block(-31, -26);
    const int b = block(150, 100);
    const int ab = link(a, 2, b, 1);
    const DrawList l = build(1.0f, false);
    struct Case {
        const char* where;
        float x, y;
        int code;
    };
    const Case cases[] = {
        {"output pin", 31, 0, a * 1000 + 2},
        {"input pin", -31, 0, a * 1000 + 1},
        {"body", 0, 10, a * 1000},
        {"group box", -200, -150, g * 1000},
        {"link over the group box", 90.5f, 63, ab * 1000},
        {"nothing", 1000, 1000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        float x = c.x, y = c.y;
        if (c.code == ab * 1000) {  // a point of the curve
            // Sample 19 of 0 to 37 lies close to the middle of the curve. Taking it from the list
            // replaces the table's point and hits the line exactly, whatever its shape.
            const DrawItem* curve = l.find(Shape::LineStrip, ab * 1000).at(0);
            x = l.point(*curve, 19).x;
            y = l.point(*curve, 19).y;
        }
        EXPECT_EQ(pick(l, 1.0f, x, y), c.code);
    }
}

TEST_F(SceneTest, HandlesOnlyOnSelectedGroupBoxes) {
    const int g = groupBox({0, 0, 200, 100});
    DrawList l = build(1.0f, false);
    // Without a selection there are no handles to draw or to hit, so the same corner point that
    // picks 906 below gives -1 here.
    EXPECT_TRUE(l.find(Shape::Quad, g * 1000 + 906).empty());
    EXPECT_EQ(pick(l, 1.0f, -3, -3), -1);
    select({g});
    // A draw list is a snapshot: after the selection changes it has to be built again before
    // picking.
    l = build(1.0f, false);
    struct Case {
        float x, y;
        int handle;
    };
    // The handles lie 3 units outside the edges, and y = -3 is the lower side on the screen.
    // Corners are 906 to 909, edge middles 902 to 905. The small pick box of 1 keeps the hit on
    // one handle.
    for (const Case c : {Case{-3, -3, 906}, Case{203, -3, 909}, Case{-3, 103, 907}, Case{203, 103, 908},
                         Case{100, -3, 904}, Case{100, 103, 905}, Case{-3, 50, 903}, Case{203, 50, 902}}) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(pick(l, 1.0f, c.x, c.y, 1), g * 1000 + c.handle);
    }
}

TEST_F(SceneTest, SelectionFramesAreDrawnButNotPicked) {
    const int a = block(0, 0);
    select({a});
    const DrawList shown = build(1.0f, true);
    const DrawList picked = build(1.0f, false);
    // The frame (one more quad) and the pin halos only when presented.
    EXPECT_EQ(shown.find(Shape::Quad, a * 1000).size(), 3u);
    // The frame comes first in the list, before the quads of the box itself; the index 0 here
    // relies on that order.
    EXPECT_EQ(shown.find(Shape::Quad, a * 1000)[0]->color, (Rgba{1, 0.4f, 0, 0.8f}));
    // One halo for each of the block's two pins. They bear the component's name, while the pin
    // markers bear their own, so the two do not mix in this count.
    EXPECT_EQ(shown.find(Shape::Disk, a * 1000).size(), 2u);
    EXPECT_EQ(picked.find(Shape::Quad, a * 1000).size(), 2u);
    EXPECT_TRUE(picked.find(Shape::Disk, a * 1000).empty());
    // Two pixels outside the box: the frame is not picked.
    EXPECT_EQ(pick(picked, 1.0f, 20, -2.5f, 1), -1);
}

TEST_F(SceneTest, AProgramStoppedOnAnErrorIsARedBorderShownButNotPicked) {
    const int a = block(0, 0);
    model.Record(a)->programError = true;
    const DrawList shown = build(1.0f, true);
    const DrawList picked = build(1.0f, false);
    ASSERT_EQ(shown.find(Shape::Quad, a * 1000).size(), 3u);
    EXPECT_EQ(shown.find(Shape::Quad, a * 1000)[0]->color, (Rgba{0.9f, 0, 0, 0.9f}));
    EXPECT_EQ(picked.find(Shape::Quad, a * 1000).size(), 2u);
    // Selected as well: the border stays outside the selection frame.
    select({a});
    const DrawList both = build(1.0f, true);
    // The error border, the selection frame and the box's own two quads, in that order.
    ASSERT_EQ(both.find(Shape::Quad, a * 1000).size(), 4u);
    EXPECT_EQ(both.find(Shape::Quad, a * 1000)[0]->color, (Rgba{0.9f, 0, 0, 0.9f}));
    EXPECT_EQ(both.find(Shape::Quad, a * 1000)[1]->color, (Rgba{1, 0.4f, 0, 0.8f}));
}

TEST_F(SceneTest, OnlyTheRecordsOfThisViewAreDrawn) {
    const int a = block(0, 0);
    model.Record(a)->view = nullptr;
    const DrawList l = build(1.0f);
    EXPECT_TRUE(l.find(Shape::Quad, a * 1000).empty());
    // Unlike an object culled by the camera, a record of another view is not even counted.
    EXPECT_EQ(counters.components, 0);
}

TEST_F(SceneTest, EachBoxShowsItsClassIconFoundOnceAndKeptWithTheRecord) {
    const int a = block(-200, -26), b = block(0, -26), c = block(200, -26);
    model.Record(c)->progId = "CVDES.Other.1";
    // Makes a 32 x 32 opaque picture of one colour, four bytes a pixel in the order red, green,
    // blue, alpha.
    auto solid = [](std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        auto icon = std::make_shared<IconImage>();
        icon->width = icon->height = 32;
        for (int k = 0; k < 32 * 32; ++k) icon->rgba.insert(icon->rgba.end(), {red, green, blue, 255});
        return icon;
    };
    const auto red = solid(255, 0, 0), blue = solid(0, 0, 255);
    std::map<std::string, int> asked;
    // The callback refers to variables of this test, while the model belongs to the fixture. It is
    // cleared further down, before those variables go.
    model.classIcon = [&](const std::string& progId) {
        ++asked[progId];
        return progId == "CVDES.Other.1" ? blue : red;
    };
    DrawList list;
    for (int pass = 0; pass < 3; ++pass) list = build(1.0f);
    // Asked once for each record, not at every pass; the record keeps what it got.
    EXPECT_EQ(asked[model.Record(a)->progId], 2);
    EXPECT_EQ(asked["CVDES.Other.1"], 1);
    // Comparing shared pointers compares addresses: the record holds the very picture the callback
    // returned, not a copy.
    EXPECT_EQ(model.Record(b)->icon, red);
    EXPECT_EQ(model.Record(c)->icon, blue);

    // Drawn where the box's centre is, in its own colours; without a picture, the default tile.
    Camera camera;
    // Must have the zoom, size and pan that build uses, or the painted box would not be where
    // drawnAt looks for it.
    camera.zoom = 1;
    camera.width = 800;
    camera.height = 600;
    // Paints the list on white and reads the pixel in the middle of the box. For a, x from -200 to
    // -138 has its middle at -169, which is window x 231.
    auto drawnAt = [&](const DrawList& l, int index) {
        QImage image(800, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintDrawList(painter, l, camera);
        // Ends the painting before the pixel is read, so the image holds all that was drawn.
        painter.end();
        const ModelRect& r = model.Record(index)->startRect;
        const PointF centre = camera.toWindow({float(r.left + r.right) / 2, float(r.top + r.bottom) / 2});
        return image.pixelColor(int(centre.x), int(centre.y));
    };
    EXPECT_EQ(drawnAt(list, a), QColor(255, 0, 0));
    EXPECT_EQ(drawnAt(list, c), QColor(0, 0, 255));
    model.classIcon = nullptr;
    // Both have to be cleared: the record would go on using its stored picture, and with the
    // callback still set it would be given the red one again.
    model.Record(a)->icon = nullptr;
    EXPECT_EQ(drawnAt(build(1.0f), a), DefaultIconImage().pixelColor(16, 16));
}

}  // namespace
}  // namespace designtest
