// Handles, the window tree, creation and destruction.

#include "platform/win/tests/probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

namespace orv::win::test {
namespace {

// Follows a handle from creation to destruction: how it is handed out, what it answers while the
// window lives, and what the queries answer afterwards. Windows form a tree through the parent
// handle given to create, and destroying one takes its subtree along, with WM_DESTROY sent on the
// way down and WM_NCDESTROY on the way up. Several classes here act from inside those messages, by
// refusing creation, deleting themselves or destroying their parent. Since destroy resets the
// object's handle to 0, the tests copy a handle first when they want to query it later.
TEST(Handles, AreNonZeroUniqueAndNeverReused) {
  std::set<HWND> seen;
  // The objects stay here to the end. Each round destroys the even positions, so of the 300
  // windows created 150 are still alive when the handles are checked.
  std::vector<std::unique_ptr<Probe>> live;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100; ++i) {
      auto w = std::make_unique<Probe>();
      ASSERT_TRUE(w->create(0, {}, i));
      EXPECT_GE(w->handle(), 0x10000u);
      EXPECT_TRUE(seen.insert(w->handle()).second) << "handle " << w->handle() << " handed out twice";
      live.push_back(std::move(w));
    }
    // Destroy every other window; the next round must not get their handles back.
    for (std::size_t i = 0; i < live.size(); i += 2) live[i]->destroy();
  }
  for (HWND h : seen) {
    Window* w = FromHandle(h);
    // Both queries must agree for live and dead handles alike, and a live one must lead to the
    // window that reports that same handle.
    EXPECT_EQ(w != nullptr, IsWindow(h));
    if (w) {
      EXPECT_EQ(w->handle(), h);
    }
  }
}

TEST(Handles, DestroyedHandleStaysDeadForEveryQuery) {
  Probe parent;
  ASSERT_TRUE(parent.create(0, {}, 0));
  Probe w;
  ASSERT_TRUE(w.create(parent.handle(), {}, 5));
  // Kept because w.handle() is 0 after destroy, and the checks are about the old number.
  const HWND h = w.handle();
  ASSERT_TRUE(w.destroy());

  EXPECT_EQ(w.handle(), 0u);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FromHandle(h), nullptr);
  EXPECT_EQ(GetParent(h), 0u);
  EXPECT_EQ(GetDlgCtrlID(h), 0);
  EXPECT_EQ(GetDlgItem(parent.handle(), 5), 0u);
  EXPECT_TRUE(parent.children().empty());
  // The log object outlives the window, so an unchanged length proves that the send below reached
  // no handler.
  const std::size_t before = w.log().size();
  EXPECT_EQ(SendMessage(h, WM_USER, 1, 2), 0);
  EXPECT_FALSE(PostMessage(h, WM_USER, 1, 2));
  EXPECT_FALSE(SetTimer(h, 1, 100));
  EXPECT_EQ(w.log().size(), before);
  // A second destroy finds no window and answers false.
  EXPECT_FALSE(w.destroy());
  EXPECT_FALSE(IsWindow(0));
}

TEST(Handles, ParentGrandParentAndControlIdAreRecoverable) {
  Probe frame, page, gauge, label;
  ASSERT_TRUE(frame.create(0, {0, 0, 800, 600}, 0));
  ASSERT_TRUE(page.create(frame.handle(), {0, 0, 800, 600}, 7));
  ASSERT_TRUE(gauge.create(page.handle(), {10, 10, 60, 40}, 34001));
  ASSERT_TRUE(label.create(page.handle(), {10, 50, 60, 70}, 34002));

  EXPECT_EQ(GetParent(gauge.handle()), page.handle());
  EXPECT_EQ(GetParent(GetParent(gauge.handle())), frame.handle());
  EXPECT_EQ(GetParent(frame.handle()), 0u);
  EXPECT_EQ(GetDlgCtrlID(page.handle()), 7);
  EXPECT_EQ(GetDlgCtrlID(gauge.handle()), 34001);
  EXPECT_EQ(GetDlgItem(page.handle(), 34002), label.handle());
  EXPECT_EQ(GetDlgItem(page.handle(), 34003), 0u);
  EXPECT_EQ(GetDlgItem(frame.handle(), 34001), 0u) << "only direct children are searched";

  // The same answers from a worker thread.
  HWND grandParent = 0;
  int id = 0;
  bool alive = false;
  // The worker only reads the tree, and the UI thread stays in join meanwhile, so nothing is
  // destroyed under it. The plain result variables are read after the join, which makes the
  // worker's writes visible.
  std::thread worker([&] {
    grandParent = GetParent(GetParent(label.handle()));
    id = GetDlgCtrlID(label.handle());
    alive = IsWindow(label.handle());
  });
  worker.join();
  EXPECT_EQ(grandParent, frame.handle());
  EXPECT_EQ(id, 34002);
  EXPECT_TRUE(alive);
}

TEST(Handles, CreateFailsUnderAParentThatIsNoWindow) {
  Probe dead;
  ASSERT_TRUE(dead.create(0, {}, 0));
  const HWND h = dead.handle();
  dead.destroy();
  Probe orphan;
  // Two kinds of bad parent: a handle whose window has gone, and a number that names no window.
  // Both are refused before any message is sent.
  EXPECT_FALSE(orphan.create(h, {}, 1));
  EXPECT_FALSE(orphan.create(0x7FFFFFFF, {}, 1));
  EXPECT_EQ(orphan.handle(), 0u);
  EXPECT_TRUE(orphan.log().empty()) << "no WM_CREATE for a creation refused up front";
}

// A control whose WM_CREATE handler answers what the test asks, after making
// a child window of its own.
class Refuser : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  explicit Refuser(LRESULT answer) : answer_(answer) {}
  // Destroyed here while this class's members still exist: WM_DESTROY runs onDestroy, which writes
  // to destroys, and the window of inner is a child that goes down with it. In the base destructor
  // those members would already be gone.
  ~Refuser() override { destroy(); }
  LRESULT answer_;
  HWND seenHandle = 0;
  CreateParams seen;
  Probe inner;
  int destroys = 0;

 private:
  // Runs inside create, when the handle already works, so a child can be made under it. The
  // parameters are copied because the pointer is only relied on during the message. The returned
  // value decides whether create succeeds.
  LRESULT onCreate(WPARAM, LPARAM lParam) {
    seenHandle = handle();
    seen = *reinterpret_cast<const CreateParams*>(lParam);
    inner.create(handle(), {0, 0, 5, 5}, 1);
    return answer_;
  }
  LRESULT onDestroy(WPARAM, LPARAM) {
    ++destroys;
    return 0;
  }
};

ORV_BEGIN_MESSAGE_MAP(Refuser, Window)
  ORV_ON_MESSAGE(WM_CREATE, &Refuser::onCreate)
  ORV_ON_MESSAGE(WM_DESTROY, &Refuser::onDestroy)
ORV_END_MESSAGE_MAP()

TEST(Handles, TheMainWindowIsTheOneNamedWhileItLives) {
  // The main window is shared by the whole process, so this expects that no earlier test left one
  // set.
  EXPECT_EQ(MainWindow(), 0u);
  auto frame = std::make_unique<Probe>();
  ASSERT_TRUE(frame->create(0, {}, 0));
  SetMainWindow(frame->handle());
  EXPECT_EQ(MainWindow(), frame->handle());
  const HWND was = frame->handle();
  frame.reset();
  EXPECT_EQ(MainWindow(), 0u) << "a destroyed window is the main window no more";
  EXPECT_FALSE(IsWindow(was));
  // Leaves the shared setting empty for the tests that follow.
  SetMainWindow(0);
}

TEST(Create, HandlerAnsweringMinusOneFailsTheCreation) {
  Probe page;
  ASSERT_TRUE(page.create(0, {}, 0));
  Refuser control(-1);
  EXPECT_FALSE(control.create(page.handle(), {1, 2, 3, 4}, 9, "x"));
  EXPECT_EQ(control.handle(), 0u);
  ASSERT_NE(control.seenHandle, 0u) << "WM_CREATE runs with the handle already allocated";
  EXPECT_FALSE(IsWindow(control.seenHandle));
  // The inner window's handle is 0 by now, so its old number is taken from the WM_CREATE entry in
  // its log.
  EXPECT_FALSE(IsWindow(control.inner.received(WM_CREATE).at(0).hwnd)) << "its child went with it";
  // A creation refused by the handler is undone like an ordinary destruction, so WM_DESTROY still
  // arrives, once.
  EXPECT_EQ(control.destroys, 1);
  EXPECT_TRUE(page.children().empty());

  // The object can try again and gets a fresh handle.
  const HWND released = control.seenHandle;
  // With answer 0 the same object succeeds, and its handler creates the inner window anew, which
  // works because the first one is gone.
  control.answer_ = 0;
  ASSERT_TRUE(control.create(page.handle(), {}, 9));
  EXPECT_GT(control.handle(), released) << "a fresh handle, not the released one";
}

TEST(Create, CreateParamsCarryWhatTheCreatorGave) {
  Probe page;
  ASSERT_TRUE(page.create(0, {}, 0));
  int cookie = 0;
  Refuser control(0);
  ASSERT_TRUE(control.create(page.handle(), {10, 20, 110, 70}, 34010, "Вольтметр", &cookie));
  EXPECT_EQ(control.seen.parent, page.handle());
  EXPECT_EQ(control.seen.controlId, 34010);
  EXPECT_EQ(control.seen.rect, (Rect{10, 20, 110, 70}));
  EXPECT_EQ(control.seen.text, "Вольтметр");
  // Only the address counts: the pointer comes through to the handler unchanged.
  EXPECT_EQ(control.seen.createParams, &cookie);
  EXPECT_EQ(control.text(), "Вольтметр");
  EXPECT_EQ(control.rect().width(), 100);
  EXPECT_FALSE(control.isVisible());
  // Refused because this object still has its window. After the failed creation in the test above,
  // the same object could create again.
  EXPECT_FALSE(control.create(0, {}, 1)) << "one window per object";
}

TEST(Destroy, ParentSeesItsChildrenInWmDestroyAndIsGoneLast) {
  std::vector<Delivery> log;
  // All four windows write to one log, which is the only way to see the order between them. The
  // log is declared first, so it is destroyed last and outlives the probes that point to it.
  Probe parent(&log), a(&log), b(&log), grandChild(&log);
  ASSERT_TRUE(parent.create(0, {}, 0));
  ASSERT_TRUE(a.create(parent.handle(), {}, 1));
  ASSERT_TRUE(b.create(parent.handle(), {}, 2));
  ASSERT_TRUE(grandChild.create(a.handle(), {}, 3));
  const HWND p = parent.handle(), ha = a.handle(), hb = b.handle(), hg = grandChild.handle();

  // Drops the creation messages so that the comparison starts at the destroy.
  log.clear();
  ASSERT_TRUE(parent.destroy());

  // Each window gets WM_DESTROY before its children are taken down and WM_NCDESTROY after them.
  // The two messages of hg therefore lie between those of ha, and everything lies between the two
  // of p.
  std::vector<std::pair<HWND, UINT>> order;
  for (const Delivery& d : log) order.emplace_back(d.hwnd, d.message);
  // b is on top of a (created later), so it goes first.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {p, WM_DESTROY},  {hb, WM_DESTROY}, {hb, WM_NCDESTROY}, {ha, WM_DESTROY},
      {hg, WM_DESTROY}, {hg, WM_NCDESTROY}, {ha, WM_NCDESTROY}, {p, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {p, ha, hb, hg}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(a.handle(), 0u);
  EXPECT_EQ(grandChild.handle(), 0u);
}

class ChildCounter : public Probe {
 public:
  std::size_t childrenAtDestroy = 0;
  bool childAliveAtDestroy = false;
  LRESULT defaultHandler(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) {
      // Counted before the message is passed on. The emptiness test in the next line must come
      // first, since front() on an empty list is undefined.
      childrenAtDestroy = children().size();
      childAliveAtDestroy = !children().empty() && IsWindow(children().front());
    }
    return Probe::defaultHandler(message, wParam, lParam);
  }
};

TEST(Destroy, ChildrenAreAliveDuringTheParentsWmDestroy) {
  ChildCounter parent;
  Probe child;
  ASSERT_TRUE(parent.create(0, {}, 0));
  ASSERT_TRUE(child.create(parent.handle(), {}, 1));
  parent.destroy();
  EXPECT_EQ(parent.childrenAtDestroy, 1u);
  EXPECT_TRUE(parent.childAliveAtDestroy);
}

TEST(Destroy, DeletingTheObjectDestroysItsWindow) {
  HWND h = 0;
  {
    Probe w;
    ASSERT_TRUE(w.create(0, {}, 0));
    h = w.handle();
  }
  EXPECT_FALSE(IsWindow(h));
  // A plain Window with no derived destructor goes as well.
  auto plain = std::make_unique<Window>();
  // Here the base destructor has to do the work, as no derived class calls destroy.
  ASSERT_TRUE(plain->create(0, {}, 0));
  h = plain->handle();
  plain.reset();
  EXPECT_FALSE(IsWindow(h));
}

TEST(Destroy, WmCloseDestroysByDefault) {
  Probe w;
  ASSERT_TRUE(w.create(0, {}, 0));
  const HWND h = w.handle();
  // Posting only queues the close, so the window must still exist until the queue is run.
  ASSERT_TRUE(PostMessage(h, WM_CLOSE));
  EXPECT_TRUE(IsWindow(h));
  processPostedMessages();
  EXPECT_FALSE(IsWindow(h));
}

// A window that owns itself and deletes itself when its window is gone.
class SelfOwned : public Window {
 public:
  explicit SelfOwned(bool* deleted) : deleted_(deleted) {}
  // Writes through the pointer on destruction, so the flag must outlive the object.
  ~SelfOwned() override { *deleted_ = true; }

 protected:
  // Deleting here is allowed because the window is finished with the object by then. No member may
  // be touched after the delete.
  void postNcDestroy() override { delete this; }

 private:
  bool* deleted_;
};

TEST(Destroy, PostNcDestroyMayDeleteTheObject) {
  bool deleted = false;
  auto* w = new SelfOwned(&deleted);
  ASSERT_TRUE(w->create(0, {}, 0));
  const HWND h = w->handle();
  // A sent message is handled before the call returns, so the object is already deleted on the
  // next line. From here on only the copied handle may be used, not w.
  SendMessage(h, WM_CLOSE);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(h));
}

class DestroysParentOnDestroy : public Probe {
 public:
  LRESULT defaultHandler(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) {
      // Re-enters destruction: the parent starts to go down while this child is still handling its
      // own WM_DESTROY.
      if (Window* p = FromHandle(parent())) p->destroy();
    }
    return Probe::defaultHandler(message, wParam, lParam);
  }
};

TEST(Destroy, ReentrantDestroyFromAHandlerIsSafe) {
  Probe grand;
  ASSERT_TRUE(grand.create(0, {}, 0));
  Probe parent;
  ASSERT_TRUE(parent.create(grand.handle(), {}, 0));
  DestroysParentOnDestroy child;
  ASSERT_TRUE(child.create(parent.handle(), {}, 1));
  const HWND hp = parent.handle(), hc = child.handle();
  child.destroy();  // its WM_DESTROY destroys the parent, which finds the child already going
  EXPECT_FALSE(IsWindow(hc));
  EXPECT_FALSE(IsWindow(hp));
  // However the two destructions nest, the parent gets one WM_DESTROY and the child one
  // WM_NCDESTROY. The grandparent survives with an empty child list.
  EXPECT_EQ(parent.received(WM_DESTROY).size(), 1u);
  EXPECT_EQ(child.received(WM_NCDESTROY).size(), 1u);
  EXPECT_TRUE(grand.children().empty());
}

}  // namespace
}  // namespace orv::win::test
