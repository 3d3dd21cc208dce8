#include "components/controls/common/label.h"

#include <QPainter>

#include "framework/fontstyle.h"
#include "framework/painting.h"

namespace orv::controls {

void DrawLabel(QPainter& p, int w, int h, const LabelLook& look) {
    p.setRenderHint(QPainter::Antialiasing);
    if (look.framed) {
        p.fillRect(QRectF(-1, -1, w + 1, h + 1), look.background);
        auto line = [&](QColor c, double x1, double y1, double x2, double y2) {
            p.setPen(QPen(c, 1));
            p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
        };
        p.setPen(QPen(QColor(0, 0, 0, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, w - 4, h - 4));
        line(QColor(255, 255, 255, 230), 1, h - 2, w - 2, h - 2);
        line(QColor(255, 255, 255, 230), w - 2, 1, w - 2, h - 2);
        line(QColor(255, 255, 255, 200), 0, h - 1, w - 1, h - 1);
        line(QColor(255, 255, 255, 200), w - 1, 0, w - 1, h - 1);
    } else {
        p.fillRect(QRect(0, 0, w, h), look.background);
    }
    p.setFont(orv::paint::MakeFont("Arial", look.points, FontStyleFromName(look.style)));
    p.setPen(look.ink);
    const auto horizontal = look.alignment == "По левому краю" ? orv::paint::Place::Near
                            : look.alignment == "По середине"  ? orv::paint::Place::Centre
                                                               : orv::paint::Place::Far;
    orv::paint::DrawText(p, QRect(2, 2, w - 4, h - 4), QString::fromStdString(look.text), horizontal,
                         orv::paint::Place::Centre);
}

void CTextBase::SetAlignment(const std::string& v) {
    if (v != alignment_) Store(alignment_, v);
    SetModifiedFlag();
}

void CTextBase::SetFrame(orv::com::VariantBool v) {
    if (const bool framed = orv::com::fromVariantBool(v); framed != framed_) Store(framed_, framed);
    SetModifiedFlag();
}

void CTextBase::DrawText(QPainter& p, const QColor& ink) {
    const QSize size = PictureSize();
    const std::uint32_t back = transparent_ ? m_backColor : static_cast<std::uint32_t>(background_);
    DrawLabel(p, size.width(), size.height(),
              {text_, orv::paint::FromColorRef(back), ink, size_, style_, framed_, alignment_});
}

}  // namespace orv::controls
