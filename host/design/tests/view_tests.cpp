// The design view's interaction with synthetic mouse, wheel and key input
// (the handlers the OpenGL widget calls), picking through the renderer's scene.

#include <gtest/gtest.h>

#include "designtest.h"

using namespace orv::design;
using namespace orv::proto;
using orv::pages::VK_CONTROL;
using orv::pages::VK_DOWN;
using orv::pages::VK_LEFT;
using orv::pages::VK_RIGHT;
using orv::pages::VK_SHIFT;
using orv::pages::VK_UP;

namespace designtest {
namespace {

// Calls the view's input handlers directly with window points of an 800 x 600 client area. at()
// gives the window point of a world point under the present zoom and pan, so a point has to be
// computed again after either changes.
class ViewTest : public DesignFixture {
protected:
    // A whole left-button drag with two moves, one halfway and one at the end: the result must
    // depend on the total distance, not on the number of moves. With equal points it is a click.
    void drag(QPoint from, QPoint to) {
        view->OnLButtonDown(from.x(), from.y());
        view->OnMouseMove((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        view->OnMouseMove(to.x(), to.y());
        view->OnLButtonUp(to.x(), to.y());
    }
    // Press and release of a single key. A modifier that has to stay down during other input needs
    // OnKeyDown and OnKeyUp of its own.
    void key(int vk) {
        view->OnKeyDown(vk);
        view->OnKeyUp(vk);
    }
    // Returns a copy, so a rectangle taken before a move can be compared with the one after it.
    // The record must exist: Record gives null for a removed one.
    ModelRect rectOf(int i) { return model.Record(i)->rect; }
};

TEST_F(ViewTest, StartsAtScaleOneWithARenderer) {
    EXPECT_EQ(view->zoomStep(), 5);
    EXPECT_FLOAT_EQ(view->zoom(), 1.0f);
    ASSERT_NE(view->renderer(), nullptr);
    EXPECT_FALSE(view->isDesignView() == false);
}

// A component opens its menu at its Left and Top + Height less the scroll
// position it is told: the design view tells what puts that point at the
// box's lower left corner as drawn, whatever the zoom and the pan.
TEST_F(ViewTest, AComponentsMenuOpensUnderItsBoxAsDrawn) {
    const int a = block(-200, 100);
    COleControl& control = *model.Record(a)->control;
    // Left, Top and Height are set to values that have nothing to do with the box's place on the
    // page, so the scroll position must make up the whole difference.
    control.putProperty(DISPID_Left, orv::com::Variant(std::int32_t(500)));
    control.putProperty(DISPID_Top, orv::com::Variant(std::int32_t(-300)));
    control.putProperty(DISPID_Height, orv::com::Variant(std::int32_t(52)));
    // Does the component's own sum with the scroll position it is told. At zoom 1 without pan the
    // corner is at window (200, 200), so x must be 500 - 200 = 300 and y = -248 - 200 = -448.
    auto menuPoint = [&] {
        int x = 0, y = 0;
        view->MenuScrollPosition(a, x, y);
        return QPoint(500 - x, -300 + 52 - y);
    };
    EXPECT_EQ(menuPoint(), at(-200, 100));
    drag({100, 100}, {150, 120});  // panned
    view->OnMouseWheel(0, 120, 300, 200);  // zoomed
    // Makes sure the wheel did change the scale; otherwise the last check would cover the pan
    // alone.
    ASSERT_NE(view->zoomStep(), 5);
    EXPECT_EQ(menuPoint(), at(-200, 100));
}

TEST_F(ViewTest, DragOnEmptySpacePansAndClearsTheSelection) {
    const int a = block(0, 0);
    select({a});
    // Window point (100, 100) is world (-300, 200), clear of the block.
    drag({100, 100}, {150, 120});
    EXPECT_TRUE(selection().empty());
    EXPECT_FALSE(model.Record(a)->selected);
    // The page follows the mouse: 50 right and 20 down moves the view's centre the other way,
    // hence -50 and -20.
    EXPECT_EQ(view->pan(), (PointF{-50, -20}));
    EXPECT_EQ(view->savedPan(), (PointF{-50, -20}));
    // A second drag goes on from the saved pan.
    drag({100, 100}, {90, 100});
    // The saved pan is the base of the next drag: 10 to the left adds 10 to -50. If it were not
    // stored on release, this drag would start from 0.
    EXPECT_EQ(view->pan(), (PointF{-40, -20}));
    // Panning moves the camera; the records keep their places.
    EXPECT_EQ(rectOf(a), (ModelRect{0, 0, 62, 52}));
}

TEST_F(ViewTest, ShiftDragDrawsABandThatSelectsOnlyWhatLiesInside) {
    const int inside = block(-100, -100);
    // Spans 90 to 152 and so crosses the band's right edge at 100: touching the band is not
    // enough.
    const int across = block(90, 0);
    const int outside = block(300, 300);
    // Meets the band at its corner (-120, -120) but lies outside it.
    const int box = groupBox({-150, -150, -120, -120});
    view->OnKeyDown(VK_SHIFT);
    // The press has to be on an empty place, with Shift already down, for a band to begin.
    view->OnLButtonDown(at(-120, 100).x(), at(-120, 100).y());
    EXPECT_TRUE(view->bandActive());
    view->OnMouseMove(at(100, -120).x(), at(100, -120).y());
    const PointF before = view->pan();
    view->OnLButtonUp(at(100, -120).x(), at(100, -120).y());
    view->OnKeyUp(VK_SHIFT);
    EXPECT_EQ(selection(), std::vector<std::int32_t>{inside});
    EXPECT_FALSE(model.Record(across)->selected);
    EXPECT_FALSE(model.Record(outside)->selected);
    EXPECT_FALSE(model.Record(box)->selected);
    EXPECT_EQ(view->pan(), before);  // no pan
    EXPECT_FALSE(view->bandActive());
}

TEST_F(ViewTest, ABandEndsWhenTheMouseMovesWithoutTheButton) {
    view->OnKeyDown(VK_SHIFT);
    view->OnLButtonDown(100, 100);
    view->OnMouseMove(200, 200);
    ASSERT_TRUE(view->bandActive());
    // Clears the model's record of the held button without telling the view, which finds out at
    // its next mouse move and closes the band.
    model.ClearButtonDown();  // the release went elsewhere
    view->OnMouseMove(210, 210);
    EXPECT_FALSE(view->bandActive());
    view->OnKeyUp(VK_SHIFT);
}

TEST_F(ViewTest, ClickOnASelectedComponentMovesTheWholeGroup) {
    const int a = block(0, 0), b = block(200, 0), c = block(400, 0);
    select({a, b});
    // World (31, 40) is on the body of a, above its pins, which sit at half height, 26. A press on
    // the output pin would start a link instead.
    const QPoint p = at(31, 40);
    drag(p, p + QPoint(50, -30));
    EXPECT_EQ(selection(), (std::vector<std::int32_t>{a, b}));
    // Window y grows downwards, so the -30 of the drag is +30 in the world.
    EXPECT_EQ(rectOf(a), (ModelRect{50, 30, 112, 82}));
    EXPECT_EQ(rectOf(b), (ModelRect{250, 30, 312, 82}));
    // After the release rect, startRect and dragRect agree again. The scene draws from startRect,
    // so one left behind would show the box in its old place or spoil the next drag.
    EXPECT_EQ(model.Record(a)->startRect, rectOf(a));
    EXPECT_EQ(model.Record(a)->dragRect, rectOf(a));
    EXPECT_EQ(rectOf(c), (ModelRect{400, 0, 462, 52}));
    EXPECT_TRUE(model.modified);
}

TEST_F(ViewTest, ClickOnAnUnselectedComponentSelectsItAloneAndCtrlToggles) {
    const int a = block(0, 0), b = block(200, 0);
    select({a});
    const QPoint pb = at(231, 40);
    view->OnLButtonDown(pb.x(), pb.y());
    view->OnLButtonUp(pb.x(), pb.y());
    EXPECT_EQ(selection(), std::vector<std::int32_t>{b});
    view->OnKeyDown(VK_CONTROL);
    const QPoint pa = at(31, 40);
    view->OnLButtonDown(pa.x(), pa.y());
    view->OnLButtonUp(pa.x(), pa.y());
    // The order is that of selecting: the one added with Ctrl goes to the end.
    EXPECT_EQ(selection(), (std::vector<std::int32_t>{b, a}));
    view->OnLButtonDown(pb.x(), pb.y());
    view->OnLButtonUp(pb.x(), pb.y());
    view->OnKeyUp(VK_CONTROL);
    EXPECT_EQ(selection(), std::vector<std::int32_t>{a});
    EXPECT_FALSE(model.Record(b)->selected);
}

TEST_F(ViewTest, GroupBoxResizeKeepsAtLeast100By25) {
    struct Case {
        const char* handle;
        float x, y;  // world point on the handle of {0, 0, 200, 100}
        int dx, dy;  // window pixels
        ModelRect want;
    };
    // At zoom 1 pixels equal world units. The left edge would go to 400 but stops 100 short of the
    // right one, at 100. Moving 300 up the screen would take the top edge to 300; it stops 25
    // short of 100, at 75. The opposite edge stays where it was.
    const Case cases[] = {
        {"left edge past the right one", -3, 50, 400, 0, {100, 0, 200, 100}},
        {"right edge past the left one", 203, 50, -400, 0, {0, 0, 100, 100}},
        {"top edge (lower on screen) past the bottom", 100, -3, 0, -300, {0, 75, 200, 100}},
        {"bottom edge past the top", 100, 103, 0, 300, {0, 0, 200, 25}},
        {"left-top corner", -3, -3, 500, -500, {100, 75, 200, 100}},
        {"right-bottom corner", 203, 103, -500, 500, {0, 0, 100, 25}},
        {"right edge outwards", 203, 50, 40, 0, {0, 0, 240, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const int g = groupBox({0, 0, 200, 100});
        // Handles exist on a selected group box only, so without this the press would not start a
        // resize.
        select({g});
        const QPoint p = at(c.x, c.y);
        view->OnLButtonDown(p.x(), p.y());
        // Shows that the press did hit a handle; a miss would otherwise look like a wrong final
        // rectangle.
        EXPECT_TRUE(view->resizing());
        view->OnMouseMove(p.x() + c.dx, p.y() + c.dy);
        view->OnLButtonUp(p.x() + c.dx, p.y() + c.dy);
        EXPECT_EQ(rectOf(g), c.want);
        EXPECT_EQ(model.Record(g)->startRect, c.want);
        // The next case puts its box in the same place, so this one must be gone or it could be
        // hit in its stead.
        model.RemoveRecord(g);
    }
}

TEST_F(ViewTest, SnapToGridTruncatesTowardsZero) {
    // A static setting shared by all views: it has to be switched off again, or boxes in later
    // tests would snap as well.
    CCorvane2View::snapToGrid = true;
    const int a = block(37, 0);
    select({a});
    const QPoint p = at(60, 30);
    drag(p, p + QPoint(12, 0));
    CCorvane2View::snapToGrid = false;
    // 37 + 12 = 49, cut down to the 25 grid gives 25; rounding to the nearest line would give 50.
    EXPECT_EQ(rectOf(a).left, 25);
    // The box moves as a whole: its right edge follows the left one instead of snapping by itself.
    EXPECT_EQ(rectOf(a).width(), 62);
    // Negative coordinates truncate towards zero too.
    const int b = block(-37, -60);
    select({b});
    CCorvane2View::snapToGrid = true;
    const QPoint q = at(-20, -30);
    drag(q, q + QPoint(-30, 0));
    CCorvane2View::snapToGrid = false;
    // -37 - 30 = -67 goes to -50, towards zero, not down to -75. The top goes from -60 to -50
    // although the drag had no vertical part, since both coordinates are snapped.
    EXPECT_EQ(rectOf(b).left, -50);
    EXPECT_EQ(rectOf(b).top, -50);
}

TEST_F(ViewTest, WheelPansWithShiftAndZoomsAboutTheMouseAloneOrWithCtrl) {
    view->OnMouseWheel(MK_SHIFT, 120, 400, 300);
    EXPECT_EQ(view->pan(), (PointF{-30, 0}));
    // The wheel pan is stored at once; there is no button release to do it.
    EXPECT_EQ(view->savedPan(), view->pan());
    // Ctrl and the wheel zoom, as in a drawing program, and keep the point under the mouse.
    const PointF under = view->ToWorld(250, 180);
    view->OnMouseWheel(MK_CONTROL, 120, 250, 180);
    EXPECT_EQ(view->zoomStep(), 6);
    EXPECT_NEAR(view->ToWorld(250, 180).x, under.x, 1e-2);
    EXPECT_NEAR(view->ToWorld(250, 180).y, under.y, 1e-2);
    view->OnMouseWheel(MK_CONTROL, -120, 250, 180);
    EXPECT_EQ(view->zoomStep(), 5);
    // Zooming keeps the world point under the mouse.
    const QPoint mouse{620, 130};
    const PointF before = view->ToWorld(mouse.x(), mouse.y());
    // From step 5 the first three turns lead to 6, and four more reach 10. The last three turns
    // are at the stop and must leave the pan alone too, or the point would slip away from the
    // mouse.
    for (int delta : {120, 120, -120, 120, 120, 120, 120, 120, 120, 120}) {
        view->OnMouseWheel(0, delta, mouse.x(), mouse.y());
        const PointF now = view->ToWorld(mouse.x(), mouse.y());
        EXPECT_NEAR(now.x, before.x, 1e-2);
        EXPECT_NEAR(now.y, before.y, 1e-2);
    }
    EXPECT_EQ(view->zoomStep(), 10);  // never past 5
    EXPECT_FLOAT_EQ(view->zoom(), 5.0f);
    // The first extra button jumps to the ends.
    view->OnMouseWheel(MK_XBUTTON1, -120, mouse.x(), mouse.y());
    EXPECT_EQ(view->zoomStep(), 0);
    view->OnMouseWheel(0, -120, mouse.x(), mouse.y());
    EXPECT_EQ(view->zoomStep(), 0);
    // The tolerance is wider here: far out, a small rounding error in the pan is divided by a
    // small zoom and grows in world units.
    EXPECT_NEAR(view->ToWorld(mouse.x(), mouse.y()).x, before.x, 1e-1);
    view->OnMouseWheel(MK_XBUTTON1, 120, mouse.x(), mouse.y());
    EXPECT_EQ(view->zoomStep(), 10);
}

TEST_F(ViewTest, WheelIsSwallowedWhileTheButtonIsHeld) {
    view->OnLButtonDown(100, 100);
    // The zoom must not change in the middle of a drag, whose distances are measured from the
    // press. The same turn after the release works.
    view->OnMouseWheel(0, 120, 100, 100);
    EXPECT_EQ(view->zoomStep(), 5);
    view->OnLButtonUp(100, 100);
    view->OnMouseWheel(0, 120, 100, 100);
    EXPECT_EQ(view->zoomStep(), 6);
}

TEST_F(ViewTest, KeypadPlusAndMinusZoomAboutTheCentre) {
    const PointF centre = view->ToWorld(400, 300);
    key(VK_ADD);
    EXPECT_EQ(view->zoomStep(), 6);
    key(VK_SUBTRACT);
    key(VK_SUBTRACT);
    EXPECT_EQ(view->zoomStep(), 4);
    // The keys have no mouse position to go by, so the fixed point is the client centre (400,
    // 300).
    EXPECT_NEAR(view->ToWorld(400, 300).x, centre.x, 1e-3);
    EXPECT_NEAR(view->ToWorld(400, 300).y, centre.y, 1e-3);
}

TEST_F(ViewTest, ArrowsMoveByFiveOrOneAndShiftResizes) {
    const int a = block(0, 0), b = block(200, 0);
    const int ab = link(a, 2, b, 1);
    ASSERT_GE(ab, 0);
    // The link's stored ends are set by hand to the pins' places: the right edge of a and the left
    // edge of b, both at half height.
    model.Record(ab)->link.firstPoint = {62, 26};
    model.Record(ab)->link.secondPoint = {200, 26};
    select({a});
    struct Case {
        int key;
        bool ctrl, shift;
        ModelRect want;
    };
    // Each case goes on from the rectangle the one before left. Without Shift the box moves by 5,
    // with Ctrl by 1. With Shift the left and top edges stay: Right takes the right edge from 66
    // to 71, Up the bottom edge from 56 to 61, and Ctrl with Left brings 71 back to 70.
    const Case cases[] = {
        {VK_RIGHT, false, false, {5, 0, 67, 52}},  {VK_UP, false, false, {5, 5, 67, 57}},
        {VK_LEFT, true, false, {4, 5, 66, 57}},    {VK_DOWN, true, false, {4, 4, 66, 56}},
        {VK_RIGHT, false, true, {4, 4, 71, 56}},   {VK_UP, false, true, {4, 4, 71, 61}},
        {VK_LEFT, true, true, {4, 4, 70, 61}},
    };
    for (const Case& c : cases) {
        if (c.ctrl) view->OnKeyDown(VK_CONTROL);
        if (c.shift) view->OnKeyDown(VK_SHIFT);
        view->OnKeyDown(c.key);
        // The nudge lasts from the key press to its release, and startRect is checked after the
        // release.
        EXPECT_TRUE(view->nudging());
        view->OnKeyUp(c.key);
        EXPECT_FALSE(view->nudging());
        if (c.shift) view->OnKeyUp(VK_SHIFT);
        if (c.ctrl) view->OnKeyUp(VK_CONTROL);
        EXPECT_EQ(rectOf(a), c.want);
        EXPECT_EQ(model.Record(a)->startRect, c.want);
    }
    // The link's stored first end moved with the left/top steps only.
    EXPECT_FLOAT_EQ(model.Record(ab)->link.firstPoint[0], 66);
    // Up by 5 and down by 1 takes y from 26 to 30, as right 5 and left 1 took x from 62 to 66. The
    // Shift steps changed the size and left this end alone.
    EXPECT_FLOAT_EQ(model.Record(ab)->link.firstPoint[1], 30);
    // The second end belongs to b, which is not selected, and stays.
    EXPECT_FLOAT_EQ(model.Record(ab)->link.secondPoint[0], 200);
    EXPECT_EQ(rectOf(b), (ModelRect{200, 0, 262, 52}));
}

TEST_F(ViewTest, KeysDoNothingOfTheirOwnWhileRunning) {
    const int a = block(0, 0);
    select({a});
    model.running = true;
    key(VK_RIGHT);
    key(VK_ADD);
    EXPECT_FALSE(view->FitPageEnabled());
    // Called although the command is disabled: FitPage has to refuse by itself while running. With
    // a block on the page it would otherwise have something to fit.
    view->FitPage();
    model.running = false;
    EXPECT_EQ(view->pan(), (PointF{0, 0}));
    EXPECT_EQ(rectOf(a), (ModelRect{0, 0, 62, 52}));
    EXPECT_EQ(view->zoomStep(), 5);
}

TEST_F(ViewTest, ShiftReleasedUnderCtrlIsNotHeldAnyMore) {
    view->OnKeyDown(VK_CONTROL);
    view->OnKeyDown(VK_SHIFT);
    // Shift goes up while Ctrl is still down; the release must be noticed in that state too, or
    // the flag would stay set.
    view->OnKeyUp(VK_SHIFT);
    view->OnKeyUp(VK_CONTROL);
    EXPECT_FALSE(view->shiftHeld);
    // So a drag on empty space pans instead of drawing a band.
    view->OnLButtonDown(100, 100);
    EXPECT_FALSE(view->bandActive());
    view->OnLButtonUp(100, 100);
}

TEST_F(ViewTest, FitThePage) {
    const PointF pan = view->pan();
    view->FitPage();  // nothing on the page
    EXPECT_EQ(view->zoomStep(), 5);
    EXPECT_EQ(view->pan(), pan);

    block(1000, 1000);
    block(2938, 1448);  // box 1000..3000 x 1000..1500
    view->FitPage();
    // f = min(600 / 500, 800 / 2000) = 0.4: the largest step below is 0.25.
    EXPECT_EQ(view->zoomStep(), 2);
    // The middle of the box is (2000, 1250). The pan is that point times the zoom, with y
    // reversed: 500 and -312.5.
    EXPECT_FLOAT_EQ(view->pan().x, 2000 * 0.25f);
    EXPECT_FLOAT_EQ(view->pan().y, -1250 * 0.25f);
    // Stored as well, so that a drag after fitting goes on from here.
    EXPECT_EQ(view->savedPan(), view->pan());
    const PointF centre = view->ToWorld(400, 300);
    EXPECT_FLOAT_EQ(centre.x, 2000);
    EXPECT_FLOAT_EQ(centre.y, 1250);
}

TEST_F(ViewTest, DoubleClickTogglesTheWidthOfTheSelection) {
    const int a = block(0, 0), b = block(200, 0);
    select({a, b});
    const QPoint p = at(31, 40);
    view->OnLButtonDblClk(p.x(), p.y());
    EXPECT_EQ(rectOf(a).width(), 180);
    // The double click acts on the whole selection. The left edge stays and the right one moves to
    // 200 + 180 = 380.
    EXPECT_EQ(rectOf(b), (ModelRect{200, 0, 380, 52}));
    EXPECT_TRUE(model.Record(a)->wideBox);
    EXPECT_EQ(model.Record(a)->startRect, rectOf(a));
    view->OnLButtonDblClk(p.x(), p.y());
    EXPECT_EQ(rectOf(a).width(), 62);
    EXPECT_FALSE(model.Record(a)->wideBox);
    // A double click on a pin or on nothing changes nothing.
    const QPoint pin = at(62, 26);
    view->OnLButtonDblClk(pin.x(), pin.y());
    view->OnLButtonDblClk(10, 10);
    EXPECT_EQ(rectOf(a).width(), 62);
}

TEST_F(ViewTest, PinsStartAndEndLinksByClicksOrByADragAndEscDropsAHalfDrawnLink) {
    const int a = block(0, 0), b = block(200, 0);
    // RecordCount counts rows, emptied ones included, while LiveCount counts records that exist.
    // Removing a record leaves its row empty, so the indices of the others hold.
    const int rows = model.RecordCount();
    // True when the record is a finished link from a to input pin 1 of b. A removed record gives
    // null and so false.
    auto joined = [&](int link) {
        const ComponentRecord* r = model.Record(link);
        return r && r->isLink && !r->link.pending && r->link.firstIndex == a && r->link.secondIndex == b &&
               r->link.secondPin == 1;
    };
    // An input pin does not start a link.
    view->OnLButtonDown(at(0, 26).x(), at(0, 26).y());
    view->OnLButtonUp(at(0, 26).x(), at(0, 26).y());
    EXPECT_FALSE(model.linking);

    // A press on the output pin starts one: released there, it waits for a
    // second click; the loose end follows the mouse, nothing pans.
    const PointF pan = view->pan();
    drag(at(62, 26), at(62, 26));
    ASSERT_TRUE(model.linking);
    // Kept for later: after Esc the model is no longer linking, and this index is how the test
    // sees that the record is gone.
    const int pending = model.currentLink;
    EXPECT_EQ(model.RecordCount(), rows + 1);
    view->OnMouseMove(at(150, 26).x(), at(150, 26).y());
    EXPECT_EQ(view->pan(), pan);
    view->OnKeyDown(VK_ESCAPE);
    view->OnKeyUp(VK_ESCAPE);
    EXPECT_FALSE(model.linking);
    EXPECT_EQ(model.Record(pending), nullptr);
    EXPECT_EQ(model.LiveCount(), 2);

    // Click, then click: b's input ends it.
    drag(at(62, 26), at(62, 26));
    ASSERT_TRUE(model.linking);
    const int clicked = model.currentLink;
    drag(at(200, 26), at(200, 26));
    EXPECT_FALSE(model.linking);
    EXPECT_TRUE(joined(clicked));
    // Removes the link so that the drag below starts from two unjoined blocks.
    model.RemoveRecord(clicked);

    // Pressed on the output, dragged to b's input and released there: linked.
    drag(at(62, 26), at(200, 26));
    EXPECT_FALSE(model.linking);
    // New records are added at the end, so the last row is the link just made.
    EXPECT_TRUE(joined(model.RecordCount() - 1));
    const int links = model.RecordCount();

    // Dragged from the output and released on no pin: no link, nothing left behind.
    drag(at(62, 26), at(130, 120));
    EXPECT_FALSE(model.linking);
    // The dropped link had taken a row, which stays behind empty: the count is one higher but
    // there is no record in it.
    EXPECT_EQ(model.RecordCount(), links + 1);
    EXPECT_EQ(model.Record(links), nullptr);
    EXPECT_EQ(view->pan(), pan);
}

TEST_F(ViewTest, APinUnderThePointerTellsItsNameCommentAndType) {
    const int a = block(0, 0);
    // The name and the comment on the first line, the name of the pin's type on the second.
    EXPECT_EQ(view->PinTip(a, 1), "In — Вход\nIN_SIGNAL");
    EXPECT_EQ(view->PinTip(a, 2), "Out — Выход\nOUT_SIGNAL");
    EXPECT_EQ(view->PinTip(a, 7), "");  // no such pin
}

TEST_F(ViewTest, ADoubleClickOnAComponentWithSettingsOpensThemInsteadOfWideningIt) {
    const orv::com::Guid clsid = addSettingsPart(classes, "CV.Settings.1");
    const int a = model.CreateComponentFromFile(view.get(), false, "CV.Settings.1", orv::com::Guid::create(), clsid);
    ASSERT_GE(a, 0);
    ComponentRecord& r = *model.Record(a);
    // The three rectangles are set together, as they are after a finished move; the scene and the
    // picking work from startRect.
    r.rect = r.startRect = r.dragRect = {0, 0, 62, 52};
    model.mainFrame = frameWindow->handle();
    const int plain = block(200, 0);
    // Another block is selected first, so the double click has to change the selection to the
    // component under it as well as open the settings.
    select({plain});
    view->OnLButtonDblClk(at(31, 26).x(), at(31, 26).y());
    auto* settings = dynamic_cast<SettingsPart*>(r.control.get());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->opened, 1);
    EXPECT_EQ(r.rect.width(), 62);
    EXPECT_EQ(selection(), std::vector<std::int32_t>{a});
    // A component without them still shows or hides its pin captions.
    select({plain});
    view->OnLButtonDblClk(at(231, 26).x(), at(231, 26).y());
    EXPECT_EQ(rectOf(plain).width(), 180);
    // Still 1: the double click on the plain block did not reach the other component's settings.
    EXPECT_EQ(settings->opened, 1);
    model.mainFrame = 0;
}

TEST_F(ViewTest, RightClickSelectsWhatIsUnderItAndRemembersThePoint) {
    const int a = block(0, 0), b = block(200, 0);
    select({a, b});
    // On a selected component: the selection stays.
    view->OnRButtonDown(at(31, 40).x(), at(31, 40).y());
    EXPECT_EQ(selection(), (std::vector<std::int32_t>{a, b}));
    const int c = block(400, 0);
    view->OnRButtonDown(at(431, 40).x(), at(431, 40).y());
    EXPECT_EQ(selection(), std::vector<std::int32_t>{c});
    // The remembered point is a window point, as the handler got it.
    EXPECT_EQ(view->lastRightClick(), at(431, 40));
    view->OnRButtonDown(5, 5);
    EXPECT_TRUE(selection().empty());
}

TEST_F(ViewTest, BringARecordIntoSight) {
    const int a = block(500, -300);
    // Leaves scale 1 first, so that the check of step 5 below shows the message setting the scale.
    view->OnMouseWheel(0, 120, 10, 10);
    view->OnLButtonDown(5, 5);  // no effect on the record
    view->OnLButtonUp(5, 5);
    // The message carries the record's index in its first parameter.
    orv::win::SendMessage(view->handle(), orv::pages::WM_ORV_SELECT_COMPONENT, orv::win::WPARAM(a), 0);
    EXPECT_EQ(view->zoomStep(), 5);
    // It is the box's lower left corner (500, -300) that comes to the centre, not its middle.
    EXPECT_EQ(view->pan(), (PointF{500, 300}));
    const PointF centre = view->ToWorld(400, 300);
    EXPECT_FLOAT_EQ(centre.x, 500);
    EXPECT_FLOAT_EQ(centre.y, -300);
}

TEST_F(ViewTest, PaletteDropPlacesTheComponentThatThenFollowsTheMouse) {
    model.paletteItems.push_back({"Part", partClsid, "CV.Part.1", true, true});
    model.currentClsid = partClsid;
    model.paletteInDesign = true;
    PageRecord page;
    page.designView = view.get();
    model.pages.push_back(page);
    // These two fields stand for a drag begun in the palette. No button press reaches the view;
    // its first mouse move finds them and makes the component.
    context.placementPending = true;
    context.dragFormat = kPaletteDragFormat;
    const int rows = model.RecordCount();
    view->OnMouseMove(at(100, 100).x(), at(100, 100).y());
    ASSERT_GT(model.RecordCount(), rows);
    // Cleared with the placing, otherwise the next move would place another component.
    EXPECT_FALSE(context.placementPending);
    ASSERT_EQ(selection().size(), 1u);
    const int placed = selection().front();
    // Taken after the placing and before the second move, so the difference below is that move
    // alone: 20 pixels at zoom 1.
    const ModelRect start = rectOf(placed);
    view->OnMouseMove(at(100, 100).x() + 20, at(100, 100).y());
    view->OnLButtonUp(at(100, 100).x() + 20, at(100, 100).y());
    EXPECT_EQ(rectOf(placed).left, start.left + 20);
}

TEST_F(ViewTest, APaletteDropPutsTheBoxWhereThePointerIs) {
    model.currentClsid = partClsid;
    model.paletteInDesign = true;
    PageRecord page;
    page.designView = view.get();
    model.pages.push_back(page);
    view->OnMouseWheel(MK_SHIFT, 120, 400, 300);  // the view panned: the point is the world's, not the window's
    // Above and below the page's middle, left and right of it.
    for (const PointF w : {PointF{-250, 120}, PointF{180, -90}}) {
        // Placing uses the request up, so it is made anew for each point.
        context.placementPending = true;
        context.dragFormat = kPaletteDragFormat;
        const QPoint p = at(w.x, w.y);
        view->OnMouseMove(p.x(), p.y());
        view->OnLButtonUp(p.x(), p.y());
        ASSERT_EQ(selection().size(), 1u);
        // The new component alone is selected; the one placed before has dropped out, which makes
        // front() the right one.
        const ModelRect placed = rectOf(selection().front());
        // The box's lower left corner lies under the pointer (y grows upwards on the canvas).
        EXPECT_NEAR(placed.left, w.x, 1) << w.x;
        EXPECT_NEAR(placed.top, w.y, 1) << w.y;
        EXPECT_GT(placed.bottom, placed.top);
    }
}

TEST_F(ViewTest, CompiledProjectHasNoRendererAndIgnoresTheMouse) {
    CCorvane2View compiled(context);
    // The last argument makes the view one of a compiled project.
    ASSERT_TRUE(compiled.Create(frameWindow->handle(), nullptr, true));
    compiled.OnClientResized(800, 600);
    EXPECT_EQ(compiled.renderer(), nullptr);
    // With no renderer there is nothing to pick from, so the handlers must return before using it.
    // This drag would pan a design view.
    compiled.OnLButtonDown(100, 100);
    compiled.OnMouseMove(200, 200);
    compiled.OnLButtonUp(200, 200);
    EXPECT_EQ(compiled.pan(), (PointF{0, 0}));
}

}  // namespace
}  // namespace designtest
