/*
 * Edits a page of live controls while the model is not running. Presses, band selection and arrow
 * keys work on the model's selection and the records' rectangles, which are kept in page
 * coordinates and shifted by the scroll position for hit tests and outlines. Arrow keys change
 * only the rectangles and set secondDrag; the button or key release then moves the windows,
 * refreshes the stored sizes and updates the controls, in that order. A control that reports its
 * own move goes through the same three steps at once. The placeholder view at the end only keeps
 * its frame's title equal to the page name.
 */
#include "host/pages/operateview.h"
#include "host/model/shown.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <algorithm>

#include "host/pages/childframe.h"

using namespace orv::proto;
using orv::com::Variant;

namespace orv::pages {

namespace {
// The model pushes an operator control's working copy and stored size to
// the control; they follow the rectangle the control was just placed at.
void followRect(ComponentRecord& r) {
    // r.rect must already hold its final value: a rectangle from 100 to 150 across stores a width
    // of 50.
    r.startRect = r.rect;
    r.storedWidth = r.rect.width();
    r.storedHeight = r.rect.height();
}
}  // namespace

CCorvane2ViewOperate::CCorvane2ViewOperate(PageContext& context) : CBasic(context, true) {}

void CCorvane2ViewOperate::OnInitialUpdate() {
    // The extent and the scroll sizes both come from kPageSize, so a change to the constant keeps
    // them equal.
    pageExtent = {kPageSize, kPageSize};
    SetPageScrollSizes({kPageSize, kPageSize}, {kPageSize, kPageSize}, {kLineStep, kLineStep});
}

int CCorvane2ViewOperate::ControlAt(int x, int y) {
    const QWidget* page = canvas();
    if (!page) return -1;
    // Qt keeps the children bottom first: the last one under the point is on top.
    const QObjectList& stack = page->children();
    int found = -1;
    qsizetype foundAt = -1;
    // Record order says nothing about stacking, so the search goes on after a hit. With two
    // controls under the point at child positions 3 and 7, the one at 7 wins whichever record
    // comes first.
    for (int i = 0; i < model().RecordCount(); ++i) {
        if (!IsOnThisView(i)) continue;
        const ComponentRecord& r = *model().Record(i);
        if (r.isLink || !r.control->isVisible()) continue;
        const ModelRect w = OffsetRectByScroll(r.rect, true);
        if (!Contains(w, x, y)) continue;
        const QWidget* widget = r.control->existingWidget();
        // A control without a widget ranks at -1: it is returned only when no control with a
        // widget lies under the point.
        const qsizetype at = widget ? stack.indexOf(widget) : -1;
        if (found < 0 || at > foundAt) {
            found = i;
            foundAt = at;
        }
    }
    return found;
}

void CCorvane2ViewOperate::OnLButtonDown(int x, int y) {
    CCommon& m = model();
    // With Ctrl held or a placement pending the selection is left as it is and the press goes
    // straight to the base.
    if (!m.running && !context().placementPending && !ctrlHeld) {
        const int hit = ControlAt(x, y);
        if (hit >= 0 && std::find(m.selection.begin(), m.selection.end(), hit) == m.selection.end()) {
            if (context().resetProperties) context().resetProperties();
            // The selected flags and the selection list describe the same set, so the old flags
            // are cleared before the list is replaced.
            for (std::int32_t i : m.selection)
                if (ComponentRecord* r = m.Record(i)) r->selected = false;
            m.selection.assign(1, hit);
            m.Record(hit)->selected = true;
            Invalidate();
        }
    }
    CBasic::OnLButtonDown(x, y);
}

void CCorvane2ViewOperate::OnRButtonDown(int x, int y) {
    CCommon& m = model();
    // While the left button is down the selection stays as it is, since a drag may be working on
    // it.
    if (!m.running && !m.buttonDown) {
        const int hit = ControlAt(x, y);
        if (hit >= 0 && !m.Record(hit)->selected) {
            for (std::int32_t i : m.selection)
                if (ComponentRecord* r = m.Record(i)) r->selected = false;
            m.selection.assign(1, hit);
            m.Record(hit)->selected = true;
            ShowSelectionProperties();
            Invalidate();
        }
    }
    CBasic::OnRButtonDown(x, y);
}

void CCorvane2ViewOperate::OnLButtonUp(int x, int y) {
    CCommon& m = model();
    if (!m.running) {
        ReleaseCursorClip();
        if (!context().placementPending) {
            if (!m.grabbed && m.buttonDown) {
                // Moving the start back by one keeps a plain click from giving an empty band:
                // press and release at (40, 30) give 39 to 40 across and 29 to 30 down.
                const ModelRect band = NormalizeRect({bandStart.x() - 1, bandStart.y() - 1, x, y});
                ClearFocusRects();
                SelectInBand({band.left, band.top}, {band.right, band.bottom});
            } else if (m.grabbed && m.secondDrag) {
                m.secondDrag = false;
                // PositionChanged clears and refills m.selection, so the loop walks a copy that
                // stays valid if a control reports a move during the update.
                const std::vector<std::int32_t> selected = m.selection;
                for (std::int32_t i : selected) {
                    if (!IsValidComponent(i)) continue;
                    PlaceControlWindow(i, scrollX(), scrollY());
                    followRect(*m.Record(i));
                    m.UpdateComponentControl(i, this, backColor());
                }
                Invalidate(true);
            }
            if (m.selection.size() == 1) UpdateSelectionHandles(x, y);
        } else {
            SetViewCursor(Qt::ArrowCursor);
            const QPoint p = SnapPointToGrid({x, y}, 10);
            // An outline whose right and bottom are both zero counts as none.
            if (placementOutline.right != 0 || placementOutline.bottom != 0)
                DrawFocusRect(InflateRectBy(placementOutline, 1));
            placementOutline = {};
            if (context().dragFormat == "VI_COMPONENTS") DropComponent(p);
        }
        // This comes after the branches because the band test above still reads buttonDown.
        m.ClearButtonDown();
        ShowSelectionProperties();
    }
    Invalidate();
}

void CCorvane2ViewOperate::OnKeyDown(int key) {
    CCommon& m = model();
    if (m.running) return;
    if (key == VK_SHIFT) shiftHeld = true;
    if (key == VK_CONTROL) ctrlHeld = true;
    // The flags are updated first, so the step already reflects a Ctrl press: 1 with it, 5
    // without.
    const int step = ctrlHeld ? 1 : 5;
    if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
        const std::vector<std::int32_t> selected = m.selection;
        for (std::int32_t i : selected) {
            if (!IsValidComponent(i)) continue;
            ComponentRecord& r = *m.Record(i);
            DrawFocusRect(InflateRectBy(OffsetRectByScroll(r.rect, true), 1));
            m.secondDrag = true;
            m.SetModified(true);
            // Shift holds the left and top edges and so resizes: a control from 100 to 150 across
            // becomes 100 to 145 on Left, but 95 to 145 without Shift.
            switch (key) {
            case VK_LEFT:
                if (!shiftHeld) r.rect.left -= step;
                r.rect.right -= step;
                break;
            case VK_UP:
                if (!shiftHeld) r.rect.top -= step;
                r.rect.bottom -= step;
                break;
            case VK_RIGHT:
                if (!shiftHeld) r.rect.left += step;
                r.rect.right += step;
                break;
            case VK_DOWN:
                if (!shiftHeld) r.rect.top += step;
                r.rect.bottom += step;
                break;
            }
            DrawFocusRect(InflateRectBy(OffsetRectByScroll(r.rect, true), 1));
        }
    }
    CBasic::OnKeyDown(key);
}

void CCorvane2ViewOperate::OnKeyUp(int key) {
    CCommon& m = model();
    if (!m.running) {
        if (key == VK_SHIFT) shiftHeld = false;
        if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
            // The canvas drops auto-repeated releases, so a held arrow adds up its steps and is
            // committed once: three repeats of 5 move the window by 15.
            if (m.secondDrag) {
                m.secondDrag = false;
                const std::vector<std::int32_t> selected = m.selection;
                for (std::int32_t i : selected) {
                    if (!IsValidComponent(i)) continue;
                    PlaceControlWindow(i, scrollX(), scrollY());
                    followRect(*m.Record(i));
                    m.UpdateComponentControl(i, this, backColor());
                }
            }
            Invalidate(true);
        }
        if (key == VK_DELETE) {
            DeleteSelection();
            m.SetModified(true);
        }
        if (key == VK_CONTROL) ctrlHeld = false;
    }
    CBasic::OnKeyUp(key);
}

bool CCorvane2ViewOperate::OnComponentEvent(int controlId, orv::com::DispId id, std::span<const Variant> params) {
    switch (id) {
    case EV_defineView:
        if (params.empty()) return false;
        // The answer travels back through the event's by-reference parameter.
        params[0].setReferenced(Variant(std::int32_t(VIEW_OPERATOR)));
        return true;
    case EV_PositionChanged:
        if (params.size() < 5) return false;
        // The order is ident, left, top, width, height; a value that does not convert counts as 0.
        PositionChanged(params[0].to<std::int32_t>().value_or(0), params[1].to<std::int32_t>().value_or(0),
                        params[2].to<std::int32_t>().value_or(0), params[3].to<std::int32_t>().value_or(0),
                        params[4].to<std::int32_t>().value_or(0));
        return true;
    default: return CBasic::OnComponentEvent(controlId, id, params);
    }
}

void CCorvane2ViewOperate::PositionChanged(std::int32_t ident, int left, int top, int width, int height) {
    CCommon& m = model();
    if (m.compiledStarted) return;
    const int index = m.FindComponentByIdent(ident);
    if (ComponentRecord* r = m.Record(index); r && IsValidComponent(index)) {
        m.selection.clear();
        r->rect = {left, top, left + width, top + height};
        // The record keeps page coordinates, while the window is placed at the scrolled position.
        const ModelRect w = OffsetRectByScroll(r->rect, true);
        r->control->moveWindow({w.left, w.top, w.right, w.bottom});
        r->control->InvalidateControl();
        followRect(*r);
        m.UpdateComponentControl(index, this, backColor());
        m.selection.push_back(index);
    }
    Invalidate();
}

bool CCorvane2ViewOperate::AlignmentEnabled() const { return model().selection.size() >= 2; }

void CCorvane2ViewOperate::OrderBySortIndex() {
    struct Entry {
        std::int32_t key;
        int index;
    };
    std::vector<Entry> order;
    for (int i = 0; i < model().RecordCount(); ++i)
        if (IsOnThisView(i)) order.push_back({model().Record(i)->sortIndex, i});
    // Raising in ascending order leaves the highest index on top: 3, 1, 2 are raised as 1, 2, 3.
    // Equal indexes keep record order, so the later record ends above.
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (const Entry& e : order) model().Record(e.index)->control->bringToTop();
}

// ---- the design side's stand-in ---------------------------------------------------------------------

ORV_BEGIN_MESSAGE_MAP(CDesignPlaceholderView, CBasic)
ORV_ON_MESSAGE(WM_ORV_PAGE_NAME_CHANGED, &CDesignPlaceholderView::OnPageNameChanged)
ORV_END_MESSAGE_MAP()

LRESULT CDesignPlaceholderView::OnPageNameChanged(WPARAM, LPARAM) {
    // The message parameters are ignored and the name is read from the model, so the record must
    // be renamed before the message is sent.
    CChildFrame* frame = parentFrame();
    if (!frame) return 0;
    for (const PageRecord& p : model().pages)
        if (p.childFrame == static_cast<void*>(frame)) frame->setWindowTitle(QString::fromStdString(orv::model::ShownText(p.name)));
    return 0;
}

}  // namespace orv::pages
