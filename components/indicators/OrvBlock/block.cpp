// The group selection block: a framed caption panel that marks a group of
// controls on the operator page, its text level or turned by 90 degrees
// either way. No pins; no room on the design page.
#include <QPainter>

#include "components/indicators/common/indicator.h"
#include "framework/fontstyle.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Групповой выбор", .sides = {}, .width = 0, .height = 0,
                                 .version = 0x30000, .managerPin = false};

// The place in this list is the value kept in position_, and OnDraw tests for 1 and 2 by number,
// so a new order here would turn the text the wrong way.
constexpr const char* kPositions[] = {"Горизонтально", "Поворот на 90°", "Поворот на -90°"};
// The place in this list is cast straight to orv::paint::Place in OnDraw, so the order has to
// agree with that enumeration.
constexpr const char* kAlignments[] = {"По левому краю", "По середине", "По правому краю"};

// The option of a text: the first names by their place, any other text the last.
template <std::size_t N>
std::int32_t OptionOf(const char* const (&names)[N], const std::string& text) {
    // The loop stops one short of the end, so with three names only 0 and 1 are compared; an empty
    // or misspelt text gives 2. The result is therefore a valid index for the getters.
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (text == names[i]) return static_cast<std::int32_t>(i);
    return N - 1;
}

}  // namespace

struct COrvBlockCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    COrvBlockCtrl() : CIndicator(kShape, {110, 200}) {}

    std::string GetTextPosition() { return kPositions[position_]; }
    void SetTextPosition(const std::string& t) { Store(position_, OptionOf(kPositions, t)); }
    std::string GetAlignment() { return kAlignments[alignment_]; }
    void SetAlignment(const std::string& t) { Store(alignment_, OptionOf(kAlignments, t)); }

    void OnDraw(QPainter& p) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        const int w = size.width(), h = size.height();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // A transparent block is still filled, with m_backColor in place of its own colour. The
        // fill comes before the frame, which is partly see-through (alpha 150 of 255) and blends
        // with it.
        p.fillRect(QRect(-1, -1, w + 2, h + 2),
                   orv::paint::FromColorRef(transparent_ ? m_backColor : static_cast<std::uint32_t>(backColor_)));
        QColor frame = orv::paint::FromColorRef(static_cast<std::uint32_t>(frameColor_));
        frame.setAlpha(150);
        p.setPen(QPen(frame, 1));
        p.setBrush(Qt::NoBrush);
        // Lines of one pixel on pixel rows and columns.
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
        // Without a text the fill and the frame are still drawn.
        if (text_.empty()) return;
        p.setFont(orv::paint::MakeFont("Arial", textSize_, FontStyleFromName(textStyle_)));
        p.setPen(orv::paint::FromColorRef(static_cast<std::uint32_t>(textColor_)));
        const auto along = static_cast<orv::paint::Place>(alignment_);
        QRect box(2, 2, w - 4, h - 4);
        // Turned by 90 degrees, x runs down the page and y runs to the left, so a point (x, y)
        // lands at (-y, x). For 110 by 200 the box is (2, -108) sized 196 by 106, which covers 2
        // to 108 across and 2 to 198 down: the same two-pixel margin as the level text.
        if (position_ == 1) {
            p.rotate(90);
            box = QRect(2, 2 - w, h - 4, w - 4);
        } else if (position_ == 2) {
            // Here a point (x, y) lands at (y, -x), so x runs up the page and the text starts at
            // the bottom. For 110 by 200 the box is (-198, 2), again 196 by 106.
            p.rotate(-90);
            box = QRect(2 - h, 2, h - 4, w - 4);
        }
        orv::paint::DrawText(p, box, QString::fromStdString(text_), along, orv::paint::Place::Centre);
    }

    std::string text_;
    std::int32_t position_ = 0;
    std::int16_t textSize_ = 12;
    std::string textStyle_ = "FontStyleRegular";
    std::int32_t textColor_ = 0;
    std::int32_t frameColor_ = 0;
    std::int32_t backColor_ = 0;
    // While this is set, backColor_ is kept but not drawn.
    bool transparent_ = true;
    std::int32_t alignment_ = 0;
};

ORV_BEGIN_MEMBERS(COrvBlockCtrl, CIndicator)
ORV_DISP_PROPERTY_NOTIFY(1, "Text", text_, Changed)
ORV_DISP_PROPERTY_EX(2, "TextPosition", GetTextPosition, SetTextPosition)
ORV_DISP_PROPERTY_NOTIFY(3, "TextSize", textSize_, Changed)
ORV_DISP_PROPERTY_NOTIFY(4, "TextStyle", textStyle_, Changed)
ORV_DISP_PROPERTY_NOTIFY(5, "TextColor", textColor_, Changed)
ORV_DISP_PROPERTY_NOTIFY(6, "FrameColor", frameColor_, Changed)
ORV_DISP_PROPERTY_NOTIFY(7, "BackColor", backColor_, Changed)
ORV_DISP_PROPERTY_NOTIFY(8, "Transparent", transparent_, Changed)
ORV_DISP_PROPERTY_EX(9, "Alignment", GetAlignment, SetAlignment)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBlockCtrl)
