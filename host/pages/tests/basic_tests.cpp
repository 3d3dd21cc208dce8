// The page view base: handles, drag feedback, band selection, snapping and
// the messages of the components.

#include "pagetest.h"

#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;

namespace pagetest {
namespace {

// The fixture gives each test one page switched to the operator kind. The tests call the operator
// view's handlers directly or send messages to its window, then read the results from the shared
// model, the context and the view.
class BasicTest : public PageFixture {
protected:
    void SetUp() override {
        frame = addPage();
        ASSERT_NE(frame, nullptr);
        frame->SetKind(CChildFrame::kOperate);
        view = frame->operateView();
    }
    // Puts the model by hand into the state of one selected record. ClearSelection comes first so
    // that the list holds just this index. grabbedSelectionIndex is a position in the selection
    // list, not a record index, hence 0. Clearing secondDrag makes the next feedback count as the
    // first of its drag. The index must name a live record.
    void focus(int index) {
        model.ClearSelection();
        model.selection.push_back(index);
        model.Record(index)->selected = true;
        model.grabbedSelectionIndex = 0;
        model.secondDrag = false;
    }
    std::vector<std::int32_t> selected() const { return model.selection; }

    CChildFrame* frame = nullptr;
    CBasic* view = nullptr;
};

TEST_F(BasicTest, HandleCodesFollowTheTableAndKeepThePreviousCodeBetweenStrips) {
    const int a = place(view, {100, 100, 200, 160});
    focus(a);
    // Each case is a pointer position against the record at 100..200 by 100..160, and the handle
    // code it should leave. For example (97, 155) is 3 left of the left edge and 5 above the
    // bottom one, which still counts as the left-bottom corner.
    struct Case {
        int x, y, code;
        const char* where;
    };
    // Each case starts from code 5, so a kept code reads as 5.
    const Case cases[] = {
        {150, 130, 1, "inside"},
        {203, 108, 9, "3 right of the right edge, 8 below the top: right-top corner"},
        {97, 108, 5, "the mirror on the left: no handle, code kept"},
        {203, 130, 2, "right edge"},
        {95, 130, 3, "left edge"},
        {150, 97, 4, "top edge"},
        {150, 163, 5, "bottom edge"},
        {97, 97, 6, "left-top corner"},
        {97, 155, 7, "left-bottom corner"},
        {203, 163, 8, "right-bottom corner"},
        {101, 130, 5, "1 pixel inside the left edge: kept"},
        {300, 300, 1, "outside the reach"},
    };
    for (const Case& c : cases) {
        // Set afresh for every case. Without it a position that matches no handle would keep the
        // code of the case before, and the result would depend on the order of the table.
        context.handleCode = 5;
        view->UpdateSelectionHandles(c.x, c.y);
        EXPECT_EQ(context.handleCode, c.code) << c.where;
    }
    // The design view has no resize handles.
    context.handleCode = 5;
    frame->SetKind(CChildFrame::kDesign);
    // On the operator view this same point gave code 9, so a code that stays 5 here comes from the
    // kind of the view and not from the position.
    frame->designView()->UpdateSelectionHandles(203, 108);
    EXPECT_EQ(context.handleCode, 5);
}

TEST_F(BasicTest, TwoSelectedKeepTheArrowCursor) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {300, 100, 400, 160});
    focus(a);
    // The second record enters the selection list alone. The pointer at (150, 130) is inside the
    // first one, where a single selection gives the move code, so the length of the list makes the
    // difference.
    model.selection.push_back(b);
    view->UpdateSelectionHandles(150, 130);
    EXPECT_EQ(view->classCursor, Qt::ArrowCursor);
}

TEST_F(BasicTest, DragFeedbackMovesOrResizesByTheHandleCode) {
    const int a = place(view, {100, 100, 200, 160});
    // The pointer travels +10 in x and -10 in y, and each code applies that to its own edges. Code
    // 1 shifts all four, {100, 100, 200, 160} to {110, 90, 210, 150}, while code 9 moves just the
    // right and top edges, to {100, 90, 210, 160}.
    struct Case {
        int code;
        ModelRect expected;
    };
    // Pressed at (205, 105), the pointer now at (215, 95).
    const Case cases[] = {
        {1, {110, 90, 210, 150}}, {2, {100, 100, 210, 160}}, {3, {110, 100, 200, 160}},
        {4, {100, 90, 200, 160}}, {5, {100, 100, 200, 150}}, {6, {110, 90, 200, 160}},
        {7, {110, 100, 200, 150}}, {8, {100, 100, 210, 150}}, {9, {100, 90, 210, 160}},
    };
    for (const Case& c : cases) {
        ComponentRecord& r = *model.Record(a);
        // The previous case left its dragged rectangle in the record and its outlines in the view.
        // Both are put back before BeginDrag, so that every case starts from the same rectangle.
        r.rect = {100, 100, 200, 160};
        focus(a);
        view->ClearFocusRects();
        model.BeginDrag(205, 105, view, true);
        ASSERT_TRUE(model.grabbed);
        // Set after the press and directly before the feedback, so that the code of this case is
        // the one DragFeedback reads.
        context.handleCode = c.code;
        view->DragFeedback(a, 215, 95);
        EXPECT_EQ(r.rect, c.expected) << "code " << c.code;
        EXPECT_TRUE(model.secondDrag);
        // The outline of where it was and of where it goes.
        const auto& shown = view->focusRects();
        // The view keeps its outlines inflated by 1, so the search is for the inflated rectangle
        // and not for the record's own. It looks anywhere in the list, because the outline of the
        // old place may stand beside it.
        EXPECT_NE(std::find(shown.begin(), shown.end(), CBasic::InflateRectBy(c.expected, 1)), shown.end());
        // The control itself moves only when the button is released.
        EXPECT_EQ(r.control->rect(), (orv::win::Rect{100, 100, 200, 160}));
    }
}

TEST_F(BasicTest, TheDesignViewOnlyComputesTheMovingRectangle) {
    CBasic* design = frame->designView();
    const int d = place(design, {100, 100, 162, 150});
    focus(d);
    model.BeginDrag(110, 110, design, false);
    ASSERT_TRUE(model.grabbed);
    context.handleCode = kHandleMove;
    design->DragFeedback(d, 130, 125);
    ASSERT_EQ(design->movingRects.size(), 1u);
    // From (110, 110) to (130, 125) is +20 and +15, which takes {100, 100, 162, 150} to {120, 115,
    // 182, 165}. On this view the result goes to movingRects, and no outline is added to the focus
    // rectangles.
    EXPECT_EQ(design->movingRects[0].second, (ModelRect{120, 115, 182, 165}));
    EXPECT_EQ(model.Record(d)->startRect, (ModelRect{100, 100, 162, 150}));
    EXPECT_TRUE(design->focusRects().empty());
}

TEST_F(BasicTest, DraggingAPastTheOppositeEdgeNormalises) {
    const int a = place(view, {100, 100, 200, 160});
    focus(a);
    model.BeginDrag(200, 130, view, true);
    context.handleCode = kHandleRight;
    view->DragFeedback(a, 50, 130);  // the right edge dragged past the left one
    // The right edge follows the pointer by -150, from 200 to 50, and so lands left of the left
    // edge at 100. The two are swapped, which keeps left below right in the stored rectangle.
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{50, 100, 100, 160}));
}

TEST_F(BasicTest, PointerMovesDragTheSelectionAndDrawTheBand) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {300, 100, 400, 160});
    focus(a);
    model.selection.push_back(b);
    view->OnLButtonDown(150, 130);
    ASSERT_TRUE(model.grabbed);
    context.handleCode = kHandleRight;  // a group always moves
    view->OnMouseMove(160, 140);
    EXPECT_EQ(context.handleCode, kHandleMove);
    // Both records shift by the pointer's +10, +10. The resize code set before the move is
    // replaced by the move code, since a single edge has no meaning for a group.
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{110, 110, 210, 170}));
    EXPECT_EQ(model.Record(b)->rect, (ModelRect{310, 110, 410, 170}));

    // A press on empty space starts a band: no selected record reached.
    model.ClearButtonDown();
    model.mainFrame = 0;
    view->ClearFocusRects();
    view->OnLButtonDown(600, 600);
    EXPECT_EQ(model.grabbedSelectionIndex, kNoIndex);
    view->OnMouseMove(650, 640);
    view->OnMouseMove(700, 690);
    ASSERT_EQ(view->focusRects().size(), 1u);  // the previous band was taken away
    // The band starts one pixel up and left of the press at (600, 600) and ends at the last
    // pointer position. The band for (650, 640) must be gone from the list, or two rectangles
    // would remain.
    EXPECT_EQ(view->focusRects()[0], (ModelRect{599, 599, 700, 690}));
}

TEST_F(BasicTest, APressOnEmptySpaceTellsTheMainFrameNoComponent) {
    orv::win::Window mainFrame;
    struct Seen : orv::win::Window {};
    // The main frame's window records WM_ORV_COMPONENT_SELECTED through its default handling.
    class Recorder : public orv::win::Window {
    public:
        std::vector<std::pair<orv::win::WPARAM, orv::win::LPARAM>> seen;
        LRESULT defaultHandler(orv::win::UINT m, orv::win::WPARAM w, orv::win::LPARAM l) override {
            if (m == WM_ORV_COMPONENT_SELECTED) seen.emplace_back(w, l);
            return orv::win::Window::defaultHandler(m, w, l);
        }
    } recorder;
    recorder.create(0, {0, 0, 10, 10}, 0);
    model.mainFrame = recorder.handle();
    const int a = place(view, {100, 100, 200, 160});
    focus(a);
    // Placing and selecting may have left messages in the queue. They are delivered and forgotten
    // here, so that what is recorded later comes from the press alone.
    orv::win::processPostedMessages();
    recorder.seen.clear();
    view->OnLButtonDown(600, 600);
    orv::win::processPostedMessages();
    ASSERT_EQ(recorder.seen.size(), 1u);
    // "No component" is sent as an index past the end. With the one record placed here the valid
    // index is 0 and the message carries 2.
    EXPECT_EQ(recorder.seen[0].first, orv::win::WPARAM(model.RecordCount() + 1));
    EXPECT_EQ(selected(), std::vector<std::int32_t>{a});  // left for the view's own handler
    // The recorder is local to this test while the model belongs to the fixture, so the handle is
    // taken back before the window goes.
    model.mainFrame = 0;
}

TEST_F(BasicTest, BandSelection) {
    const int low = place(view, {100, 100, 200, 160});
    const int high = place(view, {120, 110, 220, 170});
    const int alsoHigh = place(view, {130, 120, 230, 180});
    const int apart = place(view, {400, 400, 450, 450});
    model.Record(low)->sortIndex = 1;
    model.Record(high)->sortIndex = 5;
    model.Record(alsoHigh)->sortIndex = 5;

    // A click on three stacked controls picks the first with the highest sort index.
    view->SelectInBand({150, 140}, {151, 141});
    EXPECT_EQ(selected(), std::vector<std::int32_t>{high});
    EXPECT_FALSE(model.Record(low)->selected);
    EXPECT_TRUE(model.Record(high)->selected);
    EXPECT_EQ(model.grabbedSelectionIndex, 0);

    // Without a sort index above 0 the first taken one stays.
    for (int i : {low, high, alsoHigh}) model.Record(i)->sortIndex = 0;
    view->SelectInBand({150, 140}, {150, 140});
    EXPECT_EQ(selected(), std::vector<std::int32_t>{low});

    // A band takes what lies strictly inside it.
    view->SelectInBand({50, 50}, {460, 460});
    EXPECT_EQ(selected(), (std::vector<std::int32_t>{low, high, alsoHigh, apart}));
    view->SelectInBand({390, 390}, {460, 460});
    EXPECT_EQ(selected(), std::vector<std::int32_t>{apart});

    // Drawn from its lower right corner, only the two points count.
    view->SelectInBand({460, 460}, {50, 50});
    EXPECT_TRUE(selected().empty());
    view->SelectInBand({460, 460}, {410, 410});
    EXPECT_EQ(selected(), std::vector<std::int32_t>{apart});
}

TEST_F(BasicTest, ACtrlBandAddsButNotBlocksOrGroupBoxes) {
    const int a = place(view, {100, 100, 200, 160});
    const int block = place(view, {300, 100, 400, 160}, kBlockProgId);
    const int box = place(view, {500, 100, 600, 160}, kGroupBoxCtrlProgId);
    view->SelectInBand({150, 130}, {150, 130});
    view->ctrlHeld = true;
    // The first control is already selected and lies inside this band too. It must stay selected
    // and be listed once.
    view->SelectInBand({50, 50}, {700, 300});
    EXPECT_EQ(selected(), std::vector<std::int32_t>{a});
    EXPECT_FALSE(model.Record(block)->selected);
    EXPECT_FALSE(model.Record(box)->selected);
    // Without Ctrl they are taken.
    view->ctrlHeld = false;
    view->SelectInBand({50, 50}, {700, 300});
    EXPECT_EQ(selected(), (std::vector<std::int32_t>{a, block, box}));
}

TEST_F(BasicTest, ABandSeesOnlyTheControlsOfItsOwnView) {
    CChildFrame* other = addPage("other");
    const int mine = place(view, {100, 100, 200, 160});
    // The same rectangle on another page. The records of both pages live in one model, so only the
    // check of the owning view keeps this one out of the band.
    place(other->operateView(), {100, 100, 200, 160});
    view->SelectInBand({50, 50}, {300, 300});
    EXPECT_EQ(selected(), std::vector<std::int32_t>{mine});
}

TEST(SnapPointToGrid, RoundsHalfDownAndKeepsTheSignOfTheRemainder) {
    struct Case {
        int in, step, out;
    };
    // A remainder must exceed half the step to round up: 15 by 10 leaves 5 and gives 10, 16 leaves
    // 6 and gives 20. The remainder of a negative number is negative in C++, so -16 leaves -6,
    // which never exceeds 5, and gives -10 and not -20.
    const Case cases[] = {{14, 10, 10}, {15, 10, 10}, {16, 10, 20}, {0, 10, 0}, {25, 10, 20}, {26, 10, 30},
                          {-14, 10, -10}, {-16, 10, -10}, {7, 4, 8}, {6, 4, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(CBasic::SnapPointToGrid({c.in, c.in}, c.step), QPoint(c.out, c.out)) << c.in << " by " << c.step;
    }
}

TEST_F(BasicTest, SelectComponentFlashesAndClearsEvenPastTheEnd) {
    const int a = place(view, {100, 100, 200, 160});
    focus(a);
    orv::win::SendMessage(view->handle(), WM_ORV_SELECT_COMPONENT, 9999, 0);
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(model.Record(a)->selected);

    orv::win::SendMessage(view->handle(), WM_ORV_SELECT_COMPONENT, orv::win::WPARAM(a), 0);
    EXPECT_EQ(selected(), std::vector<std::int32_t>{a});
    EXPECT_TRUE(model.Record(a)->selected);
    // Six fills, red first, then the control lays itself out again.
    std::vector<std::uint32_t> fills;
    // The timer messages are sent by hand, so the test waits for no clock. After the sixth tick
    // the fill is not read, and a 0 takes its place in the list.
    for (int i = 0; i < 6; ++i) {
        orv::win::SendMessage(view->handle(), orv::win::WM_TIMER, CBasic::kTimerFlash, 0);
        fills.push_back(i < 5 ? view->flashFill() : 0);
    }
    EXPECT_EQ(fills, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00, 0xFF0000, 0}));
    // The new layout is asked for by a posted message, so the queue has to run before the count of
    // refreshes can change.
    orv::win::processPostedMessages();
    EXPECT_EQ(part(a)->refreshPins, 1);

    // A design view asked for a flash returns to its own kind.
    CBasic* design = frame->designView();
    design->operatorFlag = true;
    orv::win::SendMessage(design->handle(), WM_ORV_SELECT_COMPONENT, orv::win::WPARAM(a), 0);
    EXPECT_FALSE(design->operatorFlag);
}

TEST_F(BasicTest, CaptionChangesReadTheCaptionOnlyForSmallLParams) {
    const int a = place(view, {100, 100, 200, 160});
    ComponentRecord& r = *model.Record(a);
    r.control->putProperty(DISPID_Caption, orv::com::Variant(std::string("Насос")));
    // Written after the property is set, so that the record and the control differ and a read of
    // the caption shows.
    r.caption = "old";
    orv::win::SendMessage(view->handle(), WM_ORV_CAPTION_CHANGED, r.control->handle(), 10);
    EXPECT_EQ(r.caption, "old");
    orv::win::SendMessage(view->handle(), WM_ORV_CAPTION_CHANGED, r.control->handle(), 0);
    EXPECT_EQ(r.caption, "Насос");
}

// A component's program that stopped on an error marks its operator copy and
// its design twin (the design page draws the mark); a window no record has is
// ignored.
TEST_F(BasicTest, AProgramErrorMarksTheComponentAndItsTwin) {
    const int running = place(view, {100, 100, 200, 160});
    ComponentRecord& r = *model.Record(running);
    // The copy gets the same guid on the other page, which is what lets FindTwinIndex pair the
    // two.
    const int twin = model.CreateComponentFromFile(frame->designView(), false, r.progId, r.guid, partClsid);
    ASSERT_GE(twin, 0);
    const int other = place(view, {300, 100, 400, 160});
    ASSERT_EQ(model.FindTwinIndex(running), twin);
    orv::win::SendMessage(view->handle(), WM_ORV_PROGRAM_ERROR, 424242, 0);
    orv::win::SendMessage(view->handle(), WM_ORV_PROGRAM_ERROR, model.Record(running)->control->handle(), 0);
    EXPECT_TRUE(model.Record(running)->programError);
    EXPECT_TRUE(model.Record(twin)->programError);
    EXPECT_FALSE(model.Record(other)->programError);
}

}  // namespace
}  // namespace pagetest
