/*
 * Draws a vertical colour strip with its limits beside it and lets the mouse drag either end. A
 * press notes the end taken and the limits of that moment, each move works out a new limit from
 * those and fires ScaleEvent, and the release ends the drag and fires MouseUpEvent. Strip() serves
 * both the drawing and the mouse handlers, so the ends are grabbed where they are seen.
 */
#include "components/plots/common/charts/scalebar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "components/plots/common/charts/sonex.h"
#include "platform/dtu/dtu.h"
#include "platform/ole/controlinput.h"

namespace orv::charts {

using namespace scalebar;
using com::HRESULT;
using com::Variant;

namespace {
// kEnd leaves room above and below the strip for the limit texts, which are 12 high and centred on
// its ends.
constexpr int kStripLeft = 4, kStripWidth = 18, kEnd = 12;
// How near an end of the strip a press takes that end.
constexpr int kGrip = 8;
}  // namespace

ORV_BEGIN_MESSAGE_MAP(ScaleBar, PictureControl)
ORV_ON_MESSAGE(win::WM_LBUTTONDOWN, &ScaleBar::OnLButtonDown)
ORV_ON_MESSAGE(win::WM_MOUSEMOVE, &ScaleBar::OnMouseMove)
ORV_ON_MESSAGE(win::WM_LBUTTONUP, &ScaleBar::OnLButtonUp)
ORV_END_MESSAGE_MAP()

ScaleBar::ScaleBar() = default;

ScaleBar::~ScaleBar() {
    if (handle() && win::isUiThread()) destroy();
}

// Answers its own ids and hands the rest to COleControl, as it does a kind it does not serve, such
// as a method call on MinValue. kind is a set of bits, and a put is tested before a get.
HRESULT ScaleBar::invoke(com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                         unsigned* argError) {
    if (id == Redraw && (kind & com::DISPATCH_METHOD)) {
        changed();
        return com::S_OK;
    }
    if (id == MinValue || id == MaxValue || id == Stepped) {
        if (kind & com::DISPATCH_PROPERTYPUT) {
            if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
            if (id == Stepped) {
                const auto v = args[0].to<std::int32_t>();
                if (!v) return com::DISP_E_TYPEMISMATCH;
                stepped_ = *v;
            } else {
                const auto v = args[0].to<double>();
                if (!v) return com::DISP_E_TYPEMISMATCH;
                // A value that is not finite is dropped though the put succeeds. The limits are
                // not compared with each other, so a host may put them in either order.
                if (std::isfinite(*v)) (id == MinValue ? min_ : max_) = *v;
            }
            changed();
            return com::S_OK;
        }
        if (kind & com::DISPATCH_PROPERTYGET) {
            if (result) *result = id == Stepped ? Variant(stepped_) : Variant(id == MinValue ? min_ : max_);
            return com::S_OK;
        }
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

QRect ScaleBar::Strip(QSize size) {
    // Both corners belong to the rectangle: a height of 200 gives rows 12 to 187. The max keeps
    // the bottom below the top in a very low picture.
    return QRect(QPoint(kStripLeft, kEnd), QPoint(kStripLeft + kStripWidth - 1, std::max(kEnd + 1, size.height() - 1 - kEnd)));
}

win::LRESULT ScaleBar::OnLButtonDown(win::WPARAM, win::LPARAM point) {
    const int y = win::GET_Y_LPARAM(point);
    const QRect strip = Strip(windowSize());
    // Only y counts, so a press on the texts beside an end takes it too. The top is tested first
    // and wins where a short strip puts both ends within reach.
    dragging_ = std::abs(y - strip.top()) <= kGrip ? 1 : std::abs(y - strip.bottom()) <= kGrip ? -1 : 0;
    dragMin_ = min_;
    dragMax_ = max_;
    // With the capture, moves and the release still arrive when the pointer leaves the control.
    if (dragging_) orv::ole::SetCapture(*this);
    return 0;
}

win::LRESULT ScaleBar::OnMouseMove(win::WPARAM keys, win::LPARAM point) {
    if (!dragging_ || !(keys & win::MK_LBUTTON)) return 0;
    const QRect strip = Strip(windowSize());
    // The value under the pointer on the scale as the drag found it.
    const double at = double(strip.bottom() - win::GET_Y_LPARAM(point)) / std::max(1, strip.bottom() - strip.top());
    // Uses the limits from the press; with the current ones each move would rescale the last. On
    // rows 12 to 187 with limits 0 to 100, the top dragged to y = 100 gives 87 / 175, about 49.7.
    // Past the strip's ends the result goes beyond the old limits, so the range can grow as well.
    const double value = dragMin_ + (dragMax_ - dragMin_) * at;
    if (!std::isfinite(value)) return 0;
    // The dragged end stops a thousandth of the starting range short of the other, so they cannot
    // meet or cross: from 0 to 100 the maximum stops at 0.1.
    if (dragging_ > 0) max_ = std::max(value, min_ + (dragMax_ - dragMin_) * 1e-3);
    else min_ = std::min(value, max_ - (dragMax_ - dragMin_) * 1e-3);
    changed();
    // Fired after the member is set, so a handler that reads the limits gets the new ones.
    fire(ScaleEvent);
    return 0;
}

win::LRESULT ScaleBar::OnLButtonUp(win::WPARAM keys, win::LPARAM point) {
    if (!dragging_) return 0;
    dragging_ = 0;
    orv::ole::ReleaseCapture(*this);
    const auto shift = std::int16_t((keys & win::MK_SHIFT) ? 1 : 0);
    fire(MouseUpEvent, std::int16_t(1), shift, std::int32_t(win::GET_X_LPARAM(point)),
         std::int32_t(win::GET_Y_LPARAM(point)));
    return 0;
}

void ScaleBar::paint(QImage& image) const {
    image.fill(QColor(0xEC, 0xE9, 0xD8));
    QPainter painter(&image);
    const QRect strip = Strip(image.size());
    // One less than the rows, so that the fraction is exactly 0 on the bottom row and 1 on the top
    // one.
    const int height = std::max(1, strip.height() - 1);
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        double f = double(strip.bottom() - y) / height;
        // 99 intervals make a hundred levels: 0.503 becomes 50 / 99, about 0.505.
        if (stepped_ == 1) f = std::floor(f * 99 + 0.5) / 99;
        painter.setPen(ScaleColour(f, false));
        painter.drawLine(strip.left(), y, strip.right(), y);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline runs one past the right and bottom of its rectangle, so moving just the
    // left and top frames the strip without covering it.
    painter.drawRect(strip.adjusted(-1, -1, 0, 0));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const int textLeft = strip.right() + 3;
    const QRect text(textLeft, 0, image.width() - textLeft, 12);
    painter.drawText(text.translated(0, strip.top() - 6), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(dtu::FormatNumber(max_, "%g")));
    painter.drawText(text.translated(0, strip.bottom() - 6), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(dtu::FormatNumber(min_, "%g")));
    painter.drawText(text.translated(0, strip.center().y() - 6), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(dtu::FormatNumber((min_ + max_) / 2, "%g")));
}

}  // namespace orv::charts
