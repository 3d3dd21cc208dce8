// The geometric figure: a circle, rectangle or triangle whose colour a
// linked component sets through its pin, as a mimic element of a page.
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <limits>

#include "components/indicators/common/indicator.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kColour{
    {.id = 1, .name = "Цвет", .comment = "Цвет геометрической фигуры", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kColour};
constexpr orv::kit::Shape kShape{.displayName = "Геометрическая фигура", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .layout = kPins};

constexpr const char* kFigures[] = {"Круг", "Прямоугольник", "Треугольник"};

// A colour number as the figure takes it: truncated toward zero; a NaN or a
// number beyond 32 bits gives the smallest 32-bit integer (black).
std::int32_t ColourNumber(float v) {
    if (std::isnan(v) || v >= 2147483648.0f || v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace

struct CORVGeometricFigureCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    CORVGeometricFigureCtrl() : CIndicator(kShape, {100, 100}) {}

    std::int32_t GetColor() { return colour_; }
    void SetColor(std::int32_t v) {
        colour_ = v;
        ColourChanged();
        SetModifiedFlag();
    }
    std::string GetFigureType() { return kFigures[figure_]; }
    void SetFigureType(const std::string& text) {
        figure_ = text == kFigures[0] ? 0 : text == kFigures[1] ? 1 : 2;
        Changed();
    }
    void ColourChanged() {
        if (OnOperatorPage()) Redraw();
    }

    void OnColour(float v) {
        colour_ = ColourNumber(v);
        ColourChanged();
    }

    void OnDraw(QPainter& p) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        const int w = size.width(), h = size.height();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(-1, -1, w + 2, h + 2), orv::paint::FromColorRef(m_backColor));
        p.setPen(Qt::NoPen);
        p.setBrush(orv::paint::FromColorRef(static_cast<std::uint32_t>(colour_)));
        switch (figure_) {
        case 0: {
            const int d = std::min(w, h) - 1;
            p.drawEllipse(QRect(0, 0, d, d));
            break;
        }
        case 1: p.drawRect(QRect(-1, -1, w + 2, h + 2)); break;
        default: p.drawPolygon(QPolygon({QPoint(0, h), QPoint(w, h), QPoint(w / 2, 0)}), Qt::OddEvenFill);
        }
    }

    // A new figure is red, and says so.
    std::int32_t colour_ = 0x0000FF;
    int figure_ = 0;
};

ORV_BEGIN_MEMBERS(CORVGeometricFigureCtrl, CIndicator)
ORV_ON(kColour, OnColour)
ORV_DISP_PROPERTY_EX(1, "Color", GetColor, SetColor)
ORV_DISP_PROPERTY_EX(2, "FigureType", GetFigureType, SetFigureType)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVGeometricFigureCtrl)
