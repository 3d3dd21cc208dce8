// The lamp: a logical value on its pin lights it in its on or off colour; a
// lamp that is not enabled is grey. Round or rectangular, painted as a lit
// lens (glow, shaded body, sheen, highlight).
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "components/indicators/common/indicator.h"
#include "components/indicators/common/shades.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::int32_t> kSwitch{
    {.id = 1, .name = "Вкл\\Выкл", .comment = "\"Выключатель\", состояния истина, ложь"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSwitch};
constexpr orv::kit::Shape kShape{.displayName = "Световой индикатор", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .queOnRun = 3, .layout = kPins};

// Runs the same curve over red, green and blue separately; the alpha of c is dropped and replaced
// by the given one.
QColor Shade(const QColor& c, std::uint8_t (*shade)(std::uint8_t), int alpha) {
    return QColor(shade(std::uint8_t(c.red())), shade(std::uint8_t(c.green())), shade(std::uint8_t(c.blue())), alpha);
}
QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

}  // namespace

// Turns one logical state into a picture. A value from the pin passes OnSwitch and SetStatus into
// state_, and OnDraw picks a single base colour from the enable flag and that state, then derives
// the coloured layers of the lens from it. The layers are translucent and painted over one
// another, so their order makes the picture.
struct COrvLampIndCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    COrvLampIndCtrl() : CIndicator(kShape, {50, 50}) {}

    bool GetStatus() { return state_; }
    void SetStatus(bool v) { Store(state_, v); }
    std::string GetFigure() { return figure_; }
    void SetFigure(const std::string& text) {
        // Only a real change repaints, but the modified flag is set even when the same text is
        // given again.
        if (text != figure_) {
            figure_ = text;
            Redraw();
        }
        SetModifiedFlag();
    }

    // Only a logical value (an integer) switches the lamp; it is held for pulls.
    void OnSwitch(std::int32_t v, const orv::kit::Arrival& a) {
        // Values of other types leave both the state and the recorded value as they were.
        if (a.valueType != VALUE_INT) return;
        // Only the low 16 bits count: 1 and -1 light the lamp, while 65536 (0x10000) leaves a zero
        // there and puts it out.
        SetStatus(static_cast<std::int16_t>(v) != 0);
        Record(kSwitch, v, a.text());
    }

    void OnDraw(QPainter& p) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        const int w = size.width(), h = size.height();
        // The corner of the inner layers. For a width of 50 it is 25 - 10 = 15; for 51 the integer
        // half is 25, giving 14.8, which is later cut to 14.
        const double x0 = w / 2 - 0.2 * w, y0 = h / 2 - 0.2 * h;
        // Enable is tested first, so a disabled lamp shows its grey whatever its state.
        const QColor c = orv::paint::FromColorRef(std::uint32_t(!enable_ ? disableColor_ : state_ ? onColor_ : offColor_));
        p.setRenderHint(QPainter::Antialiasing);
        // The whole rectangle is filled first: a round lamp leaves its corners uncovered, and the
        // layers above let this colour through.
        p.fillRect(QRect(0, 0, w, h), orv::paint::FromColorRef(m_backColor));
        // Any text other than exactly this one draws the rectangular lamp.
        const bool round = figure_ == "Круг";
        auto fill = [&](QRectF r, QPointF from, QColor a, QPointF to, QColor b) {
            QLinearGradient g(from, to);
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            // Repeating matters where the end point lies inside the shape: the sheen's ramp ends
            // at a fifth of the size, so it runs about five times across the diagonal.
            g.setSpread(QGradient::RepeatSpread);
            QPainterPath path;
            if (round) path.addEllipse(r);
            else path.addRect(r);
            p.fillPath(path, g);
        };
        auto trunc = [](double v) { return static_cast<double>(static_cast<int>(v)); };
        fill(QRectF(trunc(x0), trunc(y0), trunc(0.4 * w), trunc(0.4 * h)), {0, 0}, Shade(c, orv::ind::BodyShade, 5),
             QPointF(w, h), Shade(c, orv::ind::BodyShade, 25));
        // The main body, inset by one pixel on each side; it goes from alpha 120 at the top left
        // to opaque at the bottom right.
        fill(QRectF(1, 1, w - 2, h - 2), {0, 0}, WithAlpha(c, 120), QPointF(w, h), Shade(c, orv::ind::BodyShade, 255));
        // fromRgba keeps the alpha in the top byte, here 0 rising to 15; the plain QColor
        // constructor from such a number would make the sheen opaque.
        fill(QRectF(-1, -1, w + 1, h + 1), {0, 0}, QColor::fromRgba(0x00C8C8C8), QPointF(w / 5, h / 5),
             QColor::fromRgba(0x0FE6E6E6));
        // The highlight starts at the inner corner and is a tenth of the size: for 50 by 50 it
        // covers 15 to 20 both ways. It comes last, or the body would cover it.
        fill(QRectF(trunc(x0), trunc(y0), trunc(0.1 * w), trunc(0.1 * h)), {trunc(x0), trunc(y0)},
             QColor::fromRgba(0x64FFFFFF), QPointF(trunc(x0 + 0.1 * w), trunc(y0 + 0.1 * w)),
             Shade(c, orv::ind::HighlightShade, 10));
    }

    std::int32_t disableColor_ = 0xC0C0C0;
    bool state_ = true;
    std::int32_t onColor_ = 0x00FF00;
    std::int32_t offColor_ = 0x0000FF;
    bool enable_ = true;
    std::string figure_ = "Круг";
};

// "status" and "currentStatus" share the same accessors and state_. Colours and Enable name their
// fields directly with Redraw as the follow-up, so a change there repaints without a setter.
ORV_BEGIN_MEMBERS(COrvLampIndCtrl, CIndicator)
ORV_ON(kSwitch, OnSwitch)
ORV_DISP_PROPERTY_EX(2, "currentStatus", GetStatus, SetStatus)
ORV_PROP_NOTIFY(3, "onColor", onColor_, "Цвет в включенном состоянии", Redraw)
ORV_PROP_NOTIFY(4, "offColor", offColor_, "Цвет в выключенном состоянии", Redraw)
ORV_PROP_EX(6, "status", GetStatus, SetStatus, state_, "Состояние")
ORV_PROP_NOTIFY(5, "Enable", enable_, "Активность", Redraw, .since = 0x10001)
ORV_PROP_NOTIFY(1, "Color", disableColor_, "Цвет в неактивном состоянии", Redraw, .since = 0x10001)
ORV_PROP_EX(7, "Figure", GetFigure, SetFigure, figure_, "Фигура", .since = 0x10002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLampIndCtrl)
