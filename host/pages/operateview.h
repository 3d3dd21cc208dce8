#pragma once
// CCorvane2ViewOperate: the operator view of a page. The live controls of
// the page as windows at their rectangles, scrolled as a whole over a page
// of 6500 x 6500; pressing, moving and the band work as the base does, the
// button release commits a move or resize, the arrow keys nudge the
// selected controls. Components learn here that they are on an operator
// page (defineView answers 1) and report their own moves (PositionChanged).

#include "host/pages/basic.h"

namespace orv::pages {

class CCorvane2ViewOperate : public CBasic {
public:
    static constexpr int kPageSize = 6500;
    static constexpr int kLineStep = 5;

    explicit CCorvane2ViewOperate(PageContext& context);

    // The scroll geometry and the page extent, once the view exists.
    void OnInitialUpdate();

    // A press on a control picks it as the design page picks a box: an
    // unselected control becomes the only selected one (a selected one keeps
    // the selection, which then moves as a group); then the base's press.
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    // A right click on an unselected control selects it alone before the menu.
    void OnRButtonDown(int x, int y) override;
    // The topmost control of this view under the window point; -1 for none.
    int ControlAt(int x, int y);
    void OnKeyDown(int key) override;
    void OnKeyUp(int key) override;
    bool OnComponentEvent(int controlId, orv::com::DispId id, std::span<const orv::com::Variant> params) override;
    // A component moved or resized itself.
    void PositionChanged(std::int32_t ident, int left, int top, int width, int height);
    // The alignment commands need two selected components.
    bool AlignmentEnabled() const;
    // Stacks the controls of this view by their sort index, the highest on top.
    void OrderBySortIndex();
};

// A stand-in for the design view of a page until the schematic exists: the
// same base with the operator flag clear; it puts the page name into its
// frame's caption.
class CDesignPlaceholderView : public CBasic {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit CDesignPlaceholderView(PageContext& context) : CBasic(context, false) {}

private:
    LRESULT OnPageNameChanged(WPARAM, LPARAM);
};

}  // namespace orv::pages
