#include "components/controls/ORVHorSlider/horslider.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/widgets/common/shapes.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

namespace orv::controls {

using namespace orv::proto;
using orv::win::GET_X_LPARAM;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
using orv::win::GET_Y_LPARAM;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Горизонтальная прокрутка", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000,
                                 .layout = orv::controls::kSliderPins};

}  // namespace

CORVHorSliderCtrl::CORVHorSliderCtrl() : CSliderBase(kShape) {}

ORV_BEGIN_MESSAGE_MAP(CORVHorSliderCtrl, CSliderBase)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVHorSliderCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVHorSliderCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDBLCLK, &CORVHorSliderCtrl::OnLButtonDblClk)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &CORVHorSliderCtrl::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_MOUSEWHEEL, &CORVHorSliderCtrl::OnMouseWheel)
ORV_END_MESSAGE_MAP()

int CORVHorSliderCtrl::OnCreateBlock() {
    CSliderBase::OnCreateBlock();
    SetStandardSize(115, 45, 500, 45, true);
    return 0;
}

// ---- puts ------------------------------------------------------------------------------------

void CORVHorSliderCtrl::SetCurrentValue(float v) {
    value_ = static_cast<float>(Clamp(v));
    SendValue();
    Changed();
}

namespace {
// The step raised by tens until it is not below a billionth of either end's
// magnitude (tens counted in double, so that 0.01 raised twice is 1, not 0.99999994).
float raised(double step, double from, double to) {
    const double floor = std::max(std::fabs(from), std::fabs(to)) / 1e9 * (1 - 1e-6);
    if (step == 0 || !std::isfinite(floor)) return static_cast<float>(step);
    int tens = 0;
    while (step * std::pow(10.0, tens) < floor && tens < 400) ++tens;
    return static_cast<float>(step * std::pow(10.0, tens));
}
}  // namespace

void CORVHorSliderCtrl::RaiseStep() { step_ = raised(step_, from_, to_); }

void CORVHorSliderCtrl::SetDigitFrom(float v) {
    if (!std::isfinite(v)) return;
    if (v != from_) {
        if (log_ && v <= 0) v = 0.001f;
        from_ = v;
        RaiseStep();
    }
    Changed();
}

void CORVHorSliderCtrl::SetDigitTo(float v) {
    if (!std::isfinite(v)) return;
    if (v != to_) {
        if (log_ && v <= 0) v = 0.001f;
        to_ = v;
        RaiseStep();
    }
    Changed();
}

void CORVHorSliderCtrl::SetScrollStep(float v) {
    if (!std::isfinite(v)) return;
    if (const float s = std::fabs(v); s != step_) step_ = raised(s, from_, to_);
    Changed();
}

void CORVHorSliderCtrl::SetScale(const std::string& v) {
    if (v == "Логарифмический" && !log_) {
        log_ = true;
        if (from_ <= 0) from_ = 0.001f;
        if (to_ <= 0) to_ = 0.001f;
    } else if (v == "Линейный") {
        log_ = false;
    }
    Changed();
}

// ---- layout ----------------------------------------------------------------------------------

CORVHorSliderCtrl::Layout CORVHorSliderCtrl::Geometry() const {
    const QSize size = PictureSize();
    const int h = size.height();
    Layout g;
    int H;
    if (!valueVisible_ && !scaleVisible_)
        H = h - 10;
    else if (scaleVisible_ && !valueVisible_)
        H = h - 2 * textSize_ - tickLength_ - gap_;
    else if (!scaleVisible_)
        H = h - 2 * textSize_ - gap_;
    else
        H = h - 2 * textSize_ - 20 - tickLength_ - gap_;
    g.smallTrack = H < 5;
    g.H = std::max(H, 5);
    g.T = up_ ? h - g.H - 5 : 5;
    const int a = sideWidth_ + kMargin;
    g.W = std::max(size.width(), 2 * a);
    g.track = QRect(a, g.T, g.W - 2 * a, g.H);
    g.L = size.width() - 2 * a - 2;
    g.axis = Axis{a, g.L, from_, to_, log_, scrollerWidth_ / 2};
    return g;
}

int CORVHorSliderCtrl::CursorX() const { return ValueToPixel(Geometry().axis, value_) - scrollerWidth_ / 2; }

QRect CORVHorSliderCtrl::CursorRect() const {
    const Layout g = Geometry();
    return QRect(CursorX(), g.T - 4, scrollerWidth_, g.H + 8);
}

int CORVHorSliderCtrl::SideAt(int x, int y) const {
    const Layout g = Geometry();
    if (y < g.T || y > g.T + g.H) return -1;
    if (x >= kMargin && x <= kMargin + sideWidth_) return kTowardFrom;
    if (x >= Width() - sideWidth_ - kMargin && x <= Width() - kMargin) return kTowardTo;
    return -1;
}

bool CORVHorSliderCtrl::OnCursor(int x, int y) const {
    const QRect c = CursorRect();
    return x >= c.left() && x <= c.left() + c.width() && y >= c.top() && y <= c.top() + c.height();
}

// ---- steps -----------------------------------------------------------------------------------

void CORVHorSliderCtrl::Step(bool up, int n) {
    double s = DecadeStep(value_, up), f = (Hi() - Lo()) / 100;
    if (from_ > to_) s = -s, f = -f;
    if (s == 0) s = f;
    value_ = static_cast<float>(Clamp(up ? value_ + n * s : value_ - n * s));
    SendValue();
}

void CORVHorSliderCtrl::StepDown(int n, bool press) {
    Step(false, n);
    if (press) SetSidePressed(kTowardFrom, true);
}

void CORVHorSliderCtrl::StepUp(int n, bool press) {
    Step(true, n);
    if (press) SetSidePressed(kTowardTo, true);
}

bool CORVHorSliderCtrl::StepTowardPointer(int x) {
    const Layout g = Geometry();
    const int w = scrollerWidth_;
    const int M = CursorX() + w / 2;
    if (x == M) return false;
    const bool up = x > M;
    const double v = value_;
    double s = DecadeStep(v, up), f = (Hi() - Lo()) / 100;
    if (from_ > to_) s = -s, f = -f;
    double p = 100 * s;
    if (up) {
        const double t = v > 0 ? std::pow(10.0, std::trunc(std::log10(v) + 1)) : 0;
        if (t < v + p) p = t - v;
    } else {
        const double b = v <= 0 ? 0 : std::pow(10.0, std::trunc(std::log10(v) - (v <= 1 ? 1 : 0.5)));
        if (b > v - p) p = v - b;
    }
    if (p == 0) p = f;
    if (p == 0) {
        const int X = CursorX();
        p = std::fabs(PixelToValue(g.axis, up ? X + g.L / 10 : X - g.L / 10) - PixelToValue(g.axis, X));
    }
    const double target = PixelToValue(g.axis, x - w / 2);
    const double next = up ? std::min(v + p, target) : std::max(v - p, target);
    value_ = static_cast<float>(RoundToSignificant(Clamp(next), 1));
    SendValue();
    Redraw();
    return true;
}

void CORVHorSliderCtrl::BeginRepeatRun() {
    interval_ = 140;
    count_ = 1;
}

bool CORVHorSliderCtrl::RepeatStep(int side) {
    const bool up = side == kTowardTo;
    double s = DecadeStep(value_, up), f = (Hi() - Lo()) / 100;
    if (from_ > to_) s = -s, f = -f;
    if (s == 0) s = f;
    const double delta = 10 * s;
    if (count_ > 9) {
        count_ = 1;
        interval_ = static_cast<int>(interval_ * 1.5);
        value_ = static_cast<float>(RoundToSignificant(value_, 1));
    }
    value_ = static_cast<float>(Clamp(up ? value_ + delta : value_ - delta));
    ++count_;
    SendValue();
    Redraw();
    if (step_ != 0) return !(value_ == Lo() || value_ == Hi());
    const int centre = CursorX() + scrollerWidth_ / 2;
    const bool atEnd = up ? centre >= Width() - sideWidth_ - kMargin - 2 : centre <= sideWidth_ + kMargin;
    if (!atEnd) return true;
    const float end = up ? to_ : from_;
    if (!log_ && value_ != end) {
        value_ = end;
        SendValue();
        Redraw();
    }
    return false;
}

void CORVHorSliderCtrl::StopOwnRepeats() {
    if (trackRunning_) orv::win::KillTimer(handle(), kTrackTimer);
    trackRunning_ = false;
}

bool CORVHorSliderCtrl::OnOwnTimer(std::uintptr_t id) {
    if (id != kTrackTimer) return false;
    if (!trackRunning_) return true;
    if (!pressed_ || !StepTowardPointer(pointerX_)) {
        StopOwnRepeats();
        return true;
    }
    orv::win::SetTimer(handle(), kTrackTimer, trackFirst_ ? 700 : 200);
    trackFirst_ = false;
    return true;
}

// ---- pointer -----------------------------------------------------------------------------------

LRESULT CORVHorSliderCtrl::OnLButtonDown(WPARAM, LPARAM lParam) {
    if (!enabled_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    pointerX_ = x, pointerY_ = y;
    BeginPress();
    if (OnCursor(x, y)) {
        dragging_ = true;
    } else {
        dragging_ = false;
        const int side = SideAt(x, y);
        if (side == kTowardFrom) {
            StepDown(10, true);
            StartSideRepeat(side);
        } else if (side == kTowardTo) {
            StepUp(10, true);
            StartSideRepeat(side);
        } else {
            sidePressed_[kTowardFrom] = sidePressed_[kTowardTo] = false;
            if (focus_) {
                StopRepeats();
                trackRunning_ = true;
                trackFirst_ = true;
                orv::win::SetTimer(handle(), kTrackTimer, 200);
            }
        }
    }
    pressed_ = true;
    Redraw();
    return 0;
}

LRESULT CORVHorSliderCtrl::OnLButtonUp(WPARAM, LPARAM) {
    EndPress();
    return 0;
}

LRESULT CORVHorSliderCtrl::OnLButtonDblClk(WPARAM, LPARAM lParam) {
    if (!enabled_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const int side = SideAt(x, y);
    if (side == kTowardFrom) {
        StepDown(10, true);
        Redraw();
    } else if (side == kTowardTo) {
        StepUp(10, true);
        Redraw();
    } else if (const int X = x - scrollerWidth_ / 2; X != CursorX()) {
        SetCurrentValue(static_cast<float>(RoundToSignificant(PixelToValue(Geometry().axis, X), 1)));
    }
    return 0;
}

void CORVHorSliderCtrl::Drag(int x) {
    const Layout g = Geometry();
    const int w = scrollerWidth_;
    if (x <= sideWidth_ + kMargin)
        x = ValueToPixel(g.axis, from_);
    else if (x >= Width() - sideWidth_ - kMargin - 2)
        x = ValueToPixel(g.axis, to_);
    const int X = x - w / 2;
    const double v = PixelToValue(g.axis, X);
    const int before = CursorX();
    if (log_) {
        if (v >= to_ - to_ / 1000)
            value_ = to_;
        else if (v <= from_ + from_ / 1000)
            value_ = from_;
        else
            value_ = static_cast<float>(Clamp(RoundToSignificant(v, 1)));
    } else if (step_ != 0) {
        value_ = static_cast<float>(Clamp(std::trunc(v / step_) * step_));
    } else if (X != before) {
        value_ = static_cast<float>(Clamp(v));
    }
    SendValue();
    if (CursorX() != before) Redraw();
}

LRESULT CORVHorSliderCtrl::OnMouseMove(WPARAM, LPARAM lParam) {
    if (!enabled_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    pointerX_ = x, pointerY_ = y;
    const int side = SideAt(x, y);
    FollowSide(kTowardFrom, side == kTowardFrom);
    FollowSide(kTowardTo, side == kTowardTo);
    ShowHand(pressed_ || side >= 0 || OnCursor(x, y));
    if (pressed_ && dragging_) Drag(x);
    if (!hover_) {
        hover_ = true;
        Redraw();
    }
    return 0;
}

LRESULT CORVHorSliderCtrl::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    if (!enabled_ || !focus_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const QSize size = PictureSize();
    if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) return 0;
    const int delta = static_cast<std::int16_t>(orv::win::HIWORD(static_cast<std::intptr_t>(wParam)));
    const int n = std::abs(delta / orv::win::WHEEL_DELTA);
    if (delta < 0)
        StepUp(n, false);
    else
        StepDown(n, false);
    Redraw();
    return 0;
}

// ---- painting ------------------------------------------------------------------------------

void CORVHorSliderCtrl::OnDraw(QPainter& p) {
    if (m_viewMode != VIEW_OPERATOR) return;
    p.setRenderHint(QPainter::Antialiasing);
    const Layout g = Geometry();
    const int inner = g.smallTrack ? 4 : 6;
    const bool dim = !hover_;
    const QRect cursor = CursorRect();
    const QBrush& track = TrackBrush(g.track, true, dim);
    const QBrush& cursorBrush = CursorBrush(cursor, true, dim);
    const QBrush& fromSide = SideBrush(kTowardFrom, cursor, true, dim);
    const QBrush& toSide = SideBrush(kTowardTo, cursor, true, dim);
    const QFont& font = ScaleFont();

    if (valueVisible_) {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value_));
        const QString text = QString::fromLatin1(buffer);
        const int chars = static_cast<int>(text.size());
        const int top = scaleVisible_ ? g.T - 2 * textSize_ - 10 - tickLength_ - gap_ : g.T - gap_ - textSize_;
        p.setFont(ValueFont());
        p.setPen(TextPen());
        p.drawText(QRect(g.W / 2 - 16 * chars, top, 32 * chars, textSize_ + 5), Qt::AlignCenter, text);
    }

    const int w = sideWidth_;
    DrawRoundedRect(kLeftCorners, p, nullptr, &track, kMargin, g.T, w, g.H, 4);
    DrawRoundedRect(kLeftCorners, p, nullptr, &fromSide, kMargin + 1, g.T + 1, w - 2, g.H - 2, inner);
    DrawRoundedRect(kRightCorners, p, nullptr, &track, g.W - w - kMargin, g.T, w, g.H, 4);
    DrawRoundedRect(kRightCorners, p, nullptr, &toSide, g.W - w - kMargin + 1, g.T + 1, w - 2, g.H - 2, inner);
    p.fillRect(g.track, track);

    // The arrows of the side rectangles.
    const int t = g.T + 1, h = g.H - 2;
    const int lower = t + h - h / 10, upper = t + h - static_cast<int>(h / 1.1);
    const int leftBase = kMargin + w / 5 + w / 2, leftTip = kMargin + w / 3;
    const int rightBase = kMargin + g.track.width() + 2 * w - w / 2 - w / 5;
    const int rightTip = kMargin + g.track.width() + 2 * w - w / 3;
    QPainterPath arrows;
    arrows.addPolygon(QPolygonF(QPolygon({QPoint(leftBase, lower), QPoint(leftBase, upper), QPoint(leftTip, t + h / 2)})));
    arrows.closeSubpath();
    arrows.addPolygon(QPolygonF(QPolygon({QPoint(rightBase, lower), QPoint(rightBase, upper), QPoint(rightTip, t + h / 2)})));
    arrows.closeSubpath();
    p.fillPath(arrows, track);

    DrawCursor(p, cursor, true, up_, cursorBrush, QColor(68, 68, 78));
    if (scaleVisible_) {
        ScaleGeometry s{g.axis, g.T, g.H, up_, gap_, tickLength_, underline_, textSize_, accuracy_};
        DrawScale(p, s, LinePen(), TextPen(), font);
    }
}

}  // namespace orv::controls

using orv::controls::CORVHorSliderCtrl;

ORV_BEGIN_MEMBERS(CORVHorSliderCtrl, orv::controls::CSliderBase)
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
ORV_DISP_PROPERTY_EX(13, "CurrentValVisible", GetCurrentValVisible, SetCurrentValVisible)
ORV_DISP_PROPERTY_EX(14, "TextColor", GetTextColor, SetTextColor)
ORV_DISP_PROPERTY_EX(15, "backColorUp", GetBackColorUp, SetBackColorUp)
ORV_DISP_PROPERTY_EX(16, "backColorDown", GetBackColorDown, SetBackColorDown)
ORV_DISP_PROPERTY_EX(17, "SideRectsUpColor", GetSideRectsUpColor, SetSideRectsUpColor)
ORV_DISP_PROPERTY_EX(18, "SideRectsDownColor", GetSideRectsDownColor, SetSideRectsDownColor)
ORV_DISP_PROPERTY_EX(19, "CursorUpColor", GetCursorUpColor, SetCursorUpColor)
ORV_DISP_PROPERTY_EX(20, "CursorDownColor", GetCursorDownColor, SetCursorDownColor)
ORV_DISP_PROPERTY_EX(21, "CursorForm", GetCursorForm, SetCursorForm)
ORV_DISP_PROPERTY_EX(22, "LinearVisible", GetLinearVisible, SetLinearVisible)
ORV_DISP_PROPERTY_EX(23, "LinearOrientation", GetLinearOrientation, SetLinearOrientation)
ORV_DISP_PROPERTY_EX(24, "Enabled", GetEnabled, SetEnabled)
ORV_DISP_PROPERTY_EX(25, "Scale", GetScale, SetScale)
ORV_END_MEMBERS()

#ifndef ORV_SLIDER_IN_BENCH
ORV_COMPONENT_CLASS(CORVHorSliderCtrl)
#endif
