// The vertical slider: the upright sibling of the horizontal one. DigitTo at
// the top, DigitFrom at the bottom, linear only; a side rectangle at each end
// steps by ScrollStep (1 % of the range when it is 0) and, held, walks the
// cursor 2 pixels every 10 ms, 5 after the first second. No wheel, no
// double-click, no walking toward the pointer, no hover dimming; a
// CurrentValue put moves the cursor without sending.

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "components/controls/common/slider.h"
#include "components/widgets/common/shapes.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::controls;
using orv::win::GET_X_LPARAM;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
using orv::win::GET_Y_LPARAM;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Вертикальная прокрутка", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000,
                                 .layout = orv::controls::kSliderPins};

}  // namespace

// Geometry() is worked out afresh for paints, hit tests and moves, so a changed property leaves no
// stale layout behind. A side press goes through OnLButtonDown and then RepeatStep, a drag through
// OnMouseMove; each sets value_ first and then sends it.
class CORVVertSliderCtrl : public CSliderBase {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVVertSliderCtrl() : CSliderBase(kShape) {}

    void SetCurrentValue(float v) { Store(value_, Clamp(v)); }
    void SetDigitFrom(float v) {
        // A NaN or infinite bound is ignored. DigitFrom may lie above DigitTo; OnLButtonDown picks
        // its direction accordingly.
        if (std::isfinite(v)) from_ = v;
        Changed();
    }
    void SetDigitTo(float v) {
        if (std::isfinite(v)) to_ = v;
        Changed();
    }
    void SetScrollStep(float v) {
        // The sign is dropped, so -2 becomes 2; the direction comes from the side pressed. A step
        // of 0 selects the 1 % step and unrounded dragging.
        if (std::isfinite(v)) step_ = std::fabs(v);
        Changed();
    }
    std::string GetLinearOrientation() { return left_ ? "left" : "right"; }
    void SetLinearOrientation(const std::string& v) { Store(left_, v == "left"); }

protected:
    int OnCreateBlock() override {
        CSliderBase::OnCreateBlock();
        SetStandardSize(115, 45, 55, 500, true);
        return 0;
    }
    void OnDraw(QPainter& painter) override;
    // Without this reset a second hold would begin at the fast pace.
    void BeginRepeatRun() override { elapsed_ = 0; }
    bool RepeatStep(int side) override;
    // Must equal the 10 that RepeatStep adds to elapsed_, or the change of pace no longer falls at
    // one second.
    int RepeatWait() const override { return 10; }

private:
    // One computed layout: e is the height that margin and side rectangle take at each end, TX and
    // TW are the track's left edge and width, H is the height used, and axis maps values to
    // pixels.
    struct Layout {
        int e = 0, TW = 5, TX = 0, H = 0;
        bool smallTrack = false;
        QRect track;
        Axis axis;
    };
    Layout Geometry() {
        const QSize size = PictureSize();
        Layout g;
        g.e = sideWidth_ + kMargin;
        // Keeps the track's height from going negative when the control is lower than its two ends
        // together.
        g.H = std::max(size.height(), 2 * g.e);
        int TW = size.width() - 10;
        if (scaleVisible_) {
            const double wider = std::max(std::fabs(from_), std::fabs(to_));
            TW = size.width() - tickLength_ - gap_ -
                 QFontMetrics(ScaleFont()).horizontalAdvance(FormatScaleValue(wider, accuracy_)) - 4;
        }
        // Noted before the width is raised to 5, since g.TW no longer tells afterwards; OnDraw
        // uses it to choose the corners of the side rectangles.
        g.smallTrack = TW < 5;
        g.TW = std::max(TW, 5);
        g.TX = left_ ? size.width() - g.TW - 5 : 5;
        g.track = QRect(g.TX, g.e, g.TW, g.H - 2 * g.e);
        // f equals height - e - 2, so the axis is two pixels shorter than the track: with height
        // 200 and e 20, f is 178, the axis length 158 and the track 160. to_ comes before from_
        // because the top pixel stands for DigitTo.
        const int f = size.height() - kMargin - sideWidth_ - 2;
        g.axis = Axis{g.e, f - g.e, to_, from_, false, scrollerWidth_ / 2};
        return g;
    }
    int CursorTop() { return ValueToPixel(Geometry().axis, value_) - scrollerWidth_ / 2; }
    QRect CursorRect() {
        const Layout g = Geometry();
        return QRect(g.TX - 4, CursorTop(), g.TW + 8, scrollerWidth_);
    }
    int SideAt(int x, int y) {
        const Layout g = Geometry();
        const int h = PictureSize().height();
        if (x < g.TX || x > g.TX + g.TW) return -1;
        if (y >= kMargin && y <= kMargin + sideWidth_) return kTowardTo;
        if (y >= h - sideWidth_ - kMargin && y <= h - kMargin) return kTowardFrom;
        return -1;
    }
    bool OnCursor(int x, int y) {
        const QRect c = CursorRect();
        return x >= c.left() && x <= c.left() + c.width() && y >= c.top() && y <= c.top() + c.height();
    }

    LRESULT OnLButtonDown(WPARAM, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        EndPress();
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM lParam);

    bool left_ = true;
    int elapsed_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVVertSliderCtrl, CSliderBase)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVVertSliderCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVVertSliderCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &CORVVertSliderCtrl::OnMouseMove)
ORV_END_MESSAGE_MAP()

LRESULT CORVVertSliderCtrl::OnLButtonDown(WPARAM, LPARAM lParam) {
    if (!enabled_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    BeginPress();
    // The cursor is tested first, so where it covers part of a side rectangle the press begins a
    // drag and not a step.
    if (OnCursor(x, y)) {
        dragging_ = true;
    } else if (const int side = SideAt(x, y); side >= 0) {
        dragging_ = false;
        // A range of 0 to 200 with step 0 gives d = 2, so a press at the top takes 50 to 52. With
        // DigitFrom 100 and DigitTo 0 the sign at the top is -1, which moves the value down toward
        // 0.
        const double d = step_ != 0 ? step_ : (Hi() - Lo()) / 100;
        const bool towardTo = side == kTowardTo;
        const double sign = (to_ >= from_) == towardTo ? 1 : -1;
        value_ = static_cast<float>(Clamp(value_ + sign * d));
        SendValue();
        SetSidePressed(side, true);
        StartSideRepeat(side);
    }
    pressed_ = true;
    Redraw();
    return 0;
}

LRESULT CORVVertSliderCtrl::OnMouseMove(WPARAM, LPARAM lParam) {
    if (!enabled_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const int side = SideAt(x, y);
    FollowSide(kTowardTo, side == kTowardTo);
    FollowSide(kTowardFrom, side == kTowardFrom);
    ShowHand(pressed_ || side >= 0 || OnCursor(x, y));
    if (!pressed_ || !dragging_) return 0;
    const Layout g = Geometry();
    const int h = PictureSize().height();
    // At e or above, and at h - e - 2 or below, the pointer is replaced by the pixel of the bound
    // there, so a drag beyond an end stops at that end.
    int yy = y;
    if (y <= g.e)
        yy = ValueToPixel(g.axis, to_);
    else if (y >= h - g.e - 2)
        yy = ValueToPixel(g.axis, from_);
    // PixelToValue takes the cursor's top edge, as in RepeatStep, so half the cursor's height
    // comes off the pointer position.
    const double v = PixelToValue(g.axis, yy - scrollerWidth_ / 2);
    // trunc rounds toward zero and multiples count from 0, not from DigitFrom: with step 5, 17.9
    // gives 15 and -17.9 gives -15. Clamping comes last because a multiple can fall outside the
    // range: 4 in a range from 3 becomes 0 and is brought back to 3.
    value_ = static_cast<float>(step_ == 0 ? Clamp(v) : Clamp(std::trunc(v / step_) * step_));
    SendValue();
    Redraw();
    return 0;
}

// Moves by pixels, so ScrollStep plays no part and the value is not rounded to it. Returns false
// once the end is reached.
bool CORVVertSliderCtrl::RepeatStep(int side) {
    const Layout g = Geometry();
    // Added before the test, so 99 calls move 2 pixels and the 100th, at 1000, is the first to
    // move 5.
    elapsed_ += 10;
    const int m = elapsed_ < 1000 ? 2 : 5;
    const int half = scrollerWidth_ / 2;
    const int top = ValueToPixel(g.axis, value_) - half;
    const int end = side == kTowardTo ? g.axis.start : g.axis.start + g.axis.length;
    int next = side == kTowardTo ? top - m : top + m;
    const bool reached = side == kTowardTo ? next + half <= end : next + half >= end;
    // With end 20, half 5 and top 16, a 2-pixel step gives 14, whose middle 19 is past the end, so
    // next becomes 15 and the middle lands on 20.
    if (reached) next = end - half;
    value_ = static_cast<float>(PixelToValue(g.axis, next));
    SendValue();
    Redraw();
    return !reached;
}

void CORVVertSliderCtrl::OnDraw(QPainter& p) {
    if (m_viewMode != VIEW_OPERATOR) return;
    p.setRenderHint(QPainter::Antialiasing);
    const Layout g = Geometry();
    const int inner = g.smallTrack ? 4 : 6;
    const QRect cursor = CursorRect();
    const QBrush& track = TrackBrush(g.track, false, false);
    const QBrush& cursorBrush = CursorBrush(g.track, false, false);
    const QBrush& topSide = SideBrush(kTowardTo, g.track, false, false);
    const QBrush& bottomSide = SideBrush(kTowardFrom, g.track, false, false);
    const int w = sideWidth_, h = PictureSize().height();

    // Each end is painted with the track's brush and then with its own brush one pixel smaller all
    // round, which leaves a thin rim in the track's colours.
    DrawRoundedRect(kTopCorners, p, nullptr, &track, g.TX, kMargin, g.TW, w, 4);
    DrawRoundedRect(kTopCorners, p, nullptr, &topSide, g.TX + 1, kMargin + 1, g.TW - 2, w - 2, inner);
    DrawRoundedRect(kBottomCorners, p, nullptr, &track, g.TX, h - w - kMargin, g.TW, w, 4);
    DrawRoundedRect(kBottomCorners, p, nullptr, &bottomSide, g.TX + 1, h - w - kMargin + 1, g.TW - 2, w - 2, inner);
    p.fillRect(g.track, track);

    const int R = g.TX + 1, S = g.TW - 2, Ht = g.track.height();
    const int near = R + S - S / 10, far = R + S - static_cast<int>(S / 1.1);
    // With w = 20 the upper base lies 14 below the margin and the tip 6, so the arrow points up.
    // The lower pair is measured the same way from the bottom outer edge and points down.
    const int topBase = kMargin + w / 5 + w / 2, topTip = kMargin + w / 3;
    const int bottomBase = kMargin + Ht + 2 * w - w / 2 - w / 5, bottomTip = kMargin + Ht + 2 * w - w / 3;
    QPainterPath arrows;
    arrows.addPolygon(QPolygonF(QPolygon({QPoint(near, topBase), QPoint(far, topBase), QPoint(R + S / 2, topTip)})));
    arrows.closeSubpath();
    arrows.addPolygon(
        QPolygonF(QPolygon({QPoint(near, bottomBase), QPoint(far, bottomBase), QPoint(R + S / 2, bottomTip)})));
    arrows.closeSubpath();
    p.fillPath(arrows, track);

    DrawCursor(p, cursor, false, left_, cursorBrush, QColor(0, 0, 0));
    if (scaleVisible_) {
        UprightScaleGeometry s{g.axis, left_ ? g.TX - gap_ : g.TX + g.TW + gap_, left_, tickLength_, underline_,
                               accuracy_};
        static const QPen minor(QColor(0, 0, 0));
        DrawUprightScale(p, s, LinePen(), minor, TextPen(), ScaleFont());
    }
}

// Accessors not defined in this class, such as GetTextSize, are inherited from CSliderBase.
ORV_BEGIN_MEMBERS(CORVVertSliderCtrl, CSliderBase)
ORV_DISP_PROPERTY_EX(1, "TextSize", GetTextSize, SetTextSize)
ORV_DISP_PROPERTY_EX(2, "TextStyle", GetTextStyle, SetTextStyle)
ORV_DISP_PROPERTY_EX(3, "CurrentValue", GetCurrentValue, SetCurrentValue)
ORV_DISP_PROPERTY_EX(4, "DigitFrom", GetDigitFrom, SetDigitFrom)
ORV_DISP_PROPERTY_EX(5, "DigitTo", GetDigitTo, SetDigitTo)
ORV_DISP_PROPERTY_EX(6, "ScrollStep", GetScrollStep, SetScrollStep)
ORV_DISP_PROPERTY_EX(7, "Accuracy", GetAccuracy, SetAccuracy)
ORV_DISP_PROPERTY_EX(8, "LinearGap", GetLinearGap, SetLinearGap)
ORV_DISP_PROPERTY_EX(9, "LinearsHeight", GetLinearsHeight, SetLinearsHeight)
ORV_DISP_PROPERTY_EX(10, "LinearsUnderline", GetLinearsUnderline, SetLinearsUnderline)
ORV_DISP_PROPERTY_EX(11, "ScrollerWidth", GetScrollerWidth, SetScrollerWidth)
ORV_DISP_PROPERTY_EX(12, "WidthSideRects", GetWidthSideRects, SetWidthSideRects)
ORV_DISP_PROPERTY_EX(14, "TextColor", GetTextColor, SetTextColor)
ORV_DISP_PROPERTY_EX(15, "BackColorUp", GetBackColorUp, SetBackColorUp)
ORV_DISP_PROPERTY_EX(16, "BackColorDown", GetBackColorDown, SetBackColorDown)
ORV_DISP_PROPERTY_EX(17, "SideRectsUpColor", GetSideRectsUpColor, SetSideRectsUpColor)
ORV_DISP_PROPERTY_EX(18, "SideRectsDownColor", GetSideRectsDownColor, SetSideRectsDownColor)
ORV_DISP_PROPERTY_EX(19, "CursorUpColor", GetCursorUpColor, SetCursorUpColor)
ORV_DISP_PROPERTY_EX(20, "CursorDownColor", GetCursorDownColor, SetCursorDownColor)
ORV_DISP_PROPERTY_EX(21, "CursorForm", GetCursorForm, SetCursorForm)
ORV_DISP_PROPERTY_EX(22, "LinearVisible", GetLinearVisible, SetLinearVisible)
ORV_DISP_PROPERTY_EX(23, "LinearOrientation", GetLinearOrientation, SetLinearOrientation)
ORV_DISP_PROPERTY_EX(24, "Enabled", GetEnabled, SetEnabled)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVVertSliderCtrl)
