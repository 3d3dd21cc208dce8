// The level indicator: the level on its pin as a bar over four decades,
// coloured from blue to red as it grows, with an overload mark at the right
// once the level passed 0.93 that stays until the operator clicks it.
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "components/indicators/common/indicator.h"
#include "components/widgets/common/panel.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

using namespace orv::proto;

namespace {

// The pin's float ends up in received_ as it came; the drawn level is a separate, limited copy,
// level_.
constexpr orv::kit::In<float> kLevel{{.id = 1, .name = "Уровень", .comment = "Текущий уровень", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kLevel};
constexpr orv::kit::Shape kShape{.displayName = "Индикатор уровня", .sides = {.left = true},
                                 .width = 115, .height = 40, .version = 0x30000, .layout = kPins};

// The limit applies to the linear level, not to the logarithmic bar position.
constexpr double kOverload = 0.93;
constexpr int kBand = 2;

// The colour of the scale at y (0 to 5): blue, cyan, green, yellow, red.
QColor ScaleColour(double y) {
    // OnDraw passes 5 * x with x from 0.1 to 1, so y runs from 0.5 to 5, and the value 5 itself
    // occurs only at full level, which is why it has its own case.
    const int k = static_cast<int>(y);
    // The square root brightens the low end of each fifth, and max keeps a negative argument away
    // from it. The factor 255.9 truncates to 255 at v = 1; v = 0.5 gives 180.
    auto c = [](double v) { return static_cast<int>(255.9 * std::sqrt(std::max(0.0, v))); };
    switch (k) {
    case 0: return {0, 0, c(y)};
    case 1: return {0, c(y - 1), 255};
    case 2: return {0, 255, c(3 - y)};
    case 3: return {c(y - 3), 255, 0};
    case 4: return {255, c(5 - y), 0};
    case 5: return {255, 0, 0};
    default: return {0, 0, 0};
    }
}
// Integer halves are subtracted, so odd channels round up: 255 becomes 128.
QColor Halved(const QColor& c) { return {c.red() - c.red() / 2, c.green() - c.green() / 2, c.blue() - c.blue() / 2}; }

}  // namespace

struct COrvTintBarCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
    COrvTintBarCtrl() : CIndicator(kShape, {100, 20}), frame_(QGuiApplication::palette().color(QPalette::Window)) {}

    int OnCreateBlock() override {
        CIndicator::OnCreateBlock();
        SetLevel(received_);
        // Anything below kOverload means "not latched", so the next paint replaces 0.5 with the
        // current level.
        latch_ = 0.5;
        SetModifiedFlag();
        return 0;
    }

    void SetLevel(float v) {
        // NaN has to be caught first, since clamp would pass it through and the logarithm in
        // OnDraw would then have no usable result.
        level_ = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0);
        Changed();
    }

    void OnLevel(float v, const orv::kit::Arrival& a) {
        // TakeValue hands the number back whatever its type, so a bad or uncertain value still
        // moves the bar while enable_ goes false.
        received_ = TakeValue(enable_, v, a);
        SetLevel(received_);
    }

    LRESULT OnLButtonDown(WPARAM, LPARAM) {
        // Zero only releases the latch. The repaint reads level_ again, so with the level still
        // above 0.93 the mark comes straight back.
        latch_ = 0;
        Redraw();
        return 0;
    }

    void OnDraw(QPainter& painter) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        const int L = 0, T = 0, R = size.width(), B = size.height();
        const int w = R - L - 1, H = B - T, b = kBand;
        // Below the limit the latch follows the level; above it, it becomes exactly 1. Since 1 is
        // not below the limit, later paints leave it there until a click sets 0.
        if (latch_ < kOverload) latch_ = level_;
        if (latch_ > kOverload) latch_ = 1;
        if (latch_ < 0.000001) latch_ = 0.000001;
        // Four decades map to 0 to 1: level 0.0001 gives 0, 0.01 gives 0.5 and 1 gives 1. The
        // inner floor avoids the logarithm of zero, and the 0.1 below keeps a stub of bar visible.
        double x = (std::log10(std::max(level_, 0.000001)) + 4) / 4;
        if (x < 0.1) x = 0.1;
        // The bar gets about three quarters of the width and the mark the rest: a width of 100
        // gives w = 99 and s = 75.
        const int s = w - w / 4;
        const int e = L + 1 + static_cast<int>(x * s);
        const QColor bar = ScaleColour(5 * x);
        QColor dark = Halved(bar), barTint = bar;
        // Both shades are translucent because they are laid over the solid bar, whose colour must
        // show through.
        dark.setAlpha(155);
        barTint.setAlpha(155);

        painter.setRenderHint(QPainter::Antialiasing);
        const QColor inactive = orv::paint::FromColorRef(std::uint32_t(inactiveColor_));
        const QColor background = enable_ ? QColor(Qt::black) : inactive;
        painter.fillRect(QRect(0, 0, R, B), background);
        orv::ind::DrawEdgeGlow(painter, R, B, 2 * b, enable_ ? frame_ : inactive, background);

        const double barLeft = L + 1 + b, barWidth = e - 3 * b;
        painter.fillRect(QRectF(barLeft, 2 * b, barWidth, H - 4 * b), bar);
        auto shade = [&](double top, double from, double to, const QColor& a, const QColor& c) {
            QLinearGradient g(0, from, 0, to);
            g.setColorAt(0, a);
            g.setColorAt(1, c);
            painter.fillRect(QRectF(barLeft, top, barWidth, H / 3 - 2 * b), g);
        };
        shade(2 * b, b, b + H / 3, dark, barTint);
        shade(H - H / 3, H - H / 3, H, barTint, dark);

        // The exact comparison holds because the latch is assigned the literal 1 above.
        if (latch_ == 1) {
            const QRectF mark(s + b, T + 1 + b, R - 1 - 3 * b - s, B - 1 - 3 * b);
            painter.fillRect(mark, QColor(255, 0, 0));
            painter.setFont(orv::paint::MakeFont("Arial", 10, 1));
            painter.setPen(Qt::black);
            orv::paint::DrawText(painter, mark.toRect(), QStringLiteral("!"), orv::paint::Place::Centre,
                                 orv::paint::Place::Centre);
        }
        if (!enable_) {
            // Takes 30 percent off a channel in integers: 192 becomes 135.
            auto seven = [](int v) { return v - (30 * v) / 100; };
            painter.fillRect(QRectF(L + 1, T + 1, (R - 1) / 4, B - 1),
                             QColor(seven(inactive.red()), seven(inactive.green()), seven(inactive.blue())));
        }
    }

    float received_ = 0.1f;
    bool enable_ = true;
    std::int32_t inactiveColor_ = 0xC0C0C0;
    QColor frame_;
    double level_ = 0.1;
    // Written by painting as well as by clicks: 1 while the overload mark is held, otherwise the
    // last painted level or a start value below the limit.
    double latch_ = 0.5;
};

ORV_BEGIN_MESSAGE_MAP(COrvTintBarCtrl, CIndicator)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &COrvTintBarCtrl::OnLButtonDown)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvTintBarCtrl, CIndicator)
ORV_ON(kLevel, OnLevel)
ORV_KEPT(received_, "Текущий уровень", .since = 0x10000)
ORV_PROP_NOTIFY(1, "Enable", enable_, "Активность", Redraw, .since = 0x10000)
ORV_PROP_NOTIFY(2, "InactiveColor", inactiveColor_, "Цвет текста в неактивном состоянии", Redraw, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTintBarCtrl)
