// Painting of the page behind the operator controls: the background, the
// grid while editing and the marks around the selected controls.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "host/pages/basic.h"

namespace orv::pages {

namespace {

// A COLORREF keeps red in its lowest byte, then green and blue, so 0x0000FF is pure red; the alpha
// is not taken from it, hence the extra argument.
QColor fromColorRef(COLORREF c, int alpha = 255) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), alpha);
}

// Here the top byte is the alpha and blue is lowest: 0x96BFDBFF gives alpha 150 with red 191,
// green 219 and blue 255.
QColor fromArgb(std::uint32_t argb) {
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

struct MarkPens {
    std::uint32_t halo, outline;
};
constexpr MarkPens kFirstPens{0x96BFDBFF, 0x4600A2E8};
constexpr MarkPens kOtherPens{0x96ACACAC, 0x32141414};
constexpr std::uint32_t kGripColor = 0xFF7F7F7F;

// Four straight sides joined by quarter arcs of diameter 2r.
void drawArcRect(QPainter& g, const QPen& pen, qreal x, qreal y, qreal w, qreal h, qreal r) {
    const qreal d = 2 * r;
    QPainterPath path;
    path.moveTo(x + r, y);
    // The side stops 2r before the corner although the arc begins r before it; arcTo draws the
    // straight piece in between. Sweeps of -90 run clockwise, which matches the order of the
    // sides.
    path.lineTo(x + w - d, y);
    path.arcTo(x + w - d, y, d, d, 90, -90);
    path.lineTo(x + w, y + h - d);
    path.arcTo(x + w - d, y + h - d, d, d, 0, -90);
    path.lineTo(x + r, y + h);
    path.arcTo(x, y + h - d, d, d, -90, -90);
    path.lineTo(x, y + r);
    path.arcTo(x, y, d, d, 180, -90);
    path.closeSubpath();
    g.strokePath(path, pen);
}

}  // namespace

void CBasic::SetBackColor(COLORREF colour) { backColor_ = colour; }

bool CBasic::PaintView(QPainter& painter, const QRect& clip) {
    if (!handle() || !isVisible()) return false;
    // Window coordinates to page coordinates; the widget's backing store is
    // the off-screen picture the window receives in one transfer.
    const int sx = operatorFlag ? scrollX() : 0, sy = operatorFlag ? scrollY() : 0;
    painter.save();
    painter.setClipRect(clip);
    painter.translate(-sx, -sy);
    const QRect page = clip.translated(sx, sy);
    // DrawPage takes the right and bottom edges in its width and height. QRect::right() is the
    // last column inside, hence the + 1: a clip of 100 columns at 0, scrolled by 50, passes left
    // 50 and width 150.
    DrawPage(painter, page.left(), page.top(), page.right() + 1, page.bottom() + 1);
    painter.restore();
    return true;
}

void CBasic::DrawPage(QPainter& g, int left, int top, int width, int height) {
    g.setRenderHint(QPainter::Antialiasing, true);
    g.fillRect(QRect(0, 0, width, height), fromColorRef(backColor_));
    // A view without operatorFlag or a running project gets the background alone.
    if (!operatorFlag || model().running) return;

    // The grid of the page the main frame shows, when the view's switch is on too.
    bool pageGrid = false;
    // The test for a null childFrame keeps a page without a frame from matching when there is no
    // current frame.
    for (const PageRecord& p : model().pages)
        if (p.childFrame && p.childFrame == model().currentFrame) pageGrid = p.grid;
    // Strokes at whole coordinates cover whole pixels, as on the original page.
    g.translate(0.5, 0.5);
    if (gridSwitch && pageGrid && pageExtent.width() > 0 && pageExtent.height() > 0) {
        QPen pen(fromColorRef(gridColor_, 150));
        pen.setWidth(1);
        g.setPen(pen);
        const int w = pageExtent.width(), h = pageExtent.height();
        // Only the lines that meet the painted area.
        const int x0 = std::max(10, (left / 10) * 10), x1 = std::min(w - 1, width + 1);
        // With left 37 and width 120 on a page 800 wide, lines run from 30 to 120; the lower bound
        // of 10 leaves out a line at 0.
        for (int x = x0; x < x1; x += 10) g.drawLine(x, std::max(1, top - 1), x, std::min(h - 1, height + 1));
        const int y0 = std::max(10, (top / 10) * 10), y1 = std::min(h - 1, height + 1);
        for (int y = y0; y < y1; y += 10) g.drawLine(std::max(1, left - 1), y, std::min(w - 1, width + 1), y);
        g.setBrush(Qt::NoBrush);
        g.drawRect(1, 1, w, h - 20);
    }
    // DrawSelectionMarks makes its own half pixel shift, so this one is undone first.
    g.translate(-0.5, -0.5);
    DrawSelectionMarks(g);
}

void CBasic::DrawSelectionMarks(QPainter& g) {
    const std::vector<std::int32_t> selection = model().selection;
    bool first = true;
    for (std::int32_t index : selection) {
        const ComponentRecord* r = model().Record(index);
        if (!r) continue;
        const MarkPens& pens = first ? kFirstPens : kOtherPens;
        first = false;
        const int L = r->rect.left, T = r->rect.top, R = r->rect.right, B = r->rect.bottom;
        g.translate(0.5, 0.5);
        QPen halo(fromArgb(pens.halo));
        halo.setWidth(6);
        drawArcRect(g, halo, L - 5, T - 5, R - L + 9, B - T + 10, 3);
        QPen outline(fromArgb(pens.outline));
        outline.setWidth(1);
        drawArcRect(g, outline, L - 7, T - 7, R - L + 13, B - T + 14, 3);
        g.setPen(outline);
        g.setBrush(Qt::NoBrush);
        // For a component whose rect runs from 100 to 150 this frame runs from 98 to 151 and the
        // outline around it from 93 to 156.
        g.drawRect(L - 2, T - 2, R - L + 3, B - T + 3);
        g.translate(-0.5, -0.5);

        if (selection.size() != 1) continue;
        // Grip dots: 2 x 2 squares.
        const QColor grip = fromArgb(kGripColor);
        auto dot = [&](int x, int y) {
            g.save();
            g.setRenderHint(QPainter::Antialiasing, false);
            g.fillRect(x, y, 2, 2, grip);
            g.restore();
        };
        for (auto [x, y] : {std::pair{L - 5, T - 5}, {L - 1, T - 5}, {L - 5, T - 1}, {R + 3, T - 5}, {R - 1, T - 5},
                            {R + 3, T - 1}, {L - 5, B + 4}, {L - 1, B + 4}, {L - 5, B}, {R + 3, B + 4},
                            {R - 1, B + 4}, {R + 3, B}})
            dot(x, y);
        // The three middle dots need a width of at least 24. From 100 to 150 the centre cx is 124
        // and the dots start at 123, 117 and 129.
        if (R - L + 2 > 25) {
            const double cx = (R - L + 12) / 2.0 + L - 7;
            for (double x : {cx - 1, cx - 7, cx + 5}) {
                dot(int(x), T - 5);
                dot(int(x), B + 3);
            }
        }
        // The same rule holds for the left and right sides, with the height in place of the width.
        if (B - T + 2 > 25) {
            const double cy = (B - T + 12) / 2.0 + T - 7;
            for (double y : {cy - 1, cy - 7, cy + 5}) {
                dot(L - 5, int(y));
                dot(R + 3, int(y));
            }
        }
    }
}

}  // namespace orv::pages
