#include "components/controls/common/slider.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "framework/fontstyle.h"
#include "framework/painting.h"
#include "platform/win/window.h"

namespace orv::controls {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

QColor Dimmed(const QColor& c) {
    return QColor(c.red() - c.red() / 5, c.green() - c.green() / 5, c.blue() - c.blue() / 5, c.alpha());
}

QBrush SliderGradient(const QRect& over, bool horizontal, const QColor& edge, const QColor& middle, double scale) {
    const QPointF from = horizontal ? QPointF(0, over.top()) : QPointF(over.left(), 0);
    const QPointF to = horizontal ? QPointF(0, over.top() + over.height()) : QPointF(over.left() + over.width(), 0);
    return QBrush(orv::paint::ThreeStopBlend(from, to, edge, middle, 0.5, scale));
}

ORV_BEGIN_MESSAGE_MAP(CSliderBase, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CSliderBase::OnTimerMessage)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &CSliderBase::OnLeave)
ORV_ON_MESSAGE(orv::win::WM_SETFOCUS, &CSliderBase::OnSetFocus)
ORV_ON_MESSAGE(orv::win::WM_KILLFOCUS, &CSliderBase::OnKillFocus)
ORV_END_MESSAGE_MAP()

int CSliderBase::OnCreateBlock() {
    orv::ole::SetTakesFocus(*this, true);
    return 0;
}

void CSliderBase::OnClose(std::uint32_t saveOption) {
    // Nothing of a repeat outlives the control: its timers die here, before the window.
    StopRepeats();
    orv::ole::ReleaseCapture(*this);
    COrvVisualOle::OnClose(saveOption);
}

double CSliderBase::Clamp(double v) const {
    if (std::isnan(v)) return Lo();
    return std::clamp(v, Lo(), Hi());
}

void CSliderBase::SetTextSize(std::int16_t v) { Store(textSize_, std::max<std::int16_t>(v, 5)); }

void CSliderBase::SetAccuracy(const std::string& v) {
    if (const int i = AccuracyIndex(v); i >= 0) accuracy_ = i;
    Changed();
}

std::string CSliderBase::GetCursorForm() {
    static const char* const names[] = {"Стрелка", "Эллипс", "Прямоугольник", "Треугольник"};
    return names[static_cast<int>(form_)];
}

void CSliderBase::SetCursorForm(const std::string& v) {
    static const char* const names[] = {"Стрелка", "Эллипс", "Прямоугольник", "Треугольник"};
    for (int i = 0; i < 4; ++i)
        if (v == names[i]) form_ = static_cast<CursorForm>(i);
    Changed();
}

// ---- pointer bookkeeping ------------------------------------------------------------------

void CSliderBase::EndPress() {
    pressed_ = false;
    dragging_ = false;
    StopRepeats();
    for (int side : {kTowardFrom, kTowardTo}) {
        sidePressed_[side] = false;
        alpha_[side] = 255;
    }
    orv::ole::ReleaseCapture(*this);
    Redraw();
}

void CSliderBase::SetSidePressed(int side, bool pressed) {
    sidePressed_[side] = pressed;
    alpha_[side] = pressed ? 100 : 255;
}

void CSliderBase::FollowSide(int side, bool onRectangle) {
    if (!sidePressed_[side]) return;
    const int alpha = onRectangle ? 100 : 255;
    if (alpha_[side] == alpha) return;
    alpha_[side] = alpha;
    Redraw();
}

LRESULT CSliderBase::OnLeave(WPARAM, LPARAM) {
    hover_ = false;
    EndPress();
    return 0;
}

LRESULT CSliderBase::OnSetFocus(WPARAM, LPARAM) {
    focus_ = true;
    return 0;
}

LRESULT CSliderBase::OnKillFocus(WPARAM, LPARAM) {
    focus_ = false;
    hover_ = false;
    // With the focus gone the button-up may never come: nothing of the press stays.
    EndPress();
    return 0;
}

// ---- the side repeat ---------------------------------------------------------------------

void CSliderBase::StartSideRepeat(int side) {
    StopRepeats();
    repeatSide_ = side;
    phase_ = RepeatPhase::FirstWait;
    orv::win::SetTimer(handle(), kSideRepeatTimer, 500);
}

void CSliderBase::StopRepeats() {
    if (phase_ != RepeatPhase::Idle) orv::win::KillTimer(handle(), kSideRepeatTimer);
    phase_ = RepeatPhase::Idle;
    StopOwnRepeats();
}

void CSliderBase::NextRepeatWait() {
    if (alpha_[repeatSide_] != 100) {
        phase_ = RepeatPhase::Paused;
        orv::win::SetTimer(handle(), kSideRepeatTimer, 20);
    } else {
        phase_ = RepeatPhase::Waiting;
        orv::win::SetTimer(handle(), kSideRepeatTimer, static_cast<orv::win::UINT>(RepeatWait()));
    }
}

LRESULT CSliderBase::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id != kSideRepeatTimer) {
        if (OnOwnTimer(id)) return 0;
        return OnTimer(id, lParam);
    }
    if (phase_ == RepeatPhase::Idle || !sidePressed_[repeatSide_]) {
        StopRepeats();
        return 0;
    }
    switch (phase_) {
    case RepeatPhase::FirstWait:
        BeginRepeatRun();
        NextRepeatWait();
        break;
    case RepeatPhase::Paused:
        NextRepeatWait();
        break;
    case RepeatPhase::Waiting:
        if (RepeatStep(repeatSide_))
            NextRepeatWait();
        else
            StopRepeats();
        break;
    case RepeatPhase::Idle:
        break;
    }
    return 0;
}

// ---- painting ------------------------------------------------------------------------------

const QFont& CSliderBase::ScaleFont() {
    const int style = FontStyleFromName(textStyle_);
    return scaleFont_.get({textSize_, style}, [&] { return orv::paint::MakeFont("Arial", textSize_, style); });
}

const QFont& CSliderBase::ValueFont() {
    const int style = FontStyleFromName(textStyle_);
    return valueFont_.get({textSize_ - 1, style}, [&] { return orv::paint::MakeFont("Arial", textSize_ - 1, style); });
}

const QPen& CSliderBase::LinePen() {
    return linePen_.get(enabled_, [&] {
        QPen pen(enabled_ ? QColor(0, 0, 0) : QColor(128, 128, 128));
        pen.setWidth(1);
        return pen;
    });
}

const QPen& CSliderBase::TextPen() {
    return textPen_.get({enabled_, textColor_}, [&] {
        return QPen(enabled_ ? orv::paint::FromColorRef(static_cast<std::uint32_t>(textColor_)) : QColor(128, 128, 128));
    });
}

const QBrush& CSliderBase::ShadowBrush(const QColor& c) {
    return shadow_.get(c.rgba(), [&] { return QBrush(c); });
}

namespace {
QColor colour(std::int32_t ref, int alpha = 255) {
    QColor c = orv::paint::FromColorRef(static_cast<std::uint32_t>(ref));
    c.setAlpha(alpha);
    return c;
}
}  // namespace

const QBrush& CSliderBase::TrackBrush(const QRect& over, bool horizontal, bool dim) {
    QColor edge = enabled_ ? colour(trackUp_) : QColor(192, 192, 192);
    QColor middle = enabled_ ? colour(trackDown_) : QColor(128, 128, 128);
    if (enabled_ && dim) edge = Dimmed(edge), middle = Dimmed(middle);
    return track_.get({over.x(), over.y(), over.width(), over.height(), edge.rgba(), middle.rgba(), horizontal},
                      [&] { return SliderGradient(over, horizontal, edge, middle, 0.6); });
}

const QBrush& CSliderBase::SideBrush(int side, const QRect& over, bool horizontal, bool dim) {
    const int a = alpha_[side];
    QColor edge = enabled_ ? colour(sideDown_, a) : QColor(128, 128, 128, a);
    QColor middle = enabled_ ? colour(sideUp_, a) : QColor(192, 192, 192, a);
    if (enabled_ && dim) edge = Dimmed(edge), middle = Dimmed(middle);
    return side_[side].get({over.x(), over.y(), over.width(), over.height(), edge.rgba(), middle.rgba(), horizontal},
                           [&] { return SliderGradient(over, horizontal, edge, middle, 0.9); });
}

const QBrush& CSliderBase::CursorBrush(const QRect& over, bool horizontal, bool dim) {
    QColor edge = enabled_ ? colour(cursorDown_) : QColor(128, 128, 128);
    QColor middle = enabled_ ? colour(cursorUp_) : QColor(192, 192, 192);
    if (enabled_ && dim) edge = Dimmed(edge), middle = Dimmed(middle);
    return cursor_.get({over.x(), over.y(), over.width(), over.height(), edge.rgba(), middle.rgba(), horizontal},
                       [&] { return SliderGradient(over, horizontal, edge, middle, 0.9); });
}

namespace {

QPainterPath polygon(std::initializer_list<QPoint> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(points))));
    path.closeSubpath();
    return path;
}

// The cursor's outline in the frame of a horizontal track: x along it, y
// across it, (0, 0) its top left, w along and h across; `before` says the
// scale lies at the small y side.
QPainterPath cursorOutline(CursorForm form, int w, int h, bool before) {
    QPainterPath path;
    switch (form) {
    case CursorForm::Arrow:
        return before ? polygon({{0, h}, {w / 2, 0}, {w, h}, {w / 2, h - h / 4}})
                      : polygon({{0, 0}, {w / 2, h}, {w, 0}, {w / 2, h / 4}});
    case CursorForm::Ellipse: path.addEllipse(QRectF(0, 3, w, h - 6)); return path;
    case CursorForm::Rectangle: path.addRect(QRectF(0, 2, w, h - 4)); return path;
    case CursorForm::Triangle:
        return before ? polygon({{0, h - 2}, {w / 2, 2}, {w, h - 2}}) : polygon({{0, 2}, {w / 2, h - 2}, {w, 2}});
    }
    return path;
}

// One grip dot: its shadow a pixel down and right, then the dot.
void gripDot(QPainter& p, const QBrush& shade, const QBrush& fill, int x, int y, int diameter) {
    QPainterPath shadow, dot;
    shadow.addEllipse(QRectF(x + 1, y + 1, diameter, diameter));
    dot.addEllipse(QRectF(x, y, diameter, diameter));
    p.fillPath(shadow, shade);
    p.fillPath(dot, fill);
}

}  // namespace

void CSliderBase::DrawCursor(QPainter& p, const QRect& r, bool horizontal, bool before, const QBrush& fill,
                             const QColor& shadow) {
    const bool pointed = form_ == CursorForm::Arrow || form_ == CursorForm::Triangle;
    const QBrush& shade = ShadowBrush(shadow);
    if (horizontal) {
        const int X = r.x(), Y = r.y(), w = r.width(), h = r.height();
        QPainterPath outline = cursorOutline(form_, w, h, before).translated(X, Y);
        p.fillPath(outline, fill);
        p.strokePath(outline, LinePen());

        int s = w > 24 ? w / 5 : 4;
        if (h / 3 <= s / 2) s = h / 2;
        if ((w < 25 && h < 15) || s <= 0) return;
        if (pointed && h <= w / 3) return;
        int y0 = 0, y1 = 0;
        if (form_ == CursorForm::Arrow) {
            y0 = before ? Y + h / 2 : Y + s / 2 + h / 4;
            y1 = before ? Y + h - h / 4 - s / 2 : Y + h / 2;
        } else if (form_ == CursorForm::Triangle) {
            y0 = before ? Y + h / 2 : Y + s;
            y1 = before ? Y + h - s : Y + h / 2;
        } else {
            y0 = Y + h / 3;
            y1 = Y + static_cast<int>(h / 1.5);
        }
        const int d = s / 2;
        auto dot = [&](int x, int y, int diameter) { gripDot(p, shade, fill, x, y, diameter); };
        if (w <= 10) {
            for (int y = y0; y < y1; y += s) dot(X + w / 2 - 2, y, 2);
            return;
        }
        const int n = (w - 2 * s) / s;
        if (!pointed) {
            for (int y = y0; y < y1; y += s)
                for (int x = X + s / 2; x < X + (n + 1) * s; x += s) dot(x, y, d);
            return;
        }
        const double D = ((y1 - y0) / s) / 1.5;
        int k = 1;
        int lastColumn = 0;
        for (int j = 1; X + j * s < X + (n + 1) * s; ++j) lastColumn = j;
        for (int y = y0; y < y1; y += s, ++k) {
            const bool nearTip = before ? k <= D : k - 1 >= D;
            for (int j = 1; X + j * s < X + (n + 1) * s; ++j) {
                const int x = X + j * s + s / 6;
                if (nearTip && (X + j * s == X + (w - n * s) / 2 || j == lastColumn)) continue;
                dot(x, y, d);
            }
        }
        return;
    }

    // Upright: X, Y the cursor's left and top, cw across the track, sh along it.
    const int X = r.x(), Y = r.y(), cw = r.width(), sh = r.height(), cy = Y + sh / 2;
    QPainterPath outline;
    switch (form_) {
    case CursorForm::Arrow:
        outline = before ? polygon({{X, cy}, {X + cw, Y}, {X + cw - cw / 4, cy}, {X + cw, Y + sh}})
                         : polygon({{X, Y}, {X + cw, cy}, {X, Y + sh}, {X + cw / 4, cy}});
        break;
    case CursorForm::Ellipse: outline.addEllipse(QRectF(X + 3, Y, cw - 6, sh)); break;
    case CursorForm::Rectangle: outline.addRect(QRectF(X + 2, Y, cw - 4, sh)); break;
    case CursorForm::Triangle:
        outline = before ? polygon({{X + 2, cy}, {X + cw - 2, Y}, {X + cw - 2, Y + sh}})
                         : polygon({{X + 2, Y}, {X + cw - 2, cy}, {X + 2, Y + sh}});
        break;
    }
    p.fillPath(outline, fill);
    p.strokePath(outline, LinePen());

    int s = sh > 24 ? sh / 5 : 4;
    if (s / 2 >= cw / 3) s = cw / 2;
    if (sh < 2 || (sh < 25 && cw < 15) || s <= 0) return;
    if (pointed && sh / 3 >= cw) return;
    int x0 = 0, x1 = 0;
    if (form_ == CursorForm::Arrow) {
        x0 = before ? X + cw / 2 : X + s / 2 + cw / 4;
        x1 = before ? X + cw - s / 2 - cw / 4 : X + cw / 2;
    } else if (form_ == CursorForm::Triangle) {
        x0 = before ? X + cw / 2 : X + s;
        x1 = before ? X + cw - s : X + cw / 2;
    } else {
        x0 = X + cw / 3;
        x1 = X + static_cast<int>(cw / 1.5);
    }
    const int d = s / 2;
    auto dot = [&](int x, int y, int diameter) { gripDot(p, shade, fill, x, y, diameter); };
    if (sh <= 10) {
        for (int x = x0; x < x1; x += s) dot(x, Y + sh / 2 - 2, 2);
        return;
    }
    const int n = (sh - 2 * s) / s;
    std::vector<int> rows;
    for (int y = Y + (sh - n * s) / 2; y < Y + (n + 1) * s; y += s) rows.push_back(y);
    if (rows.empty()) return;
    if (!pointed) {
        const int k = (x1 - x0) / s;
        for (int y : rows)
            for (int x = X + cw / 2 - s * k / 2; x < X + cw / 2 + s * k / 2; x += s) dot(x, y, d);
        return;
    }
    const double D = ((x1 - x0) / s) / 1.5;
    int q = 1;
    for (int x = x0; x < x1; x += s, ++q) {
        const bool nearTip = before ? q <= D : q - 1 >= D;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (nearTip && (i == 0 || i + 1 == rows.size())) continue;
            dot(x, rows[i] + s / 6, d);
        }
    }
}

}  // namespace orv::controls
