// The Windows panel: a plain panel of the operator page, the system's
// group-box frame over the page colour, on which the engineer lays out other
// controls. No pins, no settings, no room on the design page. Its base block
// is saved and loaded at every exchange.
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "components/indicators/common/indicator.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Набор компонентов", .sides = {.right = true}, .width = 0,
                                 .height = 0, .version = 0x30000, .managerPin = false,
                                 .exchangeBookkeeping = false};

}  // namespace

struct COrvGroupBoxCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    COrvGroupBoxCtrl() : CIndicator(kShape, {100, 200}) {}

    void OnDraw(QPainter& p) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        QStyleOptionFrame frame;
        frame.rect = QRect(QPoint(0, 0), size);
        frame.lineWidth = 1;
        frame.midLineWidth = 0;
        frame.state = QStyle::State_Enabled;
        frame.palette = QApplication::palette();
        frame.palette.setColor(QPalette::Window, orv::paint::FromColorRef(m_backColor));
        QApplication::style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &p);
    }
};

ORV_BEGIN_MEMBERS(COrvGroupBoxCtrl, CIndicator)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGroupBoxCtrl)
