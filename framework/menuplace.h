#pragma once
// Where a component's popup menu opens.
//
// On the operator page a component has a window of its own and its menu
// opens under it. On the design page the view draws the components, so the
// menu is placed from the component's place on the page: its left edge and
// bottom, moved back by the page view's scroll position, which the component
// asks of the host (GetViewScrollPosition, event 159).

#include <QPoint>

#include "platform/win/types.h"

// The screen point under a component that sits at (left, top) on the page
// shown in pageWindow and is height tall, the page scrolled by (scrollX, scrollY).
QPoint DesignPageMenuPoint(orv::win::HWND pageWindow, int left, int top, int height, int scrollX, int scrollY);

// The screen point of a point of a window's client area (the window, or the
// first of its parents that has a widget, maps it).
QPoint WindowPointOnScreen(orv::win::HWND window, QPoint local);
