#pragma once
// What the pages of one host share beyond the project model: the handle code
// of the pointer, the pending placement, the question asked before a page is
// closed and the notices the pages give the shell. The main frame owns one;
// tests make their own.

#include <functional>
#include <string>

#include "host/model/common.h"
#include "platform/win/types.h"

class QMdiArea;

namespace orv::pages {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

class CChildFrame;

// Messages of the page views.
inline constexpr orv::win::UINT WM_ORV_SELECT_COMPONENT = 0x4D6;
inline constexpr orv::win::UINT WM_ORV_PAGE_NAME_CHANGED = 1273;

// Handle codes: 1 moves, 2 to 9 resize by an edge or a corner.
enum HandleCode : int {
    kHandleMove = 1,
    kHandleRight = 2,
    kHandleLeft = 3,
    kHandleTop = 4,
    kHandleBottom = 5,
    kHandleLeftTop = 6,
    kHandleLeftBottom = 7,
    kHandleRightBottom = 8,
    kHandleRightTop = 9,
};

struct PageContext {
    explicit PageContext(CCommon& m) : model(m) {}

    CCommon& model;
    // The main frame's page area; null for pages without one (tests).
    QMdiArea* area = nullptr;

    // What a press on the focused component does (HandleCode).
    int handleCode = kHandleMove;
    // A component chosen in a menu or the palette waits to be dropped, and
    // the drag format it came with.
    bool placementPending = false;
    std::string dragFormat;

    // Set while every page is closed together: no page asks then.
    bool deletingAllPages = false;
    // The question before a page is closed; true for OK. Without one the
    // shell's box with OK and Cancel is shown.
    std::function<bool(const std::string& text)> confirm;
    // The frame that last received the focus.
    CChildFrame* activeFrame = nullptr;
    // The properties pane forgets the component it shows (a page got the focus).
    std::function<void()> resetProperties;

    bool ask(const std::string& text) const;
};

}  // namespace orv::pages
