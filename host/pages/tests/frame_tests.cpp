// Page frames: the page record, the two views, focus, hidden pages and
// closing a page.

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPointer>
#include <QTabBar>

#include "host/pages/pagearea.h"
#include "pagetest.h"

#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;

namespace pagetest {
namespace {

using FrameTest = PageFixture;

// The frame, its record and its two views must name the same objects and windows. The record holds
// childFrame as an untyped pointer, hence the cast in the comparison.
TEST_F(FrameTest, APageRecordNamesTheFrameAndBothViews) {
    CChildFrame* frame = addPage("Насосная");
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(model.pages.size(), 1u);
    // This reference points into model.pages, so it is read only before the next page is added.
    // The last check of the test indexes model.pages again instead of going through it.
    const PageRecord& page = model.pages[0];
    EXPECT_EQ(page.childFrame, static_cast<void*>(frame));
    EXPECT_EQ(page.designView, frame->designView());
    EXPECT_EQ(page.operatorView, frame->operateView());
    EXPECT_EQ(page.frameWindow, frame->frameWindow());
    EXPECT_EQ(page.name, "Насосная");
    EXPECT_EQ(page.backColor, CChildFrame::kDefaultBackColor);
    EXPECT_EQ(page.foreColor, CChildFrame::kDefaultForeColor);
    EXPECT_TRUE(page.grid);
    EXPECT_FALSE(page.startVisible);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Насосная");
    // Both views are children of the frame's window; the design view is the one shown.
    EXPECT_EQ(orv::win::GetParent(frame->designView()->handle()), frame->frameWindow());
    EXPECT_EQ(orv::win::GetParent(frame->operateView()->handle()), frame->frameWindow());
    EXPECT_EQ(frame->kind(), "design");
    EXPECT_TRUE(frame->designView()->isVisible());
    EXPECT_FALSE(frame->operateView()->isVisible());
    EXPECT_TRUE(frame->designView()->isDesignView());
    EXPECT_FALSE(frame->operateView()->isDesignView());

    // Switching the kind swaps which view is visible. The same two view objects are asked before
    // and after, so neither is expected to be replaced.
    frame->SetKind(CChildFrame::kOperate);
    EXPECT_FALSE(frame->designView()->isVisible());
    EXPECT_TRUE(frame->operateView()->isVisible());

    // Without a name the page is numbered.
    addPage("");
    // The second page, at index 1, gets the number 2. The text has two spaces before the number
    // and the comparison is exact.
    EXPECT_EQ(model.pages[1].name, "Страница  2");
}

// Focus has to update two places together, context.activeFrame and model.currentFrame. Counting
// the hook calls tells a real change of the active frame from repeated focus on the same one.
TEST_F(FrameTest, FocusMakesTheFrameActiveAndTheCurrentPage) {
    CChildFrame* first = addPage("a");
    CChildFrame* second = addPage("b");
    int resets = 0;
    // The hook is installed after both pages exist, so whatever adding a page does to the
    // properties is not counted.
    context.resetProperties = [&] { ++resets; };
    first->OnSetFocus();
    EXPECT_EQ(context.activeFrame, first);
    EXPECT_EQ(model.currentFrame, static_cast<void*>(first));
    EXPECT_EQ(resets, 1);
    first->OnSetFocus();
    EXPECT_EQ(resets, 1);  // already the active one
    second->OnSetFocus();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(context.activeFrame, second);
}

TEST_F(FrameTest, ClosingAnEmptyPageAsks) {
    // QPointer turns null by itself when the frame is destroyed, which lets the last line check
    // the deletion without touching a dead object.
    QPointer<CChildFrame> frame = addPage("empty");
    answer = false;
    // A refused close returns false and must leave the page record in place, so that the same
    // frame can be closed again below.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(model.pages.size(), 1u);
    answer = true;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(model.pages.empty());
    // The record goes at once, but the frame object goes later. The test runs no event loop, so it
    // delivers the posted window messages first and then the deferred deletes by hand.
    orv::win::processPostedMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

TEST_F(FrameTest, ClosingAPageWithComponentsAsksAndCancelKeepsThem) {
    CChildFrame* closing = addPage("closing");
    CChildFrame* other = addPage("other");
    // The surviving components are placed first and last, around the three on the closing page.
    // Records on both sides of the gap show whether a removal shifts its neighbours.
    const int kept = place(other->operateView(), {10, 10, 60, 60});
    const int op = place(closing->operateView(), {10, 10, 60, 60});
    const int design = place(closing->designView(), {0, 0, 62, 50});
    const int box = model.AddGroupBox(closing->designView(), 100, 100);
    const int keptDesign = place(other->designView(), {0, 0, 62, 50});
    // The window handle is copied now because the record it comes from is gone after the close,
    // when the test still has to ask whether the window exists.
    const orv::win::HWND opWindow = model.Record(op)->window();

    answer = false;
    EXPECT_FALSE(closing->close());
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(orv::win::IsWindow(opWindow));
    EXPECT_NE(model.Record(op), nullptr);
    EXPECT_NE(model.Record(box), nullptr);
    EXPECT_EQ(model.pages.size(), 2u);

    answer = true;
    // The guid and the count are taken while the page is still whole, so they can be compared with
    // the state after the close.
    const orv::com::Guid keptGuid = model.Record(kept)->guid;
    const int count = model.RecordCount();
    EXPECT_TRUE(closing->close());
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(orv::win::IsWindow(opWindow));
    // A removed record leaves an empty slot: Record() gives null for its index while RecordCount()
    // still counts it. Indices held elsewhere therefore stay valid.
    for (int gone : {op, design, box}) EXPECT_EQ(model.Record(gone), nullptr) << gone;
    // No other record moved: the same index, the same control id.
    EXPECT_EQ(model.RecordCount(), count);
    ASSERT_NE(model.Record(kept), nullptr);
    EXPECT_EQ(model.Record(kept)->guid, keptGuid);
    // The control id is the first component id plus the record index. Closing the gap by moving
    // records down would break this relation for windows that already exist.
    EXPECT_EQ(orv::win::GetDlgCtrlID(model.Record(kept)->window()), kFirstComponentControlId + kept);
    EXPECT_NE(model.Record(keptDesign), nullptr);
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "other");
    // The selection must not keep the index of a record that went with the page.
    EXPECT_TRUE(model.selection.empty());
}

TEST_F(FrameTest, LinksToTheClosedPageGoWithIt) {
    CChildFrame* closing = addPage("closing");
    CChildFrame* other = addPage("other");
    const int here = place(closing->designView(), {0, 0, 62, 50});
    const int there = place(other->designView(), {0, 0, 62, 50});
    model.BeginLink(here, 1);
    ASSERT_TRUE(model.CreateLink(here, there, 1));
    // The link takes a record of its own, appended last, so its index is one less than the count.
    const int link = model.RecordCount() - 1;
    ASSERT_TRUE(model.Record(link)->isLink);
    // The link has one end on each page. Losing one end removes the link, while the component at
    // the other end stays.
    EXPECT_TRUE(closing->close());
    EXPECT_EQ(model.Record(link), nullptr);
    EXPECT_NE(model.Record(there), nullptr);
}

TEST_F(FrameTest, NoPageClosesWhileRunningAndAllPagesCloseWithoutAsking) {
    CChildFrame* a = addPage("a");
    addPage("b");
    place(a->operateView(), {10, 10, 60, 60});
    model.running = true;
    // While the model runs, the close is turned down before any question is put, so the counter
    // stays at 0 and both pages remain.
    EXPECT_FALSE(a->close());
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(model.pages.size(), 2u);
    model.running = false;
    // DeleteAllPages bypasses the confirmation that close() asks for, and the component placed on
    // the first page goes with it.
    DeleteAllPages(context);
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(model.pages.empty());
    EXPECT_EQ(model.LiveCount(), 0);
}

TEST_F(FrameTest, ACloseSentToTheFrameWindowClosesThePage) {
    CChildFrame* frame = addPage("a");
    // SendMessage returns after the message has been handled, so the result can be checked at
    // once. The close takes the same asking route as close() and puts one question.
    orv::win::SendMessage(frame->frameWindow(), orv::win::WM_CLOSE);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(model.pages.empty());
}

TEST_F(FrameTest, TwoShownPagesTakeTwoTabsInAShownArea) {
    QMdiArea area;
    // QMdiArea has a tab bar only in tabbed mode, and the search for a QTabBar child below depends
    // on it.
    area.setViewMode(QMdiArea::TabbedView);
    area.resize(800, 600);
    area.show();
    context.area = &area;
    ASSERT_GE(AddPageFrame(context, "first"), 0);
    ASSERT_GE(AddPageFrame(context, "second"), 0);
    ASSERT_GE(AddPageFrame(context, "third"), 0);
    auto* tabs = area.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tabs->isTabVisible(i)) << i;
    // The area is a local object and context outlives it. The pages are deleted first and the
    // pointer cleared next, so nothing in context refers to the area after it ends.
    DeleteAllPages(context);
    context.area = nullptr;
}

TEST_F(FrameTest, AHiddenPageHasNoTabUntilShown) {
    QMdiArea area;
    area.setViewMode(QMdiArea::TabbedView);
    area.resize(800, 600);
    area.show();
    context.area = &area;
    const int shown = AddPageFrame(context, "shown");
    // The hidden page still takes a place in the tab bar, so the count is 2 and its tab has index
    // 1; that tab is just not visible.
    const int hidden = AddPageFrame(context, "hidden", false);
    ASSERT_GE(shown, 0);
    ASSERT_GE(hidden, 0);
    auto* tabs = area.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_FALSE(tabs->isTabVisible(1));
    // Showing the frame is enough to bring its tab back, with no separate call on the tab bar.
    PageFrame(model, hidden)->show();
    EXPECT_TRUE(tabs->isTabVisible(1));
    DeleteAllPages(context);
    context.area = nullptr;
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

TEST(PageAreaTest, PagesLiveInTheAreaAndGoWithIt) {
    CCommon model;
    auto* area = new QMdiArea;
    area->setViewMode(QMdiArea::TabbedView);
    {
        // The inner scope ends the PageArea while the model and the QMdiArea are still alive, so
        // both can be inspected afterwards.
        PageArea pages(model, area);
        int asked = 0;
        // The comma expression counts the question and answers yes.
        pages.context().confirm = [&](const std::string&) { return ++asked, true; };
        const int first = pages.AddPage("Первая");
        const int second = pages.AddPage("Вторая");
        ASSERT_EQ(first, 0);
        ASSERT_EQ(second, 1);
        EXPECT_EQ(area->subWindowList().size(), 2);
        EXPECT_EQ(pages.frame(1)->mdiArea(), area);
        // An index past the last page gives null, here 2 with two pages present.
        EXPECT_EQ(pages.frame(2), nullptr);
        // Ending the area takes every page without a question.
        (void)asked;
    }
    EXPECT_TRUE(model.pages.empty());
    EXPECT_TRUE(area->subWindowList().isEmpty());
    // Ending the PageArea takes the pages but leaves the QMdiArea, which the test created and
    // deletes itself.
    delete area;
}

}  // namespace
}  // namespace pagetest
