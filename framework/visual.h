#pragma once
// COrvVisualOle: the base of components that draw. A drawing component paints
// itself with OnDraw(QPainter&) into an image of its own, the size of its
// window, laid on the page's colour; the window shows that image. Redraw()
// asks for a new picture after the component's state changed. Components
// that draw nothing use COrvBasicOle and never see Qt.

#include <QImage>

#include "framework/orvbasicole.h"

class QPainter;

class COrvVisualOle : public COrvBasicOle {
public:
    explicit COrvVisualOle(const orv::kit::Shape& shape) : COrvBasicOle(shape) {}

    // The component's picture at its present size, painted anew when it changed.
    const QImage& Picture();
    // Marks the picture out of date and asks the window to show the new one.
    void Redraw();

    LRESULT OnSetBackColor(WPARAM color, LPARAM lParam) override;
    void OnSize(std::uint32_t type, int cx, int cy) override;

protected:
    // Paints the component into its picture: (0, 0) is its top left corner and
    // the page's colour is already laid under it.
    virtual void OnDraw(QPainter& painter) = 0;
    // The picture's size: the window's, or the component's size before it has one.
    QSize PictureSize() const;

private:
    using COleControl::OnDraw;
    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect& invalid) override;

    QImage picture_;
    bool stale_ = true;
};
