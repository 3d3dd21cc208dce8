#pragma once
// ScaleBar: the colour scale beside the gramma. It shows the colours of the
// scale from its minimum (bottom) to its maximum (top) with their values; the
// operator drags the top end to move the maximum and the bottom end to move
// the minimum. While he drags it fires event 1, and on release the standard
// mouse-up event (-607: button, shift, x, y); the gramma then takes the new
// limits. A plot makes it in-process, as it does its line chart.

#include <QImage>

#include <cstdint>

#include "components/plots/common/charts/chartcontrol.h"

namespace orv::charts {

namespace scalebar {
inline constexpr com::DispId MinValue = 1;   // R8
inline constexpr com::DispId MaxValue = 2;   // R8
inline constexpr com::DispId Redraw = 4;     // method
inline constexpr com::DispId Stepped = 8;    // I4: 1 shows the scale in a hundred steps
inline constexpr com::DispId ScaleEvent = 1;  // event: the limits moved under the operator's drag
inline constexpr com::DispId MouseUpEvent = -607;
}  // namespace scalebar

class ScaleBar : public PictureControl {
    ORV_DECLARE_MESSAGE_MAP()

public:
    ScaleBar();
    ~ScaleBar() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    // The bar's coloured strip inside a picture of that size: its top is the
    // maximum, its bottom the minimum.
    static QRect Strip(QSize size);

private:
    win::LRESULT OnLButtonDown(win::WPARAM, win::LPARAM);
    win::LRESULT OnMouseMove(win::WPARAM, win::LPARAM);
    win::LRESULT OnLButtonUp(win::WPARAM, win::LPARAM);
    void paint(QImage& image) const override;

    double min_ = 0, max_ = 100;
    std::int32_t stepped_ = 0;
    // A drag under way: which end (1 the maximum, -1 the minimum), and the limits when it began.
    int dragging_ = 0;
    double dragMin_ = 0, dragMax_ = 0;
};

}  // namespace orv::charts
