// The operator view: live widgets at their rectangles, the component events
// it answers, committing moves on release, key nudges, scrolling, z-order.

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "framework/testing/testcontainer.h"
#include "pagetest.h"

#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;
using orv::com::Variant;

namespace pagetest {
namespace {

class OperateTest : public PageFixture {
protected:
    void SetUp() override {
        frame = addPage();
        ASSERT_NE(frame, nullptr);
        frame->SetKind(CChildFrame::kOperate);
        view = frame->operateView();
        frame->resize(800, 600);
    }
    void select(std::initializer_list<int> indices) {
        model.ClearSelection();
        for (int i : indices) {
            model.selection.push_back(i);
            model.Record(i)->selected = true;
        }
        model.grabbedSelectionIndex = 0;
    }
    orv::win::Rect windowRect(int index) { return model.Record(index)->control->rect(); }
    std::int32_t property(int index, orv::com::DispId id) {
        Variant v;
        model.Record(index)->control->getProperty(id, v);
        return v.to<std::int32_t>().value_or(-99999);
    }

    CChildFrame* frame = nullptr;
    CCorvane2ViewOperate* view = nullptr;
};

TEST_F(OperateTest, ComponentsLearnTheirPageKindAndLiveAsWidgetsOfTheCanvas) {
    const int op = place(view, {40, 30, 140, 90});
    const int design = place(frame->designView(), {0, 0, 62, 50});
    EXPECT_EQ(part(op)->viewMode(), VIEW_OPERATOR);
    EXPECT_EQ(part(design)->viewMode(), VIEW_DESIGN);
    // Control id 34000 + index, a child of the view.
    EXPECT_EQ(orv::win::GetDlgCtrlID(model.Record(op)->control->handle()), kFirstComponentControlId + op);
    EXPECT_EQ(orv::win::GetParent(model.Record(op)->control->handle()), view->handle());
    QWidget* w = model.Record(op)->control->widget();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), view->canvas());
    EXPECT_EQ(w->geometry(), QRect(40, 30, 100, 60));
    EXPECT_EQ(view->totalSize(), QSize(6500, 6500));
    EXPECT_EQ(view->lineStep(), QSize(5, 5));
}

TEST_F(OperateTest, BothViewsAnswerThePeerQuestion) {
    const int op = place(view, {40, 30, 140, 90});
    const int design = place(frame->designView(), {0, 0, 62, 50});
    model.Record(op)->control->putProperty(DISPID_Caption, Variant(std::string("Манометр")));
    for (int asker : {op, design}) {
        orv::com::Dispatch* peer = nullptr;
        std::string caption;
        part(asker)->FireGetOrvIDispatch(std::int32_t(model.Record(op)->control->handle()), &peer, &caption);
        EXPECT_EQ(peer, static_cast<orv::com::Dispatch*>(part(op))) << asker;
        EXPECT_EQ(caption, "Манометр");
    }
}

TEST_F(OperateTest, TheHostsSinkOrHandlerAnswersFirst) {
    // A handler sees every event before the view's own answers.
    struct Handler : ComponentEventHandler {
        std::vector<orv::com::DispId> seen;
        bool handleEvent(CBasic&, int, orv::com::DispId id, std::span<const Variant> params) override {
            seen.push_back(id);
            if (id != EV_defineView) return false;
            params[0].setReferenced(Variant(std::int32_t(7)));
            return true;
        }
    } handler;
    view->setEventHandler(&handler);
    const int a = place(view, {10, 10, 60, 60});
    EXPECT_EQ(part(a)->viewMode(), 7);
    EXPECT_EQ(handler.seen.front(), EV_defineView);
    view->setEventHandler(nullptr);

    // A sink of the host's own becomes the client site of new controls.
    orv::testing::TestContainer sink(true);
    view->setEventSink(&sink);
    const int b = place(view, {100, 10, 160, 60});
    EXPECT_EQ(part(b)->viewMode(), VIEW_OPERATOR);
    EXPECT_FALSE(sink.eventsWithId(EV_defineView).empty());
    EXPECT_EQ(sink.eventsWithId(EV_defineView)[0].controlId, kFirstComponentControlId + b);
    view->setEventSink(nullptr);
    EXPECT_NE(view->eventSink(), &sink);
    model.RemoveRecord(b);  // its sink goes with this test
}

TEST_F(OperateTest, ReleaseAfterADragPlacesTheControlsAtTheirNewRectangles) {
    const int a = place(view, {100, 100, 200, 160});
    select({a});
    view->OnLButtonDown(150, 130);
    view->OnMouseMove(150, 130);  // handles under the pointer: a move
    view->OnMouseMove(170, 150);
    EXPECT_EQ(windowRect(a), (orv::win::Rect{100, 100, 200, 160}));  // not yet
    view->OnLButtonUp(170, 150);
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{120, 120, 220, 180}));
    EXPECT_EQ(windowRect(a), (orv::win::Rect{120, 120, 220, 180}));
    EXPECT_EQ(property(a, DISPID_LeftX), 120);
    EXPECT_EQ(property(a, DISPID_LeftY), 120);
    EXPECT_FALSE(model.secondDrag);
    EXPECT_FALSE(model.buttonDown);
    EXPECT_TRUE(view->focusRects().empty());
}

TEST_F(OperateTest, APressPicksTheControlOnTopAndADragMovesItAsTheDesignPageDoes) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {150, 120, 250, 180});  // on top of a where they overlap
    model.ClearSelection();
    view->OnMouseMove(170, 140);
    view->OnLButtonDown(170, 140);
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{b});
    EXPECT_TRUE(model.Record(b)->selected);
    view->OnMouseMove(180, 150);
    view->OnMouseMove(190, 160);
    view->OnLButtonUp(190, 160);
    EXPECT_EQ(model.Record(b)->rect, (ModelRect{170, 140, 270, 200}));
    EXPECT_EQ(windowRect(b), (orv::win::Rect{170, 140, 270, 200}));
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{100, 100, 200, 160}));
    // A click on the other one takes it alone; a click on the page, none.
    view->OnLButtonDown(110, 110);
    view->OnLButtonUp(110, 110);
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{a});
    EXPECT_FALSE(model.Record(b)->selected);
    view->OnLButtonDown(500, 400);
    view->OnLButtonUp(500, 400);
    EXPECT_TRUE(model.selection.empty());
    // A press on a selected control keeps the selection: the two move together.
    select({a, b});
    view->OnLButtonDown(110, 110);
    view->OnMouseMove(110, 110);
    view->OnMouseMove(120, 110);
    view->OnLButtonUp(120, 110);
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{110, 100, 210, 160}));
    EXPECT_EQ(model.Record(b)->rect, (ModelRect{180, 140, 280, 200}));
}

TEST_F(OperateTest, ARightClickOnAControlSelectsItForItsMenu) {
    const int a = place(view, {100, 100, 200, 160});
    context.showMenu = [](CBasic&, const ContextMenu&, int, int) { return 0; };
    model.ClearSelection();
    view->OnRButtonDown(120, 120);
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{a});
}

TEST_F(OperateTest, ResizeByTheRightBottomCornerOnRelease) {
    const int a = place(view, {100, 100, 200, 160});
    select({a});
    view->OnLButtonDown(203, 163);
    view->OnMouseMove(203, 163);
    ASSERT_EQ(context.handleCode, kHandleRightBottom);
    view->OnMouseMove(233, 183);
    view->OnLButtonUp(233, 183);
    EXPECT_EQ(windowRect(a), (orv::win::Rect{100, 100, 230, 180}));
}

TEST_F(OperateTest, ArrowKeysNudgeOutlinesAndTheControlsFollowOnRelease) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {300, 100, 400, 160});
    select({a, b});
    struct Case {
        std::vector<int> held;
        int arrow;
        ModelRect expectedA;
    };
    const Case cases[] = {
        {{}, VK_RIGHT, {105, 100, 205, 160}},
        {{VK_CONTROL}, VK_DOWN, {100, 101, 200, 161}},
        {{VK_SHIFT}, VK_RIGHT, {100, 100, 205, 160}},
        {{VK_SHIFT, VK_CONTROL}, VK_UP, {100, 100, 200, 159}},
        {{}, VK_LEFT, {95, 100, 195, 160}},
    };
    for (const Case& c : cases) {
        model.Record(a)->rect = {100, 100, 200, 160};
        model.Record(b)->rect = {300, 100, 400, 160};
        view->PlaceControlWindow(a, 0, 0);
        view->PlaceControlWindow(b, 0, 0);
        for (int k : c.held) view->OnKeyDown(k);
        view->OnKeyDown(c.arrow);
        EXPECT_EQ(model.Record(a)->rect, c.expectedA);
        EXPECT_EQ(windowRect(a), (orv::win::Rect{100, 100, 200, 160})) << "the control waits for the key's release";
        EXPECT_TRUE(model.secondDrag);
        view->OnKeyUp(c.arrow);
        const ModelRect& e = c.expectedA;
        EXPECT_EQ(windowRect(a), (orv::win::Rect{e.left, e.top, e.right, e.bottom}));
        EXPECT_EQ(windowRect(b).left - 300, e.left - 100);
        for (int k : c.held) view->OnKeyUp(k);
        EXPECT_FALSE(view->shiftHeld || view->ctrlHeld);
    }
    // Nothing moves during a run.
    model.running = true;
    view->OnKeyDown(VK_RIGHT);
    view->OnKeyUp(VK_RIGHT);
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{95, 100, 195, 160}));
    model.running = false;
}

TEST_F(OperateTest, ABandDrawnOnThePageSelectsOnRelease) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {300, 100, 400, 160});
    place(view, {600, 400, 650, 450});
    view->OnLButtonDown(50, 50);
    view->OnMouseMove(300, 200);
    view->OnMouseMove(450, 200);
    view->OnLButtonUp(450, 200);
    EXPECT_EQ(model.selection, (std::vector<std::int32_t>{a, b}));
    EXPECT_TRUE(view->focusRects().empty());
}

TEST_F(OperateTest, ScrollingMovesTheControlsWithThePageAndPlacesInWindowCoordinates) {
    const int a = place(view, {300, 200, 400, 260});
    view->scrollArea()->horizontalScrollBar()->setValue(100);
    view->scrollArea()->verticalScrollBar()->setValue(50);
    ASSERT_EQ(view->scrollX(), 100);
    ASSERT_EQ(view->scrollY(), 50);
    EXPECT_EQ(windowRect(a), (orv::win::Rect{200, 150, 300, 210}));
    // A move commits in window coordinates; the record stays in page coordinates.
    select({a});
    view->OnLButtonDown(250, 180);
    view->OnMouseMove(250, 180);
    view->OnMouseMove(260, 190);
    view->OnLButtonUp(260, 190);
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{310, 210, 410, 270}));
    EXPECT_EQ(windowRect(a), (orv::win::Rect{210, 160, 310, 220}));
    // The control is told its place on the page.
    EXPECT_EQ(property(a, DISPID_LeftX), 310);
    EXPECT_EQ(property(a, DISPID_CompWidth), 100);
}

TEST_F(OperateTest, AComponentThatResizesItselfMovesItsWindowAndIsTheOnlySelection) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {300, 100, 400, 160});
    select({a, b});
    part(b)->FirePositionChanged(std::int32_t(model.Record(b)->control->handle()), 310, 120, 150, 70);
    EXPECT_EQ(model.Record(b)->rect, (ModelRect{310, 120, 460, 190}));
    EXPECT_EQ(windowRect(b), (orv::win::Rect{310, 120, 460, 190}));
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{b});
    // An unknown ident changes nothing.
    part(b)->FirePositionChanged(123456, 0, 0, 10, 10);
    EXPECT_EQ(model.Record(b)->rect, (ModelRect{310, 120, 460, 190}));
}

TEST_F(OperateTest, ControlsStackBySortIndex) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {120, 110, 220, 170});
    const int c = place(view, {140, 120, 240, 180});
    model.Record(a)->sortIndex = 7;
    model.Record(b)->sortIndex = 1;
    model.Record(c)->sortIndex = 3;
    view->OrderBySortIndex();
    std::vector<orv::win::HWND> expected{model.Record(a)->window(), model.Record(c)->window(),
                                         model.Record(b)->window()};
    std::vector<orv::win::HWND> stack;
    for (orv::win::HWND w : view->children())
        if (model.FindRecordByWindow(w) >= 0) stack.push_back(w);
    EXPECT_EQ(stack, expected);  // topmost first
}

TEST_F(OperateTest, APendingPlacementDropsOnTheGridWhenTheButtonIsReleased) {
    model.currentClsid = partClsid;
    model.paletteInOperate = true;
    model.paletteInDesign = false;
    context.placementPending = true;
    context.dragFormat = "VI_COMPONENTS";
    view->OnMouseMove(127, 84);
    EXPECT_EQ(view->placementOutline, (ModelRect{130, 80, 160, 110}));
    view->OnLButtonDown(127, 84);
    view->OnLButtonUp(127, 84);
    ASSERT_EQ(model.RecordCount(), 1);
    ComponentRecord* r = model.Record(0);
    ASSERT_TRUE(r && r->control && r->control->handle());
    EXPECT_EQ(orv::win::GetParent(r->control->handle()), view->handle());
    EXPECT_EQ(orv::win::GetDlgCtrlID(r->control->handle()), kFirstComponentControlId);
    EXPECT_EQ(windowRect(0).left, 130);
    EXPECT_EQ(windowRect(0).top, 80);
    EXPECT_TRUE(r->operatorView);
    EXPECT_TRUE(view->focusRects().empty());
    // Another drag format drops nothing.
    context.dragFormat = "text/plain";
    view->OnLButtonUp(300, 300);
    EXPECT_EQ(model.RecordCount(), 1);
}

TEST_F(OperateTest, AlignmentNeedsTwoSelected) {
    const int a = place(view, {100, 100, 200, 160});
    const int b = place(view, {300, 100, 400, 160});
    select({a});
    EXPECT_FALSE(view->AlignmentEnabled());
    select({a, b});
    EXPECT_TRUE(view->AlignmentEnabled());
}

}  // namespace
}  // namespace pagetest
