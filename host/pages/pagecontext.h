#pragma once
// What the pages of one host share beyond the project model: the handle code
// of the pointer, the pending placement, the question asked before a page is
// closed and the notices the pages give the shell. The main frame owns one;
// tests make their own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>

#include "host/model/common.h"
#include "platform/com/guid.h"
#include "platform/win/types.h"

class QMdiArea;

namespace orv::sink {
class SinkHost;
}

namespace orv::pages {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

class CChildFrame;
class CBasic;
struct PageContext;
struct ContextMenu;

// Makes the design view of a page frame and creates its window in the
// frame (CBasic::CreateView or the view's own Create); null on failure.
using DesignViewFactory = std::function<std::unique_ptr<CBasic>(PageContext& context, CChildFrame& frame)>;

// One entry of the component palette as the page menu offers it: its
// group number (1, 2, ... in palette order), the names and the two flags.
struct MenuPaletteEntry {
    int group = 1;
    std::string name;
    std::string groupName;
    std::string progId;
    orv::com::Guid clsid;
    bool inOperate = false;
    bool inDesign = false;
    QIcon icon;  // the class's icon as the palette shows it
};

// Messages of the page views.
inline constexpr orv::win::UINT WM_ORV_SELECT_COMPONENT = 0x4D6;
inline constexpr orv::win::UINT WM_ORV_PAGE_NAME_CHANGED = 1273;
// Messages of the page views to the main frame.
inline constexpr orv::win::UINT WM_ORV_RUN_STOP = 1277;
inline constexpr orv::win::UINT WM_ORV_COPY = 1278;
inline constexpr orv::win::UINT WM_ORV_PASTE = 1279;
inline constexpr orv::win::UINT WM_ORV_SORT_COMPONENTS = 1291;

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

    // The design view of every new page; a view of the base class stands in
    // without one.
    DesignViewFactory designViewFactory;
    // What the views' event sinks ask of the rest of the host (watch pane,
    // OPC, main window, virtual channels, page frames); null: nothing.
    orv::sink::SinkHost* sinkHost = nullptr;

    // ---- the rest of the shell as the page commands reach it (each may stay empty) ----
    // The component palette in palette order.
    std::function<std::vector<MenuPaletteEntry>()> palette;
    // The watch pane takes record index (with its twin, -1 for none) / lets it go.
    std::function<void(int index, int twin)> watchAdd;
    std::function<void(int index)> watchRemove;
    // The project tree drops the item of record index.
    std::function<void(int index)> projectTreeRemove;
    // A filter or formula channel component goes: its virtual channel with it.
    std::function<void(const std::string& progId, orv::win::HWND window)> virtualChannelRemoved;
    // The main frame's OPC tag browser for an OPC input.
    std::function<void(int index)> showOpcTags;
    // The other view of the page with the twin of record index selected.
    std::function<void(CBasic& view, int index)> findTwinView;
    // The class registered under a ProgID; unset: the class registry.
    std::function<std::optional<orv::com::Guid>(const std::string& progId)> clsidOfProgId;
    // The clipboard file "copy.xml" of the project's clipboard folder exists.
    std::function<bool()> clipboardHasObjects;
    // A short notice on the main frame's status line (why a link was refused).
    std::function<void(const std::string& text)> statusText;
    // Shows a context menu built by a view at p (window coordinates of the
    // view); the command chosen, 0 for none. Unset: a popup menu on the screen.
    std::function<int(CBasic& view, const ContextMenu& menu, int x, int y)> showMenu;

    bool ask(const std::string& text) const;
};

}  // namespace orv::pages
