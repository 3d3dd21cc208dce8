#include "platform/win/window.h"

#include "platform/win/internal.h"
#include "platform/win/paint.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace orv::win {

struct Window::WidgetSlot {
  QPointer<QWidget> widget;
  // The parent's widget that draws this one (see paint.h); its updates are off.
  ChildPainter* drawnBy = nullptr;
};

QWidget* Window::existingWidget() const { return widget_ ? widget_->widget.data() : nullptr; }

QWidget* Window::widget() const {
  if (widgetDeferred_ && !existingWidget() && hwnd_ != 0 && isUiThread()) {
    widgetDeferred_ = false;
    const_cast<Window*>(this)->makeWidget();
    // Nothing to sit on yet (a headless parent): tried again later.
    if (!existingWidget()) widgetDeferred_ = true;
  }
  return existingWidget();
}

void Window::deferWidget() { widgetDeferred_ = true; }

namespace {

// The process-wide handle table. Only the UI thread adds, removes or changes
// entries (always under the lock); other threads read under the lock.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HWND, Window*> windows;
  std::vector<HWND> topLevel;  // windows without a parent, topmost first
  // Handles come from a counter, never from a free list; 0 after the last one.
  HWND next = 0x10000;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // outlives every static Window
  return *t;
}

Window* findLocked(HWND hwnd) {
  auto it = table().windows.find(hwnd);
  return it == table().windows.end() ? nullptr : it->second;
}

// A handle is in its z-order list once. The search starts at the bottom: the
// oldest windows lie there, and a page closes its components oldest first, so
// closing a page of n windows costs n steps, not n squared.
void eraseHandle(std::vector<HWND>& list, HWND hwnd) {
  const auto found = std::find(list.rbegin(), list.rend(), hwnd);
  if (found != list.rend()) list.erase(std::next(found).base());
}

}  // namespace

// Gives the table code access to a window's private members.
struct WindowAccess {
  // Who draws the window's widget (see paint.h); null without a widget slot.
  static ChildPainter** drawnBy(const Window& w) { return w.widget_ ? &w.widget_->drawnBy : nullptr; }
  // The z-order list that holds the window's siblings (and the window).
  static std::vector<HWND>* siblings(HWND parent) {
    if (parent == 0) return &table().topLevel;
    Window* p = findLocked(parent);
    return p ? &p->children_ : nullptr;
  }
};

namespace detail {

Window* liveWindow(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  std::lock_guard lock(table().mutex);
  return findLocked(hwnd);
}

}  // namespace detail

Window::Window() = default;

Window::~Window() {
  if (hwnd_ != 0) destroy();
  if (hwnd_ != 0) {
    // destroy() could not run (wrong thread, or deleted from inside its own
    // destruction): at least never leave the table pointing at a dead object.
    std::lock_guard lock(table().mutex);
    table().windows.erase(hwnd_);
    if (std::vector<HWND>* siblings = WindowAccess::siblings(parent_)) eraseHandle(*siblings, hwnd_);
  }
  delete existingWidget();
}

const MessageMap* Window::thisMessageMap() {
  static constexpr MessageMap map{nullptr, nullptr, 0};
  return &map;
}

const MessageMap* Window::messageMap() const { return thisMessageMap(); }

LRESULT Window::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const MessageMapEntry* entry =
      messageMap()->find([message](const MessageMapEntry& e) { return e.message == message; });
  if (entry) return entry->handler(*this, wParam, lParam);
  return defaultHandler(message, wParam, lParam);
}

LRESULT Window::defaultHandler(UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      if (lParam == 0) return 0;
      text_ = *reinterpret_cast<const std::string*>(lParam);
      if (existingWidget()) {
        if (existingWidget()->metaObject()->indexOfProperty("text") >= 0)
          existingWidget()->setProperty("text", QString::fromStdString(text_));
        else
          existingWidget()->setWindowTitle(QString::fromStdString(text_));
      }
      return 1;
    case WM_CLOSE:
      destroy();
      return 0;
    default:
      return 0;
  }
}

bool Window::create(HWND parent, const Rect& rect, int controlId, std::string_view text,
                    void* createParams) {
  if (hwnd_ != 0 || !isUiThread()) return false;
  {
    std::lock_guard lock(table().mutex);
    HandleTable& t = table();
    if (t.next == 0) return false;  // every handle has been used once
    std::vector<HWND>* siblings = WindowAccess::siblings(parent);
    if (!siblings) return false;  // the parent is not a window
    hwnd_ = t.next;
    t.next = (t.next == std::numeric_limits<HWND>::max()) ? 0 : t.next + 1;
    t.windows.emplace(hwnd_, this);
    parent_ = parent;
    controlId_ = controlId;
    siblings->insert(siblings->begin(), hwnd_);
  }
  rect_ = rect;
  text_ = std::string(text);
  visible_ = false;
  alive_ = std::make_shared<std::atomic<bool>>(true);

  CreateParams params{createParams, parent, controlId, rect, text_};
  if (windowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) == -1) {
    destroy();
    return false;
  }
  return true;
}

bool Window::destroy() {
  if (hwnd_ == 0 || destroying_ || !isUiThread()) return false;
  destroying_ = true;
  const HWND self = hwnd_;

  windowProc(WM_DESTROY, 0, 0);
  // Children that a handler adds on the way are destroyed as well.
  for (bool progress = true; progress;) {
    progress = false;
    const std::vector<HWND> kids = children_;
    for (HWND kid : kids) {
      if (Window* w = detail::liveWindow(kid); w && w->destroy()) progress = true;
    }
  }
  windowProc(WM_NCDESTROY, 0, 0);

  if (alive_) alive_->store(false, std::memory_order_release);
  detail::killWindowTimers(self);
  {
    std::lock_guard lock(table().mutex);
    table().windows.erase(self);
    if (std::vector<HWND>* siblings = WindowAccess::siblings(parent_)) eraseHandle(*siblings, self);
    hwnd_ = 0;
    parent_ = 0;
  }
  children_.clear();
  visible_ = false;
  destroying_ = false;
  delete existingWidget();
  postNcDestroy();
  return true;
}

std::vector<HWND> Window::children() const { return children_; }

void Window::setText(std::string_view text) {
  std::string value(text);
  if (hwnd_ == 0) {
    text_ = std::move(value);
    return;
  }
  windowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&value));
}

bool Window::showWindow(bool show) {
  const bool wasVisible = visible_;
  if (hwnd_ == 0 || wasVisible == show) return wasVisible;
  windowProc(WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (hwnd_ == 0) return wasVisible;
  setWindowPos(HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  return wasVisible;
}

bool Window::setWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (hwnd_ == 0) return false;
  WindowPos pos{hwnd_, insertAfter, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    pos.x = rect_.left;
    pos.y = rect_.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = rect_.width();
    pos.cy = rect_.height();
  }
  windowProc(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (hwnd_ == 0) return false;

  const Rect old = rect_;
  if (!(pos.flags & SWP_NOMOVE)) {
    const int w = rect_.width();
    const int h = rect_.height();
    rect_ = Rect{pos.x, pos.y, pos.x + w, pos.y + h};
  }
  if (!(pos.flags & SWP_NOSIZE)) {
    rect_.right = rect_.left + std::max(0, pos.cx);
    rect_.bottom = rect_.top + std::max(0, pos.cy);
  }
  if (!(pos.flags & SWP_NOZORDER)) {
    std::lock_guard lock(table().mutex);
    if (std::vector<HWND>* siblings = WindowAccess::siblings(parent_)) {
      eraseHandle(*siblings, hwnd_);
      auto at = siblings->begin();
      if (pos.insertAfter == HWND_BOTTOM) {
        at = siblings->end();
      } else if (pos.insertAfter != HWND_TOP) {
        auto after = std::find(siblings->begin(), siblings->end(), pos.insertAfter);
        if (after != siblings->end()) at = after + 1;
      }
      siblings->insert(at, hwnd_);
    }
  }
  if (pos.flags & SWP_SHOWWINDOW) visible_ = true;
  if (pos.flags & SWP_HIDEWINDOW) visible_ = false;
  if (visible_ && widgetDeferred_) widget();

  if (existingWidget()) {
    mirrorGeometry();
    if (!(pos.flags & SWP_NOZORDER)) mirrorZOrder();
  }
  if (old.left != rect_.left || old.top != rect_.top)
    windowProc(WM_MOVE, 0, MAKELPARAM(rect_.left, rect_.top));
  if (hwnd_ != 0 && (old.width() != rect_.width() || old.height() != rect_.height()))
    windowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect_.width(), rect_.height()));
  return true;
}

bool Window::moveWindow(const Rect& r) {
  return setWindowPos(HWND_TOP, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Window::bringToTop() { return setWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

bool Window::setParent(HWND newParent) {
  if (hwnd_ == 0 || !isUiThread()) return false;
  {
    std::lock_guard lock(table().mutex);
    // No window may become its own ancestor.
    for (HWND up = newParent; up != 0;) {
      if (up == hwnd_) return false;
      Window* w = findLocked(up);
      if (!w) return false;
      up = w->parent_;
    }
    std::vector<HWND>* to = WindowAccess::siblings(newParent);
    if (!to) return false;
    if (std::vector<HWND>* from = WindowAccess::siblings(parent_)) eraseHandle(*from, hwnd_);
    to->insert(to->begin(), hwnd_);
    parent_ = newParent;
  }
  if (existingWidget()) {
    mirrorParent();
    mirrorZOrder();
  } else if (visible_ && widgetDeferred_) {
    widget();
  }
  return true;
}

void Window::attachWidget(QWidget* backing) {
  if (existingWidget() == backing) return;
  delete existingWidget();
  if (!widget_) widget_ = std::make_unique<WidgetSlot>();
  widget_->widget = backing;
  widget_->drawnBy = nullptr;
  if (!backing) return;
  mirrorParent();
  mirrorZOrder();
  if (existingWidget()->metaObject()->indexOfProperty("text") >= 0)
    existingWidget()->setProperty("text", QString::fromStdString(text_));
  else if (!text_.empty() || !existingWidget()->windowTitle().isEmpty())  // no title costs a child widget nothing
    existingWidget()->setWindowTitle(QString::fromStdString(text_));
  // Children attached before this widget now sit on it.
  for (HWND kid : children_) {
    if (Window* w = detail::liveWindow(kid); w && w->existingWidget()) {
      w->mirrorParent();
      w->mirrorZOrder();
    } else if (w && w->visible_ && w->widgetDeferred_) {
      w->widget();  // a shown child waiting for a widget to sit on
    }
  }
}

void Window::mirrorGeometry() {
  existingWidget()->setGeometry(rect_.left, rect_.top, rect_.width(), rect_.height());
  existingWidget()->setVisible(visible_);
}

void Window::mirrorParent() {
  Window* p = detail::liveWindow(parent_);
  QWidget* parentWidget = p ? p->widget() : nullptr;
  if (existingWidget()->parentWidget() != parentWidget) existingWidget()->setParent(parentWidget);
  mirrorGeometry();  // setParent hides the widget
}

void Window::mirrorZOrder() {
  // Stacking of top-level widgets belongs to the window manager.
  if (!existingWidget()->parentWidget()) return;
  // Only the siblings above matter (a window just made is on top and has none).
  std::vector<HWND> siblings;
  {
    std::lock_guard lock(table().mutex);
    if (std::vector<HWND>* s = WindowAccess::siblings(parent_))
      siblings.assign(s->begin(), std::find(s->begin(), s->end(), hwnd_));
  }
  // Directly under the nearest sibling above that has a widget, else on top.
  auto self = siblings.end();
  while (self != siblings.begin()) {
    --self;
    Window* above = detail::liveWindow(*self);
    if (above && above->existingWidget() && above->existingWidget()->parentWidget() == existingWidget()->parentWidget()) {
      existingWidget()->stackUnder(above->existingWidget());
      return;
    }
  }
  existingWidget()->raise();
}

void SetDrawnByParent(Window& window, ChildPainter* painter) {
  ChildPainter** drawnBy = WindowAccess::drawnBy(window);
  QWidget* w = window.existingWidget();
  if (!w || *drawnBy == painter) return;
  const bool wasDrawn = *drawnBy != nullptr;
  *drawnBy = painter;
  // Updates off: no paint events and no paint bookkeeping of its own. Back
  // on, the widget repaints itself once.
  if (wasDrawn != (painter != nullptr)) w->setUpdatesEnabled(painter == nullptr);
}

ChildPainter* DrawnBy(const Window& window) {
  ChildPainter** drawnBy = WindowAccess::drawnBy(window);
  return drawnBy && window.existingWidget() ? *drawnBy : nullptr;
}

void InvalidateWindow(Window& window) {
  QWidget* w = window.existingWidget();
  if (!w) return;
  if (ChildPainter* painter = *WindowAccess::drawnBy(window)) {
    if (w->isVisible()) painter->repaintChild(w);
    return;
  }
  w->update();
}

std::size_t windowCount() {
  std::lock_guard lock(table().mutex);
  return table().windows.size();
}

bool IsWindow(HWND hwnd) { return detail::liveWindow(hwnd) != nullptr; }

namespace {
std::atomic<HWND> mainWindow{0};
}

HWND MainWindow() {
  const HWND w = mainWindow.load();
  return IsWindow(w) ? w : 0;
}

void SetMainWindow(HWND hwnd) { mainWindow.store(hwnd); }

HWND GetParent(HWND hwnd) {
  if (hwnd == 0) return 0;
  std::lock_guard lock(table().mutex);
  Window* w = findLocked(hwnd);
  return w ? w->parent() : 0;
}

int GetDlgCtrlID(HWND hwnd) {
  if (hwnd == 0) return 0;
  std::lock_guard lock(table().mutex);
  Window* w = findLocked(hwnd);
  return w ? w->controlId() : 0;
}

HWND GetDlgItem(HWND parent, int controlId) {
  if (parent == 0) return 0;
  std::lock_guard lock(table().mutex);
  Window* p = findLocked(parent);
  if (!p) return 0;
  for (HWND kid : p->children()) {
    Window* w = findLocked(kid);
    if (w && w->controlId() == controlId) return kid;
  }
  return 0;
}

Window* FromHandle(HWND hwnd) { return detail::liveWindow(hwnd); }

}  // namespace orv::win
