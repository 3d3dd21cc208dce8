#include "framework/visual.h"

#include <QPainter>

#include "framework/painting.h"

QSize COrvVisualOle::PictureSize() const {
    const auto r = rect();
    if (r.width() > 0 && r.height() > 0) return {r.width(), r.height()};
    return {std::max(1, m_width), std::max(1, m_height)};
}

const QImage& COrvVisualOle::Picture() {
    const QSize size = PictureSize();
    if (stale_ || picture_.size() != size) {
        picture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // 96 dots per inch, whatever the screen says: sizes in points stay the same pixels.
        const int dotsPerMeter = static_cast<int>(orv::paint::kDotsPerInch / 0.0254 + 0.5);
        picture_.setDotsPerMeterX(dotsPerMeter);
        picture_.setDotsPerMeterY(dotsPerMeter);
        picture_.fill(orv::paint::FromColorRef(m_backColor));
        QPainter painter(&picture_);
        OnDraw(painter);
        stale_ = false;
    }
    return picture_;
}

void COrvVisualOle::Redraw() {
    stale_ = true;
    InvalidateControl();
}

void COrvVisualOle::OnDraw(QPainter* painter, const orv::win::Rect&, const orv::win::Rect&) {
    painter->drawImage(0, 0, Picture());
}

orv::win::LRESULT COrvVisualOle::OnSetBackColor(WPARAM color, LPARAM lParam) {
    COrvBasicOle::OnSetBackColor(color, lParam);
    Redraw();
    return 0;
}

void COrvVisualOle::OnSize(std::uint32_t type, int cx, int cy) {
    COrvBasicOle::OnSize(type, cx, cy);
    Redraw();
}
