// Repaint requests, and windows that their parent draws.
//
// A parent with many small children (an operator page with a thousand
// indicators) may draw them itself in one pass over its own picture instead
// of letting the toolkit paint each child's widget, clipped against all its
// siblings. Such a child keeps its window and its widget for the mouse, the
// keyboard, the focus and the pointer shape; only its widget paints nothing
// of its own, and a repaint the window asks for goes to the parent, which
// collects the repaints of its children and draws them together.
#pragma once

#include "platform/win/window.h"

class QWidget;

namespace orv::win {

// The widget that draws some of its child widgets.
class ChildPainter {
 public:
  // The child (a widget of this one) asks for a repaint of all of it.
  virtual void repaintChild(QWidget* child) = 0;

 protected:
  ~ChildPainter() = default;
};

// The painter (the widget of the window's parent) draws the window's widget
// from now on; null: the widget paints itself again and is repainted once.
// Nothing for a window without a widget. UI thread.
void SetDrawnByParent(Window& window, ChildPainter* painter);
// The painter that draws the window's widget; null while the widget paints
// itself (or there is none).
ChildPainter* DrawnBy(const Window& window);

// Asks for a repaint of the whole window, as an invalidation of its client
// area does: its widget repaints, or its parent's painter is told when the
// parent draws it. Repaints asked for before the next paint are painted
// together. Nothing for a window without a widget or a hidden one. UI thread.
void InvalidateWindow(Window& window);

}  // namespace orv::win
