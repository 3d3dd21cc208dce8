// Windows and messages.
//
// A Window is a C++ object attached to one handle of the process-wide handle
// table. Handles are non-zero 32-bit numbers that are never reused while the
// program runs, so a message to a window that has gone is dropped safely.
//
// One thread, the thread that owns the QCoreApplication, does all window work:
// it creates and destroys windows and runs their handlers. Other threads may
// post messages, send messages (a blocking call into the UI thread) and ask
// IsWindow, GetParent and GetDlgCtrlID.
#pragma once

#include "platform/win/messagemap.h"
#include "platform/win/types.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;


namespace orv::win {

class Window {
 public:
  Window();
  // Destroys the window if it still exists. At that point the derived parts
  // are gone and only this class's handling runs: derived classes that care
  // about WM_DESTROY call destroy() in their own destructor. Never delete a
  // window from inside its own destroy() except in postNcDestroy().
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Allocates a handle and sends WM_CREATE with a CreateParams in lParam. A
  // handler answering -1 fails the creation: the window is destroyed again
  // (WM_DESTROY, WM_NCDESTROY) and create returns false. Also false when this
  // object already has a window, the parent is not a window, or off the UI thread.
  bool create(HWND parent, const Rect& rect, int controlId, std::string_view text = {},
              void* createParams = nullptr);

  // Sends WM_DESTROY (the children still exist), destroys the children, sends
  // WM_NCDESTROY and releases the handle for good; the window's timers die
  // with it. Calls postNcDestroy() last, after which destroy() touches nothing
  // of this object. False when there is no window (or it is already going).
  bool destroy();

  HWND handle() const { return hwnd_; }
  // A flag that stays true while this window exists and turns false for good
  // when it is destroyed; holders can test it without the handle table's lock.
  // Null before the window is created.
  std::shared_ptr<const std::atomic<bool>> liveness() const { return alive_; }
  explicit operator bool() const { return hwnd_ != 0; }

  // Runs the handler that the message map gives for the message, or
  // defaultHandler() when none does.
  LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // What no map entry answers: WM_SETTEXT stores the text (lParam points to a
  // std::string, UTF-8) and answers 1; WM_CLOSE destroys the window; everything else is 0.
  virtual LRESULT defaultHandler(UINT message, WPARAM wParam, LPARAM lParam);

  // The message map of this object's class; see messagemap.h.
  static const MessageMap* thisMessageMap();
  virtual const MessageMap* messageMap() const;

  // Attributes.
  HWND parent() const { return parent_; }
  int controlId() const { return controlId_; }
  // The window text, UTF-8.
  const std::string& text() const { return text_; }
  bool isVisible() const { return visible_; }
  // Rectangle in the parent's coordinates.
  Rect rect() const { return rect_; }
  // Children in z-order, topmost first.
  std::vector<HWND> children() const;

  // Sends WM_SETTEXT; the default handling stores the text.
  void setText(std::string_view text);
  // Sends WM_SHOWWINDOW, then changes the visibility as a position change with
  // SWP_SHOWWINDOW or SWP_HIDEWINDOW (which WM_WINDOWPOSCHANGING may withdraw).
  // Returns whether the window was visible before.
  bool showWindow(bool show);
  // Moves, sizes, restacks, shows or hides the window: sends
  // WM_WINDOWPOSCHANGING with a WindowPos the handler may change, applies it,
  // then sends WM_MOVE and WM_SIZE for what really changed.
  bool setWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  bool moveWindow(const Rect& rect);
  // Puts the window at the top of its siblings' z-order.
  bool bringToTop();
  // Moves the window under another parent (0 for none), at the top of its
  // new siblings. False when the new parent is not a window or is this window
  // or one of its descendants.
  bool setParent(HWND newParent);

  // Optional backing widget (not owned before attach; owned after). While
  // attached, geometry, visibility, text and parent are mirrored onto it, and
  // destroying the window deletes it. Headless windows have none.
  void attachWidget(QWidget* widget);
  // The backing widget; for a window whose widget was deferred, made now
  // (on the UI thread) if it was not made yet.
  QWidget* widget() const;
  // The backing widget if there is one; never makes it.
  QWidget* existingWidget() const;
  // Leaves the backing widget to be made when the window is first shown or
  // its widget is first asked for (makeWidget): a window that is never shown
  // and never asked costs no widget.
  void deferWidget();

 protected:
  // Makes and attaches the backing widget of a deferred window; the base makes none.
  virtual void makeWidget() {}

  // Called as the very last step of destroy(); a class that owns itself may
  // delete this here.
  virtual void postNcDestroy() {}

 private:
  friend struct WindowAccess;
  void mirrorGeometry();
  void mirrorParent();
  void mirrorZOrder();

  HWND hwnd_ = 0;
  HWND parent_ = 0;
  int controlId_ = 0;
  std::string text_;
  bool visible_ = false;
  bool destroying_ = false;
  mutable bool widgetDeferred_ = false;
  Rect rect_;
  std::vector<HWND> children_;  // topmost first
  // The backing widget, cleared by Qt when the widget goes (see window.cpp).
  struct WidgetSlot;
  std::unique_ptr<WidgetSlot> widget_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

// Calls the window's handler now and returns its result. On the UI thread the
// call is direct and may re-enter; from another thread it blocks until the UI
// thread has run the handler. A dead handle gets nothing and answers 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Queues the message for the UI thread (FIFO). Safe from any thread. False when
// the handle is not a window or there is no application; a message whose
// window has gone by the time it is dispatched is dropped silently.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs what is queued for the UI thread (posted messages, and anything else
// Qt queued for it) without waiting; tests use it in place of an event loop.
void processPostedMessages();

bool IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
// First child of parent (in z-order) with the control id, or 0.
HWND GetDlgItem(HWND parent, int controlId);
// The object of a live handle, else null. UI thread only.
Window* FromHandle(HWND hwnd);

// Arms (or re-arms, restarting its period) the window's timer id; WM_TIMER
// with wParam = id arrives every ms milliseconds of Clock time on the UI
// thread. Periods below USER_TIMER_MINIMUM are raised to it. False for a dead
// handle or off the UI thread.
bool SetTimer(HWND hwnd, std::uintptr_t id, UINT ms);
// Cancels the timer; false when it was not armed.
bool KillTimer(HWND hwnd, std::uintptr_t id);

// How many windows exist and how many timers are armed (UI thread): what a
// check for leftovers after a close compares.
std::size_t windowCount();
std::size_t armedTimerCount();

// True on the thread that owns the application (or anywhere before one exists).
bool isUiThread();

// The program's main window: the one a component asks to close the program
// (WM_CLOSE posted to it brings the program's own close). The host's frame
// names itself; 0 while there is none (a window that is destroyed stops
// being it). Safe from any thread.
HWND MainWindow();
void SetMainWindow(HWND hwnd);

}  // namespace orv::win
