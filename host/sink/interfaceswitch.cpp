/*
 * Flips a page between its design and operator views, follows a component to its twin, and lines
 * up selected records. Everything runs on the shared project model: Switch moves the model's
 * selection into the view being left, then fills it again from the view coming up, so the
 * selection must be empty in between. FindTwinView finds the matching record first and leaves the
 * flip to Switch. Align stands apart from both and only rewrites rectangles in the records, or
 * hands the command on when the view is an operator view.
 */
#include "host/sink/interfaceswitch.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/win/window.h"

namespace orv::sink {

InterfaceSwitch::InterfaceSwitch(CCommon& model, CTwinSync& twins) : model_(model), twins_(twins) {}

// A null handle is refused before the search, so a page record without a child frame can't match a
// frame that has no handle.
bool InterfaceSwitch::onPageList(SwitchFrame& frame) const {
    void* handle = frame.frameHandle();
    return handle && std::any_of(model_.pages.begin(), model_.pages.end(),
                                 [&](const PageRecord& p) { return p.childFrame == handle; });
}

// Appends to the model's selection without clearing it, which is why Switch empties it first. An
// index whose record is gone still goes back into the selection; just the selected flag is
// skipped.
void InterfaceSwitch::restoreSelection(SwitchView& view) {
    for (std::int32_t i : view.savedSelection()) {
        if (ComponentRecord* r = model_.Record(i)) r->selected = true;
        model_.selection.push_back(i);
    }
}

void InterfaceSwitch::Switch(SwitchView& v) {
    model_.ClearButtonDown();
    v.ClearKeyFlags();
    // The view being left keeps the selection it has.
    std::vector<std::int32_t>& saved = v.savedSelection();
    // The old list is dropped here and not after the restore, so it holds what the view had at its
    // last leaving until it is left again.
    saved.clear();
    for (std::int32_t i : model_.selection) {
        if (i == kNoIndex) continue;
        if (ComponentRecord* r = model_.Record(i)) r->selected = false;
        saved.push_back(i);
    }
    model_.selection.clear();
    // From here on the selection is already parked, so the early returns below leave the model
    // with nothing selected.
    if (resetProperties) resetProperties();

    SwitchFrame* frame = v.frame();
    if (!frame || !onPageList(*frame)) return;
    // The direction comes from the frame's kind, not from v. SetKind further down therefore
    // decides which way the next call goes.
    const std::string kind = frame->kind();
    if (kind == SwitchFrame::kDesign || kind == SwitchFrame::kOperate) {
        const bool toOperator = kind == SwitchFrame::kDesign;
        SwitchView* next = toOperator ? frame->operatorView() : frame->designView();
        if (!next) return;
        frame->ShowView(*next);
        // Operator controls work only during a run; design controls never.
        if (!toOperator || !model_.running) next->EnableComponents(false);
        // The view being left is the source in both directions, so a change made on either side
        // reaches the other at the next switch.
        twins_.Capture(v.pageView());
        twins_.Apply(v.pageView());
        if (toOperator) v.SetArrowCursor();
        restoreSelection(*next);
        frame->SetKind(toOperator ? SwitchFrame::kOperate : SwitchFrame::kDesign);
        model_.currentFrame = frame->frameHandle();
        if (toOperator) v.Repaint(true);
    }
    // Only a restored selection can be non-empty here. The message carries its first index; a
    // group box passes without a window check, other records need a valid control window, and
    // links are left out.
    if (!model_.selection.empty()) {
        const std::int32_t first = model_.selection.front();
        const ComponentRecord* r = model_.Record(first);
        if (r && !r->isLink && (r->isGroupBox() || CCommon::IsValidWindow(r->control.get())) && model_.mainFrame)
            orv::win::PostMessage(model_.mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(first), 0);
    }
    v.ResizeToCurrent();
}

void InterfaceSwitch::FindTwinView(SwitchView& v, int a, bool notify) {
    v.ResetOperatorFlag();
    SwitchFrame* frame = v.frame();
    const ComponentRecord* ra = model_.Record(a);
    if (!frame || !ra || !CCommon::IsValidWindow(ra->control.get())) return;
    const COleControl* own = ra->control.get();
    const COleControl* twin = ra->twin;
    // From the design view the record's own twin pointer names the control to look for. From the
    // operator view the search runs backwards, over records whose twin is this control.
    if (&v == frame->designView()) {
        for (int q = 0; q < model_.RecordCount(); ++q) {
            const ComponentRecord* r = model_.Record(q);
            // The test on twin keeps a record without one from matching the first record that has
            // no control, since both pointers would be null.
            if (!twin || !r || r->control.get() != twin) continue;
            Switch(v);
            if (pause)
                pause(kTwinPauseMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(kTwinPauseMs));
            if (SwitchView* o = frame->operatorView()) o->SelectComponent(q);
        }
    } else if (&v == frame->operatorView()) {
        for (int q = 0; q < model_.RecordCount(); ++q) {
            const ComponentRecord* r = model_.Record(q);
            if (!r || !r->twin || r->twin != own) continue;
            Switch(v);
            if (SwitchView* d = frame->designView()) d->SelectComponent(q);
        }
    }
    // Runs whether or not a twin was found, and after the switch has already synchronised once.
    if (notify) {
        twins_.Capture(v.pageView());
        twins_.Apply(v.pageView());
    }
}

void InterfaceSwitch::Align(SwitchView& v, int c) {
    if (v.isOperatorView()) {
        if (postToProperties) postToProperties(kPropertyChanged, orv::win::WPARAM(c), 0);
        return;
    }
    if (model_.selection.empty()) return;
    const ComponentRecord* first = model_.Record(model_.selection.front());
    if (!first || first->isLink) return;
    if (c == kSameWidth || c == kSameHeight) {
        if (warn) warn(kSizeWarning, kSizeWarningCaption);
        return;
    }
    // A copy, so the reference stays fixed while the loop below also passes over the first record
    // itself.
    const ModelRect f = first->rect;
    std::vector<ComponentRecord*> chosen;
    for (std::int32_t i : model_.selection)
        if (ComponentRecord* r = model_.Record(i); r && !r->isLink) chosen.push_back(r);
    if (chosen.empty()) return;

    if (c == kDistributeHorizontally) {
        std::int32_t lo = chosen.front()->rect.left, hi = chosen.front()->rect.right;
        for (const ComponentRecord* r : chosen) lo = std::min(lo, r->rect.left), hi = std::max(hi, r->rect.right);
        // At least the first record is in chosen, so the divisor is never zero. For a span of 0 to
        // 120 and three records the step is 40, and the extra unit below puts the left edges at 0,
        // 41 and 82.
        const std::int32_t step = (hi - lo) / std::int32_t(chosen.size());
        for (ComponentRecord* r : chosen) {
            const std::int32_t width = r->rect.width();
            r->rect.left = lo;
            r->rect.right = lo + width;
            r->startRect = r->rect;
            lo += step + 1;
        }
    } else if (c == kDistributeVertically) {
        std::int32_t lo = chosen.front()->rect.top, hi = chosen.front()->rect.bottom;
        for (const ComponentRecord* r : chosen) lo = std::min(lo, r->rect.top), hi = std::max(hi, r->rect.bottom);
        const std::int32_t step = (hi - lo) / std::int32_t(chosen.size());
        for (ComponentRecord* r : chosen) {
            const std::int32_t height = r->rect.height();
            r->rect.bottom = hi;
            r->rect.top = hi - height;
            r->startRect = r->rect;
            hi -= step + 1;
        }
    } else {
        for (ComponentRecord* r : chosen) {
            ModelRect& x = r->rect;
            // The old edges are needed because x refers to the record itself: once one edge is
            // set, the other has to be worked out from the former size.
            const ModelRect old = x;
            switch (c) {
            case kAlignLeft: x.left = f.left; x.right = old.right + f.left - old.left; break;
            // Matches the bottom fields and carries top along. With f.bottom 60 and an old top of
            // 20 and bottom of 0, top becomes 60 + 20 - 0 = 80.
            case kAlignTop: x.bottom = f.bottom; x.top = f.bottom + old.top - old.bottom; break;
            case kAlignCentreHorizontal: {
                const std::int32_t d = (f.top + f.bottom) / 2 - (old.top + old.bottom) / 2;
                x.top += d;
                x.bottom += d;
                break;
            }
            case kAlignCentreVertical: {
                const std::int32_t d = (f.left + f.right) / 2 - (old.left + old.right) / 2;
                x.left += d;
                x.right += d;
                break;
            }
            case kAlignRight: x.right = f.right; x.left = f.right + old.left - old.right; break;
            case kAlignBottom: x.top = f.top; x.bottom = f.top + old.bottom - old.top; break;
            // An unknown command leaves at the first record, before a rectangle is changed or the
            // view repainted.
            default: return;
            }
            r->startRect = x;
        }
    }
    v.Repaint(false);
}

}  // namespace orv::sink
