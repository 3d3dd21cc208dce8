// Text, visibility, geometry, z-order, re-parenting and the backing widget.

#include "platform/win/paint.h"
#include "platform/win/tests/probe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace orv::win::test {
namespace {

// Puts windows through create, setText, showWindow, setWindowPos, setParent and attachWidget, and
// checks the resulting state together with the messages each change sends. Probe logs its
// deliveries, and the helper here reduces such a log to message numbers so that a whole sequence
// compares in one expression. Small Window subclasses with message maps alter or refuse a change
// from inside a handler. The widget cases check that text, geometry, visibility and stacking reach
// the Qt widgets, that deferred widgets are made on demand, and that repaints go to a ChildPainter
// while one is set.
std::vector<UINT> messagesOf(const std::vector<Delivery>& log) {
  std::vector<UINT> out;
  for (const Delivery& d : log) out.push_back(d.message);
  return out;
}

TEST(Text, SetTextGoesThroughWmSetText) {
  Probe w;
  ASSERT_TRUE(w.create(0, {}, 0, "old"));
  w.setText("Частота, Гц");
  // The Cyrillic text must survive the round trip unchanged. The single WM_SETTEXT in the log
  // belongs to setText, so the text given to create is stored without that message.
  EXPECT_EQ(w.text(), "Частота, Гц");
  ASSERT_EQ(w.received(WM_SETTEXT).size(), 1u);
}

// Keeps its text: answers WM_SETTEXT without the default handling.
class FixedText : public Window {
  ORV_DECLARE_MESSAGE_MAP()

 private:
  LRESULT onSetText(WPARAM, LPARAM) { return 0; }
};

ORV_BEGIN_MESSAGE_MAP(FixedText, Window)
  ORV_ON_MESSAGE(WM_SETTEXT, &FixedText::onSetText)
ORV_END_MESSAGE_MAP()

TEST(Text, AHandlerThatSkipsTheDefaultKeepsTheOldText) {
  FixedText w;
  // The initial text sticks even though this class ignores WM_SETTEXT, because creation does not
  // store it through that message.
  ASSERT_TRUE(w.create(0, {}, 0, "fixed"));
  w.setText("new");
  EXPECT_EQ(w.text(), "fixed");
}

TEST(Visibility, ShowSendsWmShowWindowThenAPositionChange) {
  Probe w;
  ASSERT_TRUE(w.create(0, {}, 0));
  EXPECT_FALSE(w.isVisible());
  // The result is the visibility before the call, not success: false here because the window was
  // hidden, and true for the two calls further down.
  EXPECT_FALSE(w.showWindow(true));
  EXPECT_TRUE(w.isVisible());
  // WM_WINDOWPOSCHANGING comes after WM_SHOWWINDOW, so a handler can still change the outcome at
  // the last moment. The repeated show below must leave the log at these three entries.
  EXPECT_EQ(messagesOf(w.log()), (std::vector<UINT>{WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING}));
  EXPECT_EQ(w.received(WM_SHOWWINDOW)[0].wParam, 1u);
  EXPECT_TRUE(w.showWindow(true)) << "no change, no messages";
  EXPECT_EQ(w.log().size(), 3u);
  EXPECT_TRUE(w.showWindow(false));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.received(WM_SHOWWINDOW)[1].wParam, 0u);
}

// Withdraws SWP_SHOWWINDOW from every position change, as a control on a
// design page does: the window never shows itself.
class StaysHidden : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  int changes = 0;

 private:
  // lParam points to the caller's WindowPos, which is read again after the handler returns, so
  // editing it in place changes what happens. The mask clears one flag; position and size pass
  // through untouched.
  LRESULT onPosChanging(WPARAM, LPARAM lParam) {
    ++changes;
    reinterpret_cast<WindowPos*>(lParam)->flags &= ~SWP_SHOWWINDOW;
    return 0;
  }
};

ORV_BEGIN_MESSAGE_MAP(StaysHidden, Window)
  ORV_ON_MESSAGE(WM_WINDOWPOSCHANGING, &StaysHidden::onPosChanging)
ORV_END_MESSAGE_MAP()

TEST(Visibility, APositionChangingHandlerCanWithdrawTheShow) {
  StaysHidden w;
  ASSERT_TRUE(w.create(0, {}, 0));
  w.showWindow(true);
  EXPECT_FALSE(w.isVisible());
  // One call asks for a new rectangle and for a show. Only the show is withdrawn, so the rectangle
  // still becomes 0, 0, 10, 10. SWP_NOZORDER makes the HWND_TOP argument irrelevant.
  w.setWindowPos(HWND_TOP, 0, 0, 10, 10, SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.rect(), (Rect{0, 0, 10, 10}));
  // One position change from showWindow and one from setWindowPos.
  EXPECT_EQ(w.changes, 2);
}

// Keeps its width at most 50 while it is being sized.
class NarrowOnly : public Probe {
  ORV_DECLARE_MESSAGE_MAP()

 private:
  // cx is a width, not a right edge, so the cap moves the right edge and leaves the left one
  // alone. A request for {-5, -7, 95, 33} has width 100; it is cut to 50 and the window ends at
  // right edge 45. Other messages still reach Probe's log.
  LRESULT onPosChanging(WPARAM, LPARAM lParam) {
    auto* pos = reinterpret_cast<WindowPos*>(lParam);
    pos->cx = std::min(pos->cx, 50);
    return 0;
  }
};

ORV_BEGIN_MESSAGE_MAP(NarrowOnly, Probe)
  ORV_ON_MESSAGE(WM_WINDOWPOSCHANGING, &NarrowOnly::onPosChanging)
ORV_END_MESSAGE_MAP()

TEST(Geometry, MoveAndSizeSendWhatReallyChanged) {
  NarrowOnly w;
  ASSERT_TRUE(w.create(0, {10, 10, 40, 40}, 0));

  // The cases run in order on one window, so each starts from the result before it. The first
  // repeats the creation rectangle. The second shifts the 30 by 30 window without resizing it. The
  // third keeps the corner at -5, -7 and grows to 50 by 40. The fourth changes both corner and
  // size.
  struct Case {
    Rect asked;
    Rect result;
    bool moved;
    bool sized;
  } cases[] = {
      {{10, 10, 40, 40}, {10, 10, 40, 40}, false, false},
      {{-5, -7, 25, 23}, {-5, -7, 25, 23}, true, false},
      {{-5, -7, 95, 33}, {-5, -7, 45, 33}, false, true},  // width held to 50
      {{0, 0, 20, 20}, {0, 0, 20, 20}, true, true},
  };
  for (const Case& c : cases) {
    // Counted before the move, so messages from creation and earlier cases do not blur what this
    // case sent.
    const std::size_t moves = w.received(WM_MOVE).size();
    const std::size_t sizes = w.received(WM_SIZE).size();
    ASSERT_TRUE(w.moveWindow(c.asked));
    EXPECT_EQ(w.rect(), c.result);
    ASSERT_EQ(w.received(WM_MOVE).size(), moves + (c.moved ? 1 : 0));
    ASSERT_EQ(w.received(WM_SIZE).size(), sizes + (c.sized ? 1 : 0));
    if (c.moved) {
      const LPARAM l = w.received(WM_MOVE).back().lParam;
      // The position is packed into two 16-bit halves and has to be read back signed: GET_X_LPARAM
      // gives -5 for the second case, where LOWORD would give 65531.
      EXPECT_EQ(GET_X_LPARAM(l), c.result.left);
      EXPECT_EQ(GET_Y_LPARAM(l), c.result.top);
    }
    if (c.sized) {
      const Delivery d = w.received(WM_SIZE).back();
      EXPECT_EQ(d.wParam, SIZE_RESTORED);
      // A size is not negative, so the unsigned halves are right here. The third case reads 50 and
      // 40, the width after the handler's cap and not the 100 asked for.
      EXPECT_EQ(LOWORD(d.lParam), c.result.width());
      EXPECT_EQ(HIWORD(d.lParam), c.result.height());
    }
  }
}

TEST(ZOrder, NewChildrenGoOnTopAndCanBeRestacked) {
  Probe page, a, b, c;
  ASSERT_TRUE(page.create(0, {}, 0));
  ASSERT_TRUE(a.create(page.handle(), {}, 1));
  ASSERT_TRUE(b.create(page.handle(), {}, 2));
  ASSERT_TRUE(c.create(page.handle(), {}, 3));
  const HWND ha = a.handle(), hb = b.handle(), hc = c.handle();
  // children() lists the topmost window first, so the last one created leads.
  EXPECT_EQ(page.children(), (std::vector<HWND>{hc, hb, ha}));

  a.bringToTop();
  EXPECT_EQ(page.children(), (std::vector<HWND>{ha, hc, hb}));
  // The zeros are placeholders: SWP_NOMOVE and SWP_NOSIZE make the call ignore them, and only the
  // stacking changes.
  a.setWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(page.children(), (std::vector<HWND>{hc, hb, ha}));
  // A handle in the first argument names the window to go directly beneath. Placing c under b
  // turns c, b, a into b, c, a.
  c.setWindowPos(hb, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(page.children(), (std::vector<HWND>{hb, hc, ha}));
  a.setWindowPos(HWND_TOP, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(page.children(), (std::vector<HWND>{hb, hc, ha})) << "SWP_NOZORDER keeps the order";
  c.destroy();
  EXPECT_EQ(page.children(), (std::vector<HWND>{hb, ha}));
}

TEST(Parent, SetParentMovesTheWindowAndRefusesLoops) {
  Probe one, two, child, grandChild;
  ASSERT_TRUE(one.create(0, {}, 0));
  ASSERT_TRUE(two.create(0, {}, 0));
  ASSERT_TRUE(child.create(one.handle(), {}, 1));
  ASSERT_TRUE(grandChild.create(child.handle(), {}, 2));

  // The child keeps its own subtree while it moves: grandChild stays under it, which the loop
  // check and the final destroy below both depend on.
  ASSERT_TRUE(child.setParent(two.handle()));
  EXPECT_EQ(GetParent(child.handle()), two.handle());
  EXPECT_TRUE(one.children().empty());
  EXPECT_EQ(two.children(), (std::vector<HWND>{child.handle()}));

  // A window may go neither under itself nor under its own descendant, since the chain of parents
  // would then never end.
  EXPECT_FALSE(child.setParent(child.handle()));
  EXPECT_FALSE(child.setParent(grandChild.handle()));
  // Copied first because destroy resets the object's handle to 0, and the refusal has to be tested
  // with a handle that once named a window.
  const HWND gone = one.handle();
  one.destroy();
  EXPECT_FALSE(child.setParent(gone));
  EXPECT_EQ(GetParent(child.handle()), two.handle());

  // Destroying the new parent takes the moved child along.
  const HWND hc = child.handle(), hg = grandChild.handle();
  two.destroy();
  EXPECT_FALSE(IsWindow(hc));
  EXPECT_FALSE(IsWindow(hg));
}

TEST(Widget, AttributesAreMirroredOntoTheBackingWidget) {
  Window page;
  ASSERT_TRUE(page.create(0, {0, 0, 400, 300}, 0));
  // The page gets its widget before the children get theirs, so theirs are placed on it when
  // attached. The window takes ownership: destroying it deletes the widget.
  page.attachWidget(new QWidget);
  Window label, other;
  ASSERT_TRUE(label.create(page.handle(), {10, 20, 110, 50}, 1, "Канал 1"));
  ASSERT_TRUE(other.create(page.handle(), {0, 0, 10, 10}, 2));
  auto* qlabel = new QLabel;
  label.attachWidget(qlabel);
  other.attachWidget(new QWidget);

  EXPECT_EQ(qlabel->parentWidget(), page.widget());
  // Rect holds edges while QRect takes width and height, so {10, 20, 110, 50} becomes 100 by 30 at
  // 10, 20.
  EXPECT_EQ(qlabel->geometry(), QRect(10, 20, 100, 30));
  EXPECT_EQ(qlabel->text(), QString("Канал 1"));
  EXPECT_TRUE(qlabel->isHidden());

  // Qt reports a child widget as visible only when its ancestors are shown too, so the page has to
  // be shown for the isVisible check below to hold.
  page.showWindow(true);
  label.showWindow(true);
  label.setText("Канал 2");
  label.moveWindow({5, 6, 55, 26});
  EXPECT_FALSE(qlabel->isHidden());
  EXPECT_TRUE(qlabel->isVisible());
  EXPECT_EQ(qlabel->text(), QString("Канал 2"));
  EXPECT_EQ(qlabel->geometry(), QRect(5, 6, 50, 20));

  // Stacking follows the z-order (Qt lists child widgets bottom first).
  Window third;
  ASSERT_TRUE(third.create(page.handle(), {}, 3));
  third.attachWidget(new QWidget);
  // page.children() runs top to bottom and Qt's list bottom to top, so each widget is inserted at
  // the front to reverse the order. This needs a widget on every child window and no other child
  // objects on the page's widget. At first the windows are third, other, label and the widgets
  // label, other, third.
  auto stackMatches = [&] {
    std::vector<QObject*> expected;
    for (HWND h : page.children()) expected.insert(expected.begin(), FromHandle(h)->widget());
    const QObjectList actual = page.widget()->children();
    return std::vector<QObject*>(actual.begin(), actual.end()) == expected;
  };
  EXPECT_TRUE(stackMatches());
  label.bringToTop();
  EXPECT_TRUE(stackMatches());
  label.setWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(stackMatches());
  // The label is already at the bottom, so placing third beneath it makes third the lowest, and
  // its widget the first in Qt's list.
  third.setWindowPos(label.handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(stackMatches());
  EXPECT_EQ(page.widget()->children().first(), third.widget());

  // Headless parent first, widget later: the child's widget moves onto it.
  Window late, lateChild;
  ASSERT_TRUE(late.create(0, {}, 0));
  ASSERT_TRUE(lateChild.create(late.handle(), {}, 1));
  lateChild.attachWidget(new QWidget);
  EXPECT_EQ(lateChild.widget()->parentWidget(), nullptr);
  late.attachWidget(new QWidget);
  EXPECT_EQ(lateChild.widget()->parentWidget(), late.widget());

  // QPointer turns null when its object is deleted, so the deletions can be checked without
  // touching the raw qlabel pointer, which dangles after destroy.
  QPointer<QWidget> pageWidget = page.widget();
  QPointer<QLabel> guard = qlabel;
  page.destroy();
  EXPECT_TRUE(guard.isNull()) << "destroying a window deletes its widget";
  EXPECT_TRUE(pageWidget.isNull());
  // The label object outlives its window and must answer null, not the deleted widget.
  EXPECT_EQ(label.widget(), nullptr);
}

// Makes its widget only when asked to, on its parent's widget, and counts.
class Deferred : public Window {
 public:
  int made = 0;

 protected:
  // Asking the parent through widget() makes a parent's own deferred widget first, so a chain is
  // built from the top down. Without a parent widget nothing is made or counted, and the request
  // stays open for a later try.
  void makeWidget() override {
    Window* p = FromHandle(parent());
    if (!p || !p->widget()) return;
    ++made;
    attachWidget(new QWidget(p->widget()));
  }
};

TEST(Widget, ADeferredWidgetIsMadeWhenTheWindowIsShownOrItsWidgetAskedForAndNeverOtherwise) {
  Window page;
  ASSERT_TRUE(page.create(0, {0, 0, 400, 300}, 0));
  page.attachWidget(new QWidget);

  // Never shown, never asked: no widget, not even when it is moved, repainted or destroyed.
  Deferred hidden;
  ASSERT_TRUE(hidden.create(page.handle(), {0, 0, 10, 10}, 1));
  hidden.deferWidget();
  hidden.moveWindow({1, 1, 11, 11});
  InvalidateWindow(hidden);
  // existingWidget() only looks. widget() would make the widget and spoil the check.
  EXPECT_EQ(hidden.existingWidget(), nullptr);
  hidden.destroy();
  EXPECT_EQ(hidden.made, 0);

  // Shown: made once, on the parent's widget, with the window's place.
  Deferred shown;
  ASSERT_TRUE(shown.create(page.handle(), {10, 20, 110, 50}, 2, "Канал"));
  shown.deferWidget();
  shown.showWindow(true);
  ASSERT_NE(shown.existingWidget(), nullptr);
  EXPECT_EQ(shown.existingWidget()->parentWidget(), page.widget());
  EXPECT_EQ(shown.existingWidget()->geometry(), QRect(10, 20, 100, 30));
  EXPECT_FALSE(shown.existingWidget()->isHidden());
  shown.showWindow(false);
  // The second show must find the widget from the first one, so made stays at 1.
  shown.showWindow(true);
  EXPECT_EQ(shown.made, 1);

  // Asked for while hidden: made then, and hidden.
  Deferred asked;
  ASSERT_TRUE(asked.create(page.handle(), {0, 0, 5, 5}, 3));
  asked.deferWidget();
  ASSERT_NE(asked.widget(), nullptr);
  EXPECT_TRUE(asked.widget()->isHidden());
  EXPECT_EQ(asked.made, 1);

  // A child shown while its parent still waits for its own widget makes
  // the parent's first, and sits on it.
  Deferred parent, child;
  ASSERT_TRUE(parent.create(page.handle(), {0, 0, 50, 50}, 4));
  parent.deferWidget();
  ASSERT_TRUE(child.create(parent.handle(), {1, 2, 11, 12}, 5));
  child.deferWidget();
  // Only the child is shown. Its makeWidget asks the parent for a widget, which runs the parent's
  // makeWidget once, although the parent itself stays hidden.
  child.showWindow(true);
  ASSERT_NE(child.existingWidget(), nullptr);
  EXPECT_EQ(parent.made, 1);
  EXPECT_EQ(child.existingWidget()->parentWidget(), parent.existingWidget());

  // A shown child of a headless window gets its widget when the window gets one.
  Window headless;
  ASSERT_TRUE(headless.create(0, {}, 0));
  Deferred late;
  ASSERT_TRUE(late.create(headless.handle(), {}, 1));
  late.deferWidget();
  // The parent has no widget yet, so makeWidget returns without making one. Attaching a widget to
  // the parent below completes the pending request without another show.
  late.showWindow(true);
  EXPECT_EQ(late.widget(), nullptr);
  headless.attachWidget(new QWidget);
  ASSERT_NE(late.existingWidget(), nullptr);
  EXPECT_EQ(late.existingWidget()->parentWidget(), headless.widget());
  EXPECT_EQ(late.made, 1);
}

// A parent widget that collects the repaints of the children it draws.
class Collector : public QWidget, public ChildPainter {
 public:
  // Calls are kept as they come, repeats included, so the size shows how many requests were
  // forwarded.
  std::vector<QWidget*> asked;
  void repaintChild(QWidget* child) override { asked.push_back(child); }
};

TEST(Widget, AWindowItsParentDrawsAsksTheParentForItsRepaints) {
  Window page;
  ASSERT_TRUE(page.create(0, {0, 0, 200, 100}, 0));
  auto* collector = new Collector;
  page.attachWidget(collector);
  Window child;
  ASSERT_TRUE(child.create(page.handle(), {10, 10, 70, 40}, 1));
  child.attachWidget(new QWidget);
  page.showWindow(true);
  child.showWindow(true);
  ASSERT_TRUE(child.widget()->isVisible());

  EXPECT_EQ(DrawnBy(child), nullptr);
  SetDrawnByParent(child, collector);
  EXPECT_EQ(DrawnBy(child), collector);
  // With updates disabled Qt does not paint the widget, yet it stays visible and keeps taking
  // input.
  EXPECT_FALSE(child.widget()->updatesEnabled()) << "no paint of its own";
  InvalidateWindow(child);
  InvalidateWindow(child);
  // Both requests arrive: InvalidateWindow passes each one on, and joining them is the painter's
  // work.
  EXPECT_EQ(collector->asked, (std::vector<QWidget*>{child.widget(), child.widget()}));

  // Hidden, nothing to repaint.
  child.showWindow(false);
  InvalidateWindow(child);
  EXPECT_EQ(collector->asked.size(), 2u);
  child.showWindow(true);

  // Painting itself again.
  SetDrawnByParent(child, nullptr);
  EXPECT_EQ(DrawnBy(child), nullptr);
  EXPECT_TRUE(child.widget()->updatesEnabled());
  InvalidateWindow(child);
  EXPECT_EQ(collector->asked.size(), 2u);

  // A new widget paints itself.
  SetDrawnByParent(child, collector);
  // The painter belongs to the widget and not to the window, so replacing the widget drops it and
  // the painter must be set again if it is still wanted.
  child.attachWidget(new QWidget);
  EXPECT_EQ(DrawnBy(child), nullptr);
  InvalidateWindow(child);
  EXPECT_EQ(collector->asked.size(), 2u);

  // A window without a widget has nothing to draw.
  Window headless;
  ASSERT_TRUE(headless.create(page.handle(), {}, 2));
  // Without a widget the call leaves no trace, so DrawnBy stays null and the invalidation below
  // reaches nobody.
  SetDrawnByParent(headless, collector);
  EXPECT_EQ(DrawnBy(headless), nullptr);
  InvalidateWindow(headless);
  EXPECT_EQ(collector->asked.size(), 2u);
}

}  // namespace
}  // namespace orv::win::test
